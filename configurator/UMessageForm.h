#pragma once
// The one way the configurator's windows show a message box, with a seam so
// that tests record messages instead of blocking on a modal box.
#include "ScopedOverride.h"

#include <QString>

#include <functional>

class QWidget;

// Receives a message in place of the message box.
using Message_Shower = std::function<void(QWidget *parent, const QString &text)>;

// An error message box with the text and one OK button, modal over parent;
// returns when the user has closed it. Main thread only.
void Show_Error_Message(QWidget *parent, const QString &text);

// The same as a warning box; tests receive it through the same seam.
void Show_Warning_Message(QWidget *parent, const QString &text);

// Replaces the message box for as long as the object lives; scopes nest and
// the previous shower comes back on destruction. Main thread only.
class Scoped_Message_Shower : public Scoped_Override<Message_Shower>
{
  public:
    explicit Scoped_Message_Shower(Message_Shower shower);
};
