/*
 * The Create New Configuration dialog: one name edit in a fixed-size frame. OK, or Enter in the
 * edit, hands the typed text to Create_Configuration. The dialog then either accepts or shows the
 * failure's message and stays open. Each showing that is not spontaneous centres it, clears the
 * name and focuses the edit.
 */
#include "UNew_ProjectForm.h"

#include "ULanguage.h"
#include "UMessageForm.h"
#include "UNew_Project.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace
{
constexpr int Client_Width = 331;
constexpr int Client_Height = 162;
} // namespace

TFNew_Project::TFNew_Project(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    Frame = Build_Fixed_Dialog(this, "FNew_Project", Client_Width, Client_Height);
    L_SW_Code = Frame.L_SW_Code;
    L_SW_Desc = Frame.L_SW_Desc;
    Btn_OK = Frame.Btn_OK;
    Btn_Cancel = Frame.Btn_Cancel;

    Label1 = Make_Label(this, 17, 78, Label_Look::Grey);
    E_New_Proj = new QLineEdit(this);
    E_New_Proj->setGeometry(17, 94, 297, 22);

    connect(Btn_OK, &QPushButton::clicked, this, &TFNew_Project::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(E_New_Proj, &QLineEdit::returnPressed, this, &TFNew_Project::Btn_OKClick);
    // Runs last because it writes into the labels and buttons made above.
    Set_Lang();
}

void TFNew_Project::Set_Lang()
{
    setWindowTitle(Q(Lang_Text(25)));
    Set_Label_Text(L_SW_Desc, Q(Lang_Text(26)));
    Set_Label_Text(Label1, Q(Lang_Text(27)));
    Btn_OK->setText(Q(Lang_Text(28)));
    Btn_Cancel->setText(Q(Lang_Text(29)));
}

void TFNew_Project::Btn_OKClick()
{
    // toStdString gives the UTF-8 bytes of the text as typed, untrimmed, and these become the
    // folder name.
    New_Project_Result result = Create_Configuration(E_New_Proj->text().toStdString());
    if (result == New_Project_Result::Created) {
        accept();
        return;
    }
    // Created never reaches this line, so the index is 30, 31 or 32, never -1.
    Show_Error_Message(this, Q(Lang_Text(Message_Index(result))));
}

void TFNew_Project::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Mapped again by the window system (restored from minimised): the name
    // being typed stays.
    if (event->spontaneous())
        return;
    Center_On_Screen(this);
    // A fresh showing starts with an empty name even after a failed attempt left text in the edit.
    E_New_Proj->clear();
    E_New_Proj->setFocus();
}
