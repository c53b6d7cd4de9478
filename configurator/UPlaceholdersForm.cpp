/*
 * Fixed-size dialogs with a caption, a wrapped message and OK and Cancel buttons that accept or
 * reject. TFBootSer sets its texts once at construction; TFBoot sets them again on every show, so
 * its message carries the current Form_Type.
 */
#include "UPlaceholdersForm.h"

#include "UFrameForm.h"
#include "ULanguage.h"

#include <QLabel>
#include <QPushButton>

TPlaceholder_Dialog::TPlaceholder_Dialog(QWidget *parent, const QString &object_name) : QDialog(parent)
{
    setObjectName(object_name);
    Apply_Form_Font(this);
    // The label spans x 16 to 344. The buttons sit at y 80, with OK ending at 236 and Cancel at
    // 352, which leaves an 8-pixel right margin.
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

TFBootSer::TFBootSer(QWidget *parent) : TPlaceholder_Dialog(parent, "FBootSer")
{
    Set_Lang();
}

void TFBootSer::Set_Lang()
{
    Set_Text(Q(Lang_Text(57)), QStringLiteral("Serial update route chosen (device without Ethernet). "
                                              "The serial update dialog is not available yet."));
}

TFBoot::TFBoot(QWidget *parent) : TPlaceholder_Dialog(parent, "FBoot")
{
    Set_Lang();
}

void TFBoot::Set_Lang()
{
    // Form_Type is read each time the texts are applied, not fixed at construction.
    Set_Text(Q(Lang_Text(202)), QStringLiteral("Ethernet update route chosen (Form_Type %1). "
                                               "The Ethernet update dialog is not available yet.")
                                    .arg(Form_Type));
}

void TFBoot::showEvent(QShowEvent *event)
{
    // The Ethernet dialog applies its texts each time it opens.
    Set_Lang();
    // The texts are set before the base class handles the show.
    TPlaceholder_Dialog::showEvent(event);
}
