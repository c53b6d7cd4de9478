/*
 * Sends every error, warning and confirmation box through an installed handler. When a
 * Scoped_Message_Shower or Scoped_Question_Answerer has put a non-empty function in place, that
 * function gets the call instead of the modal QMessageBox. Errors and warnings share one shower,
 * so a test sees both through the same handler. Each installed handler is a function-local static,
 * created on first use, so a scope object can replace it before any box was ever shown.
 */
#include "UMessageForm.h"

#include <QMessageBox>

#include <utility>

namespace
{

Message_Shower &Installed_Shower()
{
    static Message_Shower shower;
    return shower;
}

Question_Answerer &Installed_Answerer()
{
    static Question_Answerer answerer;
    return answerer;
}

} // namespace

void Show_Error_Message(QWidget *parent, const QString &text)
{
    if (Installed_Shower()) {
        Installed_Shower()(parent, text);
        return;
    }
    QMessageBox::critical(parent, QStringLiteral("Error"), text, QMessageBox::Ok);
}

void Show_Warning_Message(QWidget *parent, const QString &text)
{
    if (Installed_Shower()) {
        Installed_Shower()(parent, text);
        return;
    }
    QMessageBox::warning(parent, QStringLiteral("Warning"), text, QMessageBox::Ok);
}

Scoped_Message_Shower::Scoped_Message_Shower(Message_Shower shower)
    : Scoped_Override(Installed_Shower(), std::move(shower))
{
}

bool Ask_Confirmation(QWidget *parent, const QString &text)
{
    if (Installed_Answerer())
        return Installed_Answerer()(parent, text);
    // No is the default button, so Enter without a choice answers false.
    return QMessageBox::question(parent, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

Scoped_Question_Answerer::Scoped_Question_Answerer(Question_Answerer answerer)
    : Scoped_Override(Installed_Answerer(), std::move(answerer))
{
}
