/*
 * The communication parameters dialog has four group boxes: device, serial, MBus slave and
 * Ethernet. Each can collapse to its title strip. RePosition_Objects_018 stacks the boxes from
 * their heights, expanded flags and the chosen device. exec loads ParGen.xml into the controls
 * before showing. OK reads the controls back into a Par_Gen, checks it and saves it, and the
 * dialog stays open on any message. Groups() ties each box to its toggles, flag member and
 * collapsible widgets; construction, texts, layout and toggling all walk this table.
 */
#include "UParGenForm.h"

#include "UFrameForm.h"
#include "ULanguage.h"
#include "UMessageForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <limits>

namespace
{

// fromStdString takes the text table's bytes as UTF-8.
QString Text(int index)
{
    return QString::fromStdString(Lang_Text(index));
}

QLabel *New_Label(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(left, top, width, height);
    return l;
}

QComboBox *New_List(QWidget *parent, const char *name, int left, int top, int width)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(false);
    c->setGeometry(left, top, width, 22);
    return c;
}

QLineEdit *New_Edit(QWidget *parent, const char *name, int left, int top)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(left, top, 48, 21);
    // The edit itself sets no length limit, so whatever is typed reaches Read_Controls and the
    // check on OK.
    e->setMaxLength(std::numeric_limits<int>::max());
    return e;
}

// The 11 x 11 picture of a collapse ("-") or expand ("+") button.
QIcon Toggle_Icon(bool expand)
{
    // A white square with a grey border, a black bar across the middle row, and, only for expand,
    // a vertical bar that makes it a "+".
    QPixmap pixmap(ParGen_Toggle_Size, ParGen_Toggle_Size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(0, 0, ParGen_Toggle_Size - 1, ParGen_Toggle_Size - 1);
    p.setPen(Qt::black);
    p.drawLine(3, 5, 7, 5);
    if (expand)
        p.drawLine(5, 3, 5, 7);
    return QIcon(pixmap);
}

QToolButton *New_Toggle(QWidget *parent, const char *name, bool expand)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(Toggle_Icon(expand));
    b->setIconSize(QSize(ParGen_Toggle_Size, ParGen_Toggle_Size));
    // Without border or padding the button shows just the icon; NoFocus keeps the toggles out of
    // the tab chain.
    b->setStyleSheet("QToolButton { border: none; padding: 0; }");
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setGeometry(ParGen_Toggle_Left, ParGen_Toggle_Top, ParGen_Toggle_Size, ParGen_Toggle_Size);
    return b;
}

QGroupBox *New_Group(QWidget *parent, const char *name, int top, int height)
{
    auto *g = new QGroupBox(parent);
    g->setObjectName(name);
    g->setGeometry(ParGen_Group_Left, top, ParGen_Group_Width, height);
    return g;
}

// Index that names an item of the list, else -1 (no selection).
int List_Index(const QComboBox *list, int index)
{
    // For example, a stored parity of 7 in the three-item list shows as no selection instead of an
    // item.
    return index >= 0 && index < list->count() ? index : -1;
}

// Edit rows inside the Ethernet group: lefts of the four parts and of the dots.
constexpr std::array<int, 4> Part_Left = {16, 76, 136, 196};
// Tops of the IP, SM and GAT edit rows inside the Ethernet group; the GAT row sits below the
// gateway check box at 130.
constexpr int Ip_Row_Top = 37;
constexpr int Sm_Row_Top = 86;
constexpr int Gat_Row_Top = 154;

} // namespace

TFParGen::TFParGen(QWidget *parent) : QDialog(parent)
{
    setObjectName("FParGen");
    Apply_Form_Font(this);
    // Without a minimise or maximise button; the fixed-size hint matches the setFixedSize that the
    // layout applies.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // FormCreate hides, lays out and labels widgets, so it needs Build_Controls to have made them
    // first.
    Build_Controls();
    FormCreate();
}

void TFParGen::Show_Message(const QString &text)
{
    // While the dialog is not shown (a file that cannot be read) the box sits over the main window.
    Show_Error_Message(isVisible() ? this : parentWidget(), text);
}

void TFParGen::Build_Controls()
{
    // White title panel with the software code, as in the other dialogs.
    P_Title = new QWidget(this);
    P_Title->setObjectName("P_Title");
    P_Title->setGeometry(0, 0, ParGen_Client_Width, Title_Panel_Height);
    P_Title->setAutoFillBackground(true);
    QPalette pal = P_Title->palette();
    pal.setColor(QPalette::Window, Qt::white);
    P_Title->setPalette(pal);
    L_SW_Code = Make_Label(P_Title, 16, 4, Label_Look::Title);
    L_SW_Code->setObjectName("L_SW_Code");
    L_SW_Desc = Make_Label(P_Title, 18, 46, Label_Look::Bold_Grey);
    L_SW_Desc->setObjectName("L_SW_Desc");

    // These tops are replaced once the layout runs; only the lefts, widths and inner rows here
    // stay.
    GB_Select_Device = New_Group(this, "GB_Select_Device", 70, 58);
    CB_Select_Device = New_List(GB_Select_Device, "CB_Select_Device", 16, 21, 256);

    GB_Serial = New_Group(this, "GB_Serial", 134, 92);
    L_Ser_Baud = New_Label(GB_Serial, "L_Ser_Baud", 16, 25, 100, 14);
    CB_Baud_Serial = New_List(GB_Serial, "CB_Baud_Serial", 120, 21, 152);
    L_Ser_Par = New_Label(GB_Serial, "L_Ser_Par", 16, 59, 100, 14);
    CB_Parity_Serial = New_List(GB_Serial, "CB_Parity_Serial", 120, 55, 152);
    // Item i is Serial_Baud_List[i], so a stored Serial_Baudrate of 3 shows 2400; the stored value
    // is the position, not the rate.
    for (int32_t baud : Serial_Baud_List)
        CB_Baud_Serial->addItem(QString::number(baud));

    GB_MBus_Slave = New_Group(this, "GB_MBus_Slave", 232, 92);
    L_MBusSlave_Baud = New_Label(GB_MBus_Slave, "L_MBusSlave_Baud", 16, 25, 100, 14);
    CB_Baud_MBusSlave = New_List(GB_MBus_Slave, "CB_Baud_MBusSlave", 120, 21, 152);
    L_MBusSlave_Parity = New_Label(GB_MBus_Slave, "L_MBusSlave_Parity", 16, 59, 100, 14);
    CB_Parity_MBusSlave = New_List(GB_MBus_Slave, "CB_Parity_MBusSlave", 120, 55, 152);
    for (int32_t baud : MBus_Baud_List)
        CB_Baud_MBusSlave->addItem(QString::number(baud));
    // Both parity lists get the same three items, so one index means the same parity in either
    // group.
    for (std::string_view parity : Parity_List) {
        CB_Parity_Serial->addItem(QString::fromLatin1(parity.data(), parity.size()));
        CB_Parity_MBusSlave->addItem(QString::fromLatin1(parity.data(), parity.size()));
    }

    GB_Ethernet = New_Group(this, "GB_Ethernet", 330, 190);
    L_Eth_IP = New_Label(GB_Ethernet, "L_Eth_IP", 16, 21, 200, 14);
    L_Eth_SM = New_Label(GB_Ethernet, "L_Eth_SM", 16, 70, 200, 14);
    CB_ETH_EN_GAT = new QCheckBox(GB_Ethernet);
    CB_ETH_EN_GAT->setObjectName("CB_ETH_EN_GAT");
    CB_ETH_EN_GAT->setGeometry(16, 130, 200, 18);
    // Addresses of the member pointers let the loop store each new edit in its field; the order
    // matches Eth_Edits.
    std::array<QLineEdit **, 12> edits = {&E_ETH_IP1,  &E_ETH_IP2,  &E_ETH_IP3,  &E_ETH_IP4,
                                          &E_ETH_SM1,  &E_ETH_SM2,  &E_ETH_SM3,  &E_ETH_SM4,
                                          &E_ETH_GAT1, &E_ETH_GAT2, &E_ETH_GAT3, &E_ETH_GAT4};
    const char *edit_names[12] = {"E_ETH_IP1",  "E_ETH_IP2",  "E_ETH_IP3",  "E_ETH_IP4",
                                  "E_ETH_SM1",  "E_ETH_SM2",  "E_ETH_SM3",  "E_ETH_SM4",
                                  "E_ETH_GAT1", "E_ETH_GAT2", "E_ETH_GAT3", "E_ETH_GAT4"};
    const int row_top[3] = {Ip_Row_Top, Sm_Row_Top, Gat_Row_Top};
    // Index row * 4 + part walks IP, SM, then GAT, parts 1 to 4: row 2, part 0 is index 8,
    // E_ETH_GAT1.
    for (int row = 0; row < 3; ++row) {
        for (int part = 0; part < 4; ++part) {
            *edits[row * 4 + part] =
                New_Edit(GB_Ethernet, edit_names[row * 4 + part], Part_Left[part], row_top[row]);
            if (part < 3) {
                // A dot sits 50 pixels right of a part's left, just past the 48-wide edit and
                // before the next part 60 pixels along; no dot follows the fourth part.
                QLabel *dot = New_Label(GB_Ethernet, "L_Dot", Part_Left[part] + 50, row_top[row] + 4, 8, 14);
                dot->setText(".");
            }
        }
    }

    // Each pair shares one spot; Collapse_Expand_Creation and the toggle handlers keep exactly one
    // of the two shown.
    Btn_Select_Device_Collapse = New_Toggle(GB_Select_Device, "Btn_Select_Device_Collapse", false);
    Btn_Select_Device_Expande = New_Toggle(GB_Select_Device, "Btn_Select_Device_Expande", true);
    Btn_Serial_Collapse = New_Toggle(GB_Serial, "Btn_Serial_Collapse", false);
    Btn_Serial_Expande = New_Toggle(GB_Serial, "Btn_Serial_Expande", true);
    Btn_MBus_Slave_Collapse = New_Toggle(GB_MBus_Slave, "Btn_MBus_Slave_Collapse", false);
    Btn_MBus_Slave_Expande = New_Toggle(GB_MBus_Slave, "Btn_MBus_Slave_Expande", true);
    Btn_Ethernet_Collapse = New_Toggle(GB_Ethernet, "Btn_Ethernet_Collapse", false);
    Btn_Ethernet_Expande = New_Toggle(GB_Ethernet, "Btn_Ethernet_Expande", true);

    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName("Btn_OK");
    Btn_OK->setGeometry(ParGen_Btn_OK_Left, 337, ParGen_Btn_Width, ParGen_Btn_Height);
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName("Btn_Cancel");
    Btn_Cancel->setGeometry(ParGen_Btn_Cancel_Left, 337, ParGen_Btn_Width, ParGen_Btn_Height);
    for (QPushButton *b : {Btn_OK, Btn_Cancel}) {
        // Enter in an edit does not confirm the dialog.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Tab order: the groups top to bottom, the Ethernet edits in reading order
    // and the gateway switch, then OK and Cancel.
    std::vector<QWidget *> chain = {CB_Select_Device, CB_Baud_Serial, CB_Parity_Serial, CB_Baud_MBusSlave,
                                    CB_Parity_MBusSlave};
    for (QLineEdit *e : Eth_Edits())
        chain.push_back(e);
    chain.insert(chain.end(), {CB_ETH_EN_GAT, Btn_OK, Btn_Cancel});
    // Each call links one widget to the next, so n widgets make n - 1 links.
    for (size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    // Each lambda passes its own button, and the shared handler finds the group by comparing it.
    for (const Group &g : Groups()) {
        connect(g.collapse, &QToolButton::clicked, this, [this, b = g.collapse] { Btn_GB_Collapse(b); });
        connect(g.expand, &QToolButton::clicked, this, [this, b = g.expand] { Btn_GB_Expande(b); });
    }
    for (QComboBox *list :
         {CB_Select_Device, CB_Baud_Serial, CB_Parity_Serial, CB_Baud_MBusSlave, CB_Parity_MBusSlave})
        connect(list, &QComboBox::currentIndexChanged, this, [this, list] { On_Change(list); });
    for (QLineEdit *e : Eth_Edits()) {
        connect(e, &QLineEdit::textChanged, this, [this, e] { On_Change(e); });
        // The filter lets eventFilter catch "." before the edit inserts it.
        e->installEventFilter(this);
    }
    connect(Btn_OK, &QPushButton::clicked, this, &TFParGen::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Put_Controls and Read_Controls pair this order by index with Eth_Address_Fields, so the two must
// stay in the same order.
std::array<QLineEdit *, 12> TFParGen::Eth_Edits() const
{
    return {E_ETH_IP1, E_ETH_IP2, E_ETH_IP3,  E_ETH_IP4,  E_ETH_SM1,  E_ETH_SM2,
            E_ETH_SM3, E_ETH_SM4, E_ETH_GAT1, E_ETH_GAT2, E_ETH_GAT3, E_ETH_GAT4};
}

std::array<TFParGen::Group, ParGen_Group_Count> TFParGen::Groups() const
{
    // Each entry gives the box, its collapse and expand buttons, its expanded-flag member, up to
    // two widgets hidden on collapse (nullptr for none), and the widget whose bottom the layout
    // takes as the content's end.
    return {{
        {GB_Select_Device,
         Btn_Select_Device_Collapse,
         Btn_Select_Device_Expande,
         &TFParGen::GB_Select_Device_Visible,
         {CB_Select_Device, nullptr},
         CB_Select_Device},
        {GB_Serial,
         Btn_Serial_Collapse,
         Btn_Serial_Expande,
         &TFParGen::GB_Serial_Visible,
         {L_Ser_Baud, CB_Baud_Serial},
         CB_Parity_Serial},
        {GB_MBus_Slave,
         Btn_MBus_Slave_Collapse,
         Btn_MBus_Slave_Expande,
         &TFParGen::GB_MBus_Slave_Visible,
         {L_MBusSlave_Baud, CB_Baud_MBusSlave},
         CB_Parity_MBusSlave},
        {GB_Ethernet,
         Btn_Ethernet_Collapse,
         Btn_Ethernet_Expande,
         &TFParGen::GB_Ethernet_Visible,
         {L_Eth_IP, nullptr},
         E_ETH_GAT4},
    }};
}

void TFParGen::FormCreate()
{
    Set_Label_Text(L_SW_Code, Q(App.App_SW_Code));
    // All groups start hidden; Move_GroupBoxs then shows each one, except Ethernet when the layout
    // leaves it out.
    for (const Group &g : Groups())
        g.box->hide();
    Collapse_Expand_Creation();
    Move_GroupBoxs();
    Set_Lang();
}

void TFParGen::Collapse_Expand_Creation()
{
    for (const Group &g : Groups()) {
        // Sets the group's expanded member through the pointer to member.
        this->*g.flag = true;
        g.collapse->show();
        g.expand->hide();
        g.collapse->move(ParGen_Toggle_Left, ParGen_Toggle_Top);
        g.expand->move(ParGen_Toggle_Left, ParGen_Toggle_Top);
    }
}

void TFParGen::Set_Lang()
{
    setWindowTitle(Text(74));
    Set_Label_Text(L_SW_Desc, Text(75));
    Btn_OK->setText(Text(76));
    Btn_Cancel->setText(Text(77));
    GB_Serial->setTitle(Text(78));
    L_Ser_Baud->setText(Text(79));
    L_Ser_Par->setText(Text(80));
    GB_MBus_Slave->setTitle(Text(81));
    L_MBusSlave_Baud->setText(Text(82));
    L_MBusSlave_Parity->setText(Text(83));
    GB_Select_Device->setTitle(Text(86));
    {
        // Refilling the list is not a user's change: no layout run here.
        const QSignalBlocker block(CB_Select_Device);
        CB_Select_Device->clear();
        CB_Select_Device->addItem(Text(87));
        CB_Select_Device->addItem(Text(88));
        // After refilling, the device choice is always the first item; Put_Controls in FormShow
        // later selects the stored one.
        CB_Select_Device->setCurrentIndex(0);
    }
    GB_Ethernet->setTitle(Text(89));
    L_Eth_IP->setText(Text(90));
    L_Eth_SM->setText(Text(91));
    CB_ETH_EN_GAT->setText(Text(92));
    for (const Group &g : Groups()) {
        g.collapse->setToolTip(Text(93));
        g.expand->setToolTip(Text(94));
    }
}

bool TFParGen::FormShow()
{
    Par_Gen par;
    // The file is loaded before any control changes, so on failure the controls keep their
    // previous values.
    try {
        // A missing file is no error: Load_Par_Gen returns all defaults.
        par = Load_Par_Gen(App.ParGen_File);
    } catch (const std::exception &e) {
        Show_Message(Q(e.what()));
        return false;
    }
    Put_Controls(par);
    Move_GroupBoxs();
    return true;
}

int TFParGen::exec()
{
    // If the file cannot be read, the message has been shown over the parent and the dialog never
    // opens.
    if (!FormShow())
        return QDialog::Rejected;
    Center_On_Screen(this);
    return QDialog::exec();
}

void TFParGen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The Select Device group takes the focus through its list when it can.
    if (CB_Select_Device->isVisibleTo(this) && CB_Select_Device->isEnabled())
        CB_Select_Device->setFocus(Qt::OtherFocusReason);
}

void TFParGen::Put_Controls(const Par_Gen &par)
{
    const std::pair<QComboBox *, int32_t> lists[] = {
        {CB_Select_Device, par.Device_Type},         {CB_Baud_Serial, par.Serial_Baudrate},
        {CB_Parity_Serial, par.Serial_Parity},       {CB_Baud_MBusSlave, par.MBusSlave_Baudrate},
        {CB_Parity_MBusSlave, par.MBusSlave_Parity},
    };
    for (const auto &[list, index] : lists) {
        // Blocking signals stops On_Change from laying out once per list; FormShow lays out once
        // afterwards.
        const QSignalBlocker block(list);
        list->setCurrentIndex(List_Index(list, index));
    }
    const std::array<QLineEdit *, 12> edits = Eth_Edits();
    // Each edit gets its address part's text as stored, decoded from UTF-8.
    for (size_t i = 0; i < edits.size(); ++i)
        edits[i]->setText(QString::fromStdString(par.*Eth_Address_Fields[i]));
    CB_ETH_EN_GAT->setChecked(par.Eth_Enable_GAT);
}

Par_Gen TFParGen::Read_Controls() const
{
    Par_Gen par;
    // currentIndex is -1 when the list has no selection, and that -1 is saved as is.
    par.Device_Type = CB_Select_Device->currentIndex();
    par.Serial_Baudrate = CB_Baud_Serial->currentIndex();
    par.Serial_Parity = CB_Parity_Serial->currentIndex();
    par.MBusSlave_Baudrate = CB_Baud_MBusSlave->currentIndex();
    par.MBusSlave_Parity = CB_Parity_MBusSlave->currentIndex();
    const std::array<QLineEdit *, 12> edits = Eth_Edits();
    for (size_t i = 0; i < edits.size(); ++i)
        par.*Eth_Address_Fields[i] = edits[i]->text().toStdString();
    par.Eth_Enable_GAT = CB_ETH_EN_GAT->isChecked();
    return par;
}

void TFParGen::Move_GroupBoxs()
{
    RePosition_Objects_018();
}

void TFParGen::RePosition_Objects_018()
{
    TParGen_Layout_Input in;
    // The layout sees the device index as currently chosen, which decides whether Ethernet is
    // shown.
    in.Device_Index = CB_Select_Device->currentIndex();
    const std::array<Group, ParGen_Group_Count> groups = Groups();
    for (int g = 0; g < ParGen_Group_Count; ++g) {
        in.Expanded[g] = this->*groups[g].flag;
        in.Height[g] = groups[g].box->height();
        // The content bottom is measured inside the box: CB_Parity_Serial at y 55 and 22 high
        // gives 77.
        in.Last_Row_Bottom[g] = groups[g].last_row->y() + groups[g].last_row->height();
    }
    const TParGen_Layout out = ::RePosition_Objects_018(in);
    for (int g = 0; g < ParGen_Group_Count; ++g) {
        // Only the Ethernet box can be left out; its geometry is then not touched.
        if (g == PG_Ethernet && !out.Ethernet_Shown) {
            GB_Ethernet->hide();
            continue;
        }
        // show is needed because FormCreate hid every box and a device change may have hidden
        // Ethernet.
        groups[g].box->show();
        groups[g].box->setGeometry(ParGen_Group_Left, out.Top[g], ParGen_Group_Width, out.Height[g]);
    }
    Btn_OK->move(Btn_OK->x(), out.Buttons_Top);
    Btn_Cancel->move(Btn_Cancel->x(), out.Buttons_Top);
    // setFixedSize runs only when the size changes or the window is not fixed yet, so repeated
    // identical layouts do not resize it.
    if (size() != QSize(out.Client_Width, out.Client_Height) || minimumSize() != maximumSize())
        setFixedSize(out.Client_Width, out.Client_Height);
}

void TFParGen::Btn_GB_Collapse(QToolButton *sender)
{
    for (const Group &g : Groups()) {
        if (g.collapse != sender)
            continue;
        // The box is shrunk before Move_GroupBoxs, which reads each box's current height as layout
        // input.
        g.box->resize(g.box->width(), ParGen_Collapsed_Height);
        g.collapse->hide();
        // A null entry marks an unused slot of the collapsible widgets.
        for (QWidget *w : g.hidden_when_collapsed) {
            if (w)
                w->hide();
        }
        // The flag must be false before the layout runs, since the layout reads it as Expanded.
        this->*g.flag = false;
        g.expand->show();
        Move_GroupBoxs();
        return;
    }
}

void TFParGen::Btn_GB_Expande(QToolButton *sender)
{
    for (const Group &g : Groups()) {
        if (g.expand != sender)
            continue;
        // The height is not restored here; the layout sets it from its output with the flag true.
        for (QWidget *w : g.hidden_when_collapsed) {
            if (w)
                w->show();
        }
        g.collapse->show();
        g.expand->hide();
        this->*g.flag = true;
        Move_GroupBoxs();
        return;
    }
}

void TFParGen::On_Change(QObject *sender)
{
    // Only the device type changes the window at once (Ethernet group shown or hidden).
    if (sender == CB_Select_Device)
        Move_GroupBoxs();
}

bool TFParGen::KeyPress(QLineEdit *sender, QChar key)
{
    // Any other character goes on to the edit as usual.
    if (key != QLatin1Char('.'))
        return false;
    const std::array<QLineEdit *, 12> edits = Eth_Edits();
    // The loop stops one short, so the last GAT edit never moves on: "." in E_ETH_IP4 moves to
    // E_ETH_SM1, and in E_ETH_GAT4 it is only swallowed.
    for (size_t i = 0; i + 1 < edits.size(); ++i) {
        if (edits[i] != sender)
            continue;
        QLineEdit *next = edits[i + 1];
        // A hidden or disabled next part keeps the focus where it is.
        if (next->isVisibleTo(this) && next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            next->selectAll();
        }
        break;
    }
    // The dot is swallowed even when no move took place.
    return true; // the "." never reaches an edit
}

bool TFParGen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        // The typed text decides, not the key code, so any key producing "." counts; keys giving
        // no character or several pass through.
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (edit && text.size() == 1 && KeyPress(edit, text.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TFParGen::Controllo_Dati()
{
    // Check_Par_Gen returns the text-table index of the first problem, or nothing when the input
    // is acceptable.
    if (std::optional<int> message = Check_Par_Gen(Read_Controls())) {
        Show_Message(Text(*message));
        return false;
    }
    return true;
}

void TFParGen::Btn_OKClick()
{
    if (!Controllo_Dati())
        return;
    try {
        // The controls are read again, so what is saved is exactly what passed the check.
        Save_Par_Gen(App.ParGen_File, Read_Controls());
    } catch (const std::exception &e) {
        // The input stays in the dialog so the user can retry or cancel.
        Show_Message(Q(e.what()));
        return;
    }
    // The dialog closes with OK only after the file has been written.
    accept();
}
