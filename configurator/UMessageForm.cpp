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
