/*
 * Builds and runs the Software Options dialog: one tab with pages of six clickable language slots,
 * and one with the connection options and a manual version check. The constructor lays out the
 * widgets on the frame from Build_Fixed_Dialog and wires the buttons and the TVersion_Checker.
 * Each non-spontaneous show calls FormShow, which reloads the language list and the stored App
 * settings. A click on a slot goes through eventFilter to LangClick, which loads that language at
 * once and has the main window redraw. Only Btn_OKClick writes Language_In_Use and both check
 * boxes back into App, and every close stops a pending check.
 */
#include "USoftOptionsForm.h"

#include "ULanguage.h"
#include "UMessageForm.h"
#include "USoftOptions.h"
#include "UVelunorFirmWareForm.h"
#include "UVersionCheck.h"
#include "UWebLinkForm.h"

#include <QBitmap>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>

namespace
{

constexpr int Client_Width = 420;
constexpr int Client_Height = 387;
// The pages sit 8 pixels under the title panel and end 8 above the button panel, so Pages_Height
// is whatever the fixed client height leaves.
constexpr int Pages_Top = Title_Panel_Height + 8;
constexpr int Pages_Height = Client_Height - Pages_Top - 8 - Button_Panel_Height;
constexpr int Flag_Size = 48;
constexpr int Slot_Top = 34;
constexpr int Slot_Pitch = 56;
// Horizontal offset of the second column of slots; with the left margin of 16, slots 4 to 6 start
// at x 212.
constexpr int Column_Pitch = 196;
constexpr int Paging_Top = 206;
constexpr int Paging_Button_Width = 90;
constexpr int Paging_Button_Height = 26;

// The picture of a flag file; its bottom-left pixel's colour is the
// background and shows through. Null when the file is no readable picture.
QPixmap Load_Flag(const std::string &path)
{
    QImage image(Q(path));
    if (image.isNull())
        return {};
    QPixmap pixmap = QPixmap::fromImage(image);
    // The colour of the bottom-left pixel becomes transparent wherever it appears in the picture,
    // not only at the edges.
    pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, image.height() - 1), Qt::MaskInColor));
    // Only larger pictures are shrunk, keeping their aspect ratio; smaller ones keep their size
    // and are centred by the label.
    if (pixmap.width() > Flag_Size || pixmap.height() > Flag_Size)
        pixmap = pixmap.scaled(Flag_Size, Flag_Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

} // namespace

TFSoftOptions::TFSoftOptions(TFVelunorFirmWare *main)
    : QDialog(main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      main_(main)
{
    Frame = Build_Fixed_Dialog(this, "FSoftOptions", Client_Width, Client_Height);
    L_SW_Code = Frame.L_SW_Code;
    L_SW_Desc = Frame.L_SW_Desc;
    Btn_OK = Frame.Btn_OK;
    Btn_Cancel = Frame.Btn_Cancel;

    PC_Options = new QTabWidget(this);
    PC_Options->setGeometry(8, Pages_Top, Client_Width - 16, Pages_Height);
    Build_Language_Page();
    Build_Connection_Page();

    // The checker's answer comes back as the Checked signal and is shown by Show_Check_Result.
    Checker = new TVersion_Checker(this);
    connect(Checker, &TVersion_Checker::Checked, this, &TFSoftOptions::Show_Check_Result);
    connect(Btn_OK, &QPushButton::clicked, this, &TFSoftOptions::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Set_Lang writes into every widget built above, so it has to run last.
    Set_Lang();
}

void TFSoftOptions::Build_Language_Page()
{
    TS_Language = new QWidget;
    PC_Options->addTab(TS_Language, QString());
    L_Sel_Lang = Make_Label(TS_Language, 12, 10, Label_Look::Bold_Grey);
    for (int n = 0; n < Lang_Slots_Per_Page; ++n) {
        // Slot n fills column n / 3 and row n % 3: index 4 lands in column 1, row 1, at x 212 and
        // y 90.
        const int left = 16 + (n / 3) * Column_Pitch;
        const int top = Slot_Top + (n % 3) * Slot_Pitch;
        I_L[n] = new QLabel(TS_Language);
        I_L[n]->setGeometry(left, top, Flag_Size, Flag_Size);
        I_L[n]->setAlignment(Qt::AlignCenter);
        // The name label sits to the right of the flag and 17 pixels lower, near the flag's
        // middle.
        L_L[n] = Make_Label(TS_Language, left + Flag_Size + 8, top + 17, Label_Look::Grey);
        for (QLabel *l : {I_L[n], L_L[n]}) {
            l->setCursor(Qt::PointingHandCursor);
            // Labels give no click signal, so the dialog filters their mouse events and
            // eventFilter maps them to slots.
            l->installEventFilter(this);
        }
    }
    const int page_width = PC_Options->width() - 4;
    Btn_Prev = new QPushButton(TS_Language);
    Btn_Prev->setGeometry(12, Paging_Top, Paging_Button_Width, Paging_Button_Height);
    Btn_Next = new QPushButton(TS_Language);
    Btn_Next->setGeometry(page_width - 12 - Paging_Button_Width, Paging_Top, Paging_Button_Width,
                          Paging_Button_Height);
    L_Page_Lang = Make_Label(TS_Language, 0, 0, Label_Look::Grey);
    L_Page_Lang->setAlignment(Qt::AlignCenter);
    // The page label fills exactly the gap between the two buttons, with its text centred.
    L_Page_Lang->setGeometry(Btn_Prev->geometry().right() + 1, Paging_Top,
                             Btn_Next->x() - Btn_Prev->geometry().right() - 1, Paging_Button_Height);
    for (QPushButton *b : {Btn_Prev, Btn_Next}) {
        b->setAutoDefault(false);
        // Both buttons share Btn_NextClick, which tells them apart by the button passed in.
        connect(b, &QPushButton::clicked, this, [this, b] { Btn_NextClick(b); });
    }
}

void TFSoftOptions::Build_Connection_Page()
{
    TS_Con_Options = new QWidget;
    PC_Options->addTab(TS_Con_Options, QString());
    const int room = PC_Options->width() - 40;
    CB_En_Con = new QCheckBox(TS_Con_Options);
    CB_En_Con->setGeometry(16, 16, room, 22);
    CB_Update = new QCheckBox(TS_Con_Options);
    CB_Update->setGeometry(36, 42, room - 20, 22);
    Btn_Check_Update = new QPushButton(TS_Con_Options);
    Btn_Check_Update->setGeometry(16, 80, 170, 28);
    Btn_Check_Update->setAutoDefault(false);
    LL_Check_Update = new QLabel(TS_Con_Options);
    LL_Check_Update->move(16, 120);
    LL_Check_Update->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    LL_Check_Update->hide();

    connect(CB_En_Con, &QCheckBox::toggled, this, &TFSoftOptions::Update_CheckBox);
    connect(CB_Update, &QCheckBox::toggled, this, &TFSoftOptions::Update_CheckBox);
    connect(Btn_Check_Update, &QPushButton::clicked, this, &TFSoftOptions::Btn_Check_UpdateClick);
    connect(LL_Check_Update, &QLabel::linkActivated, this, &TFSoftOptions::LL_Check_UpdateLinkClick);
}

void TFSoftOptions::Set_Lang()
{
    setWindowTitle(Q(Lang_Text(38)));
    Set_Label_Text(L_SW_Desc, Q(Lang_Text(39)));
    PC_Options->setTabText(PC_Options->indexOf(TS_Language), Q(Lang_Text(40)));
    PC_Options->setTabText(PC_Options->indexOf(TS_Con_Options), Q(Lang_Text(41)));
    Set_Label_Text(L_Sel_Lang, Q(Lang_Text(42)));
    L_Page_Lang->setText(Q(Lang_Text(43) + "1" + Lang_Text(44) + "1"));
    Btn_Prev->setText(Q(Lang_Text(45)));
    Btn_Next->setText(Q(Lang_Text(46)));
    CB_En_Con->setText(Q(Lang_Text(47)));
    CB_Update->setText(Q(Lang_Text(48)));
    Btn_Check_Update->setText(Q(Lang_Text(49)));
    Btn_OK->setText(Q(Lang_Text(50)));
    Btn_Cancel->setText(Q(Lang_Text(51)));
}

void TFSoftOptions::FormShow()
{
    // Starts from the stored language, dropping any choice made in a showing that was closed
    // without OK.
    Language_In_Use = App.Language_Name;
    Create_Lang_List();
    Update_CheckBox();
    LL_Check_Update->hide();
    PC_Options->setCurrentWidget(TS_Language);
    CB_En_Con->setChecked(App.Internet_Enabled);
    CB_Update->setChecked(App.Update_Check_Enabled);
    Update_CheckBox(); // also when neither box changed
}

void TFSoftOptions::Create_Lang_List()
{
    SL_Languages = ::Create_Lang_List(App.Language_Dir);
    Show_Page = 1;
    // Each new list starts again at page 1.
    Update_Lang_Page(1);
}

void TFSoftOptions::Update_Lang_Page(int Num_Page)
{
    const TLang_Page page = Lang_Page(static_cast<int>(SL_Languages.size()), Num_Page);
    // Refreshed here as well, so the selected-language line follows a choice made in LangClick.
    Set_Label_Text(L_Sel_Lang, Q(Lang_Text(42) + Language_In_Use));
    L_Page_Lang->setText(
        Q(Lang_Text(43) + std::to_string(Num_Page) + Lang_Text(44) + std::to_string(page.Pages)));
    Btn_Prev->setVisible(page.Prev_Shown);
    Btn_Next->setVisible(page.Next_Shown);
    for (int n = 0; n < Lang_Slots_Per_Page; ++n) {
        if (n >= page.Shown_Slots) {
            I_L[n]->hide();
            L_L[n]->hide();
            continue;
        }
        // Shown_Slots keeps First + n below the list size: 13 languages on page 3 read only index
        // 12.
        const std::string name = Lang_Name_Of(SL_Languages[static_cast<size_t>(page.First + n)]);
        Set_Label_Text(L_L[n], Q(name));
        L_L[n]->show();
        const std::string flag_file = Flag_Picture_File(App.Language_Dir, name);
        // A missing or unreadable flag gives a null pixmap, and the flag label is then hidden.
        QPixmap flag = flag_file.empty() ? QPixmap() : Load_Flag(flag_file);
        I_L[n]->setPixmap(flag);
        I_L[n]->setVisible(!flag.isNull());
    }
}

void TFSoftOptions::Btn_NextClick(QAbstractButton *Sender)
{
    // Only the current page is stored, so the page count is computed again from the list.
    const int pages = Lang_Page(static_cast<int>(SL_Languages.size()), Show_Page).Pages;
    Show_Page = Turn_Lang_Page(Show_Page, pages, Sender == Btn_Next);
    Update_Lang_Page(Show_Page);
}

void TFSoftOptions::LangClick(int slot)
{
    // Slot 2 on page 2 is index (2 - 1) * 6 + 2 - 1 = 7; the checks below reject slots and indexes
    // outside the list.
    const size_t index = static_cast<size_t>((Show_Page - 1) * Lang_Slots_Per_Page + slot - 1);
    if (slot < 1 || slot > Lang_Slots_Per_Page || index >= SL_Languages.size())
        return;
    const std::string name = Lang_Name_Of(SL_Languages[index]);
    if (!Ask_Confirmation(this, Q(Lang_Text(54) + Language_In_Use + Lang_Text(55) + name + Lang_Text(56))))
        return;
    Language_In_Use = name;
    // The texts change now; the stored language only with OK.
    const std::string kept = App.Language_Name;
    // App.Language_Name holds the chosen name only while Load_Language runs and is restored right
    // after.
    App.Language_Name = name;
    Load_Language();
    App.Language_Name = kept;
    // Every window takes the new texts, then the page is redrawn so L_Sel_Lang names the chosen
    // language.
    main_->Change_Language();
    Update_Lang_Page(Show_Page);
}

void TFSoftOptions::Update_CheckBox()
{
    CB_Update->setEnabled(CB_En_Con->isChecked());
    // The check button needs both boxes ticked and CB_Update enabled: unticking CB_En_Con disables
    // the button even when CB_Update stays ticked.
    Btn_Check_Update->setEnabled(CB_Update->isEnabled() && CB_Update->isChecked());
}

void TFSoftOptions::Btn_Check_UpdateClick()
{
    Checker->Start(main_->Version_Check_To_Run());
}

void TFSoftOptions::Show_Check_Result(bool newer)
{
    if (newer) {
        // Rich text is used only for the link, so the plain message is never read as markup.
        LL_Check_Update->setTextFormat(Qt::RichText);
        Set_Label_Text(LL_Check_Update, Link_Html(Q(Download_Page_Url()), Q(Lang_Text(52))));
    } else {
        LL_Check_Update->setTextFormat(Qt::PlainText);
        Set_Label_Text(LL_Check_Update, Q(Lang_Text(53)));
    }
    LL_Check_Update->show();
}

void TFSoftOptions::LL_Check_UpdateLinkClick(const QString &link)
{
    Open_Web_Link(QUrl(link));
}

void TFSoftOptions::Btn_OKClick()
{
    // The main window switches its version timer after OK.
    App.Language_Name = Language_In_Use;
    // Both boxes are stored as shown, even when CB_Update is disabled.
    App.Internet_Enabled = CB_En_Con->isChecked();
    App.Update_Check_Enabled = CB_Update->isChecked();
    accept();
}

void TFSoftOptions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restored from minimised by the window system: no new showing.
    if (event->spontaneous())
        return;
    // Each programmatic show centres the dialog and reloads the settings.
    Center_On_Screen(this);
    FormShow();
}

void TFSoftOptions::done(int result)
{
    Checker->Abandon();
    QDialog::done(result);
}

bool TFSoftOptions::eventFilter(QObject *watched, QEvent *event)
{
    // Only a release of the left button counts, as for a click.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        for (int n = 0; n < Lang_Slots_Per_Page; ++n)
            if (watched == I_L[n] || watched == L_L[n]) {
                auto *w = static_cast<QWidget *>(watched);
                // A release outside the label, after dragging off it, is swallowed without
                // choosing a language.
                if (w->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                    LangClick(n + 1);
                // Returning true keeps left releases on the slot labels from reaching the labels
                // themselves.
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}
