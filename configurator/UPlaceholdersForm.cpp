#include "UPlaceholdersForm.h"

#include "UFrameForm.h"
#include "ULanguage.h"
#include "USoftOptions.h"

#include <QLabel>
#include <QPushButton>

TPlaceholder_Dialog::TPlaceholder_Dialog(QWidget *parent, const QString &object_name) : QDialog(parent)
{
    setObjectName(object_name);
    Apply_Form_Font(this);
    setFixedSize(360, 120);
    L_Text = new QLabel(this);
    L_Text->setGeometry(16, 16, 328, 48);
    L_Text->setWordWrap(true);
    Btn_OK = new QPushButton(QStringLiteral("OK"), this);
    Btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Btn_OK->setGeometry(126, 80, 110, 28);
    Btn_Cancel->setGeometry(242, 80, 110, 28);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPlaceholder_Dialog::Set_Text(const QString &caption, const QString &text)
{
    setWindowTitle(caption);
    L_Text->setText(text);
}

TFSoftOptions::TFSoftOptions(QWidget *parent) : TPlaceholder_Dialog(parent, "FSoftOptions")
{
    Set_Lang();
}

void TFSoftOptions::Set_Lang()
{
    Set_Text(Q(Lang_Text(38)), QStringLiteral("The Software Options dialog is not available yet."));
}

TFAbout::TFAbout(QWidget *parent) : TPlaceholder_Dialog(parent, "FAbout")
{
    Set_Lang();
}

void TFAbout::Set_Lang()
{
    Set_Text(Q(App.App_SW_Code),
             Q(App.App_Title) + QStringLiteral("\nVersion ") + QString::fromLatin1(Own_Version));
}
