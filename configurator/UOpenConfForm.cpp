#include "UOpenConfForm.h"

#include "ULanguage.h"
#include "UOpenConf.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

namespace
{
constexpr int Client_Width = 377;
constexpr int Client_Height = 351;
constexpr int Margin = 8;
constexpr int List_Top = Title_Panel_Height + 26;
} // namespace

TFOpenConf::TFOpenConf(QWidget *parent) : QDialog(parent)
{
    setObjectName("FOpenConf");
    Apply_Form_Font(this);
    Frame = Build_Dialog_Frame(this);
    L_SW_Code = Frame.L_SW_Code;
    L_SW_Desc = Frame.L_SW_Desc;
    Btn_OK = Frame.Btn_OK;
    Btn_Cancel = Frame.Btn_Cancel;

    Label1 = Make_Label(this, Margin, Title_Panel_Height + 8, Label_Look::Grey);
    ListBox1 = new QListWidget(this);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    setMinimumSize(2 * 110 + 3 * Margin, List_Top + 60 + Button_Panel_Height);
    resize(Client_Width, Client_Height);
    Place_Controls();

    // Choosing an entry, by mouse or keyboard, makes it the choice; losing the
    // selection (an emptied list) keeps the previous choice. The name comes
    // from SL, which the list mirrors: the shown text of a folder name that is
    // not UTF-8 is not its name.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && static_cast<size_t>(row) < SL.size())
            Name_Conf = SL[static_cast<size_t>(row)];
    });
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
}

void TFOpenConf::Set_Lang()
{
    setWindowTitle(Q(Lang_Text(33)));
    Set_Label_Text(L_SW_Desc, Q(Lang_Text(34)));
    Set_Label_Text(Label1, Q(Lang_Text(35)));
    Btn_OK->setText(Q(Lang_Text(36)));
    Btn_Cancel->setText(Q(Lang_Text(37)));
}

void TFOpenConf::Load_Existing_Configuration()
{
    SL = ::Load_Existing_Configuration(App.Projects_Dir);
}

int TFOpenConf::Search_Open_Conf(const std::string &name) const
{
    return ::Search_Open_Conf(SL, name);
}

void TFOpenConf::FormShow()
{
    SL.clear();
    Load_Existing_Configuration();
    {
        QSignalBlocker block(ListBox1);
        ListBox1->clear();
        for (const std::string &name : SL)
            ListBox1->addItem(Q(name));
    }
    int index = Preselected_Index(SL, Open_Conf_Folder_Name());
    if (index >= 0) {
        ListBox1->setCurrentRow(index);
        Name_Conf = SL[static_cast<size_t>(index)];
    }
}

void TFOpenConf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window mapped again by the window system (restored from minimised)
    // is no new showing: the list and the user's choice stay.
    if (event->spontaneous())
        return;
    Center_On_Screen(this);
    FormShow();
}

void TFOpenConf::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    Place_Controls();
}

void TFOpenConf::Place_Controls()
{
    Place_Dialog_Frame(Frame, width(), height());
    ListBox1->setGeometry(Margin, List_Top, width() - 2 * Margin,
                          height() - List_Top - Button_Panel_Height - Margin);
}
