#pragma once
// The one way the configurator's windows show a message box, with a seam so
// that tests record messages instead of blocking on a modal box.
#include "ScopedOverride.h"

#include <QString>

#include <functional>

class QWidget;

// Receives a message in place of the message box.
using Message_Shower = std::function<void(QWidget *parent, const QString &text)>;
// Answers a question in place of the confirmation box: true for Yes.
using Question_Answerer = std::function<bool(QWidget *parent, const QString &text)>;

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

// A confirmation box with the text, a question icon and the buttons Yes and
// No, modal over parent; true when the user chose Yes. Main thread only.
bool Ask_Confirmation(QWidget *parent, const QString &text);

// Replaces the confirmation box for as long as the object lives; scopes nest.
// Main thread only.
class Scoped_Question_Answerer : public Scoped_Override<Question_Answerer>
{
  public:
    explicit Scoped_Question_Answerer(Question_Answerer answerer);
};
