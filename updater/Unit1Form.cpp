/*
 * Main window of the serial updater, set up from the command line in one of three modes: a service
 * panel of buttons that each start one link request, an automatic panel that shows an
 * Auto_Sequence run, or a refusal. Dialogs, message boxes, program exit, link creation, tracing
 * and the stall bound come from the seams, and Qt defaults are filled in for the first four.
 * Service requests go through Check_Protection, which polls a Protection_Check on single-shot
 * timers and calls the action only after a verdict. The automatic run is advanced by the T_Auto
 * single-shot timer, and Timer1 refreshes a status line from the newest link.
 */
#include "Unit1Form.h"

#include "MemoryMap.h"
#include "progressForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace
{

constexpr const char *Caption = "RT40915 Serial Update";

QLabel *Make_Label(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

QPushButton *Make_Button(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

// Returns an empty string when the dialog is cancelled or nothing is selected. Callers take empty
// as "do nothing".
QString Run_Dialog_Modal(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

TFUpdate::TFUpdate(const QString &program_dir, const std::vector<std::string> &args, Update_Form_Seams seams)
    : QWidget(nullptr), seams_(std::move(seams))
{
    setObjectName("FUpdate");
    setWindowTitle(Caption);
    // Any seam left empty gets its interactive default, so a caller can replace only some of them.
    if (!seams_.run_dialog)
        seams_.run_dialog = Run_Dialog_Modal;
    if (!seams_.warning_box)
        seams_.warning_box = [this](const QString &text) { QMessageBox::warning(this, Caption, text); };
    if (!seams_.error_box)
        seams_.error_box = [](const QString &text) { QMessageBox::critical(nullptr, Caption, text); };
    if (!seams_.exit_program)
        seams_.exit_program = [](int status) { QCoreApplication::exit(status); };

    // Exe_Dir always ends in '/', so "/opt/app" becomes "/opt/app/".
    Exe_Dir = program_dir.endsWith('/') ? program_dir : program_dir + '/';
    // Both panels exist before FormCreate, which shows one and hides the other.
    Build_Auto_Panel();
    Build_Service_Panel();

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName("SaveDialog1");
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix("bin");
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);

    T_Avvio_Auto = new QTimer(this);
    // Single shot: it fires once, Start_Delay_ms after FormCreate starts it in automatic mode.
    T_Avvio_Auto->setSingleShot(true);
    T_Avvio_Auto->setInterval(Start_Delay_ms);
    connect(T_Avvio_Auto, &QTimer::timeout, this, &TFUpdate::T_Avvio_AutoTimer);
    T_Auto = new QTimer(this);
    // Single shot with no fixed interval. T_AutoTimer rearms it with each delay the sequence
    // returns.
    T_Auto->setSingleShot(true);
    connect(T_Auto, &QTimer::timeout, this, &TFUpdate::T_AutoTimer);
    Timer1 = new QTimer(this);
    Timer1->setInterval(Status_Line_ms);
    connect(Timer1, &QTimer::timeout, this, &TFUpdate::Timer1Timer);
    Timer1->start();

    // The progress window follows service transfers and is deleted in the destructor.
    Fprogress = new TFprogress(this);

    // Runs last, once the widgets and timers exist, because the mode it picks may start
    // T_Avvio_Auto or show a message box.
    FormCreate(args);
}

TFUpdate::~TFUpdate()
{
    // Timers are stopped first so that no step or status refresh runs while members are torn down.
    T_Auto->stop();
    Timer1->stop();
    sequence_.reset(); // stops a transfer under way before the links go
    delete Fprogress;
    Fprogress = nullptr;
}

void TFUpdate::FormCreate(const std::vector<std::string> &args)
{
    // Protection_OK starts false until a check passes.
    Protection_OK = false;
    params_ = Parse_Update_Command_Line(args);
    mode_ = Mode_Of(params_);
    switch (mode_) {
    case Update_Mode::Service:
        Panel_Auto->hide();
        Panel_Button->show();
        setFixedSize(Service_Width, Service_Height);
        break;
    case Update_Mode::Automatic:
        Panel_Button->hide();
        Panel_Auto->show();
        setFixedSize(Auto_Width, Auto_Height);
        GPB->setValue(0);
        // The run starts from T_Avvio_Auto after Start_Delay_ms, not inside the constructor.
        T_Avvio_Auto->start();
        break;
    case Update_Mode::Refused:
        Panel_Button->hide();
        Panel_Auto->show();
        setFixedSize(Auto_Width, Auto_Height);
        // Unattended, no one would close a message box: standard error only.
        if (params_.Exit_When_Done)
            Status_Trace(seams_.trace, seams_.diagnostic).Report("Error!!! No update must do into device.");
        else
            seams_.error_box("Error!!! No update must do into device.");
        break;
    }
    // Each panel is sized to its own mode's window size, and the hidden panel is placed as well.
    Panel_Auto->setGeometry(0, 0, Auto_Width, Auto_Height);
    Panel_Button->setGeometry(0, 0, Service_Width, Service_Height);
    // Centres the window on the primary screen's available area. This is skipped when there is no
    // screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFUpdate::Build_Auto_Panel()
{
    Panel_Auto = new QFrame(this);
    Panel_Auto->setObjectName("Panel_Auto");
    L_Version = Make_Label(Panel_Auto, "L_Version", "Ver. 1.100", {318, 4, 80, 16});
    L_Version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = font();
    bold.setBold(true);
    const struct {
        const char *caption;
        const char *name;
        QLabel **status;
    } rows[] = {{"INIT :", "LInit", &LInit}, {"FIRMWARE :", "LFirm", &LFirm}, {"PROJECT :", "LProj", &LProj}};
    // Rows are 30 pixels apart, so captions and status labels sit at y 24, 54 and 84.
    int y = 24;
    for (const auto &row : rows) {
        Make_Label(Panel_Auto, "", row.caption, {16, y, 100, 20})
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        *row.status = Make_Label(Panel_Auto, row.name, {}, {128, y, 262, 20});
        (*row.status)->setFont(bold);
        y += 30;
    }
    GPB = new QProgressBar(Panel_Auto);
    GPB->setObjectName("GPB");
    GPB->setRange(0, 100);
    GPB->setValue(0);
    GPB->setGeometry(16, 122, 370, 22);
    L_Time_Left = Make_Label(Panel_Auto, "L_Time_Left", {}, {236, 104, 150, 16});
    L_Time_Left->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // All three rows start as Waiting, in its text and colour, before any status arrives.
    for (QLabel *l : {LInit, LFirm, LProj}) {
        l->setText(QString::fromUtf8(Status_Text(Update_Status::Waiting).data(),
                                     static_cast<int>(Status_Text(Update_Status::Waiting).size())));
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgb(Status_Colour(Update_Status::Waiting)));
        l->setPalette(pal);
    }
}

void TFUpdate::Build_Service_Panel()
{
    Panel_Button = new QFrame(this);
    Panel_Button->setObjectName("Panel_Button");
    Panel_Button->setAutoFillBackground(true);
    QPalette pal = Panel_Button->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
    Panel_Button->setPalette(pal);
    // The longest captions ("Write program memory") must fit the fixed buttons
    // whatever the desktop's default font is.
    QFont font = Panel_Button->font();
    font.setPixelSize(11);
    Panel_Button->setFont(font);

    QWidget *p = Panel_Button;
    Label5 = Make_Label(p, "Label5", "Com Port:", {8, 10, 64, 22});
    CB_ComPort = new QComboBox(p);
    CB_ComPort->setObjectName("CB_ComPort");
    CB_ComPort->setEditable(true);
    // Offers Com1 to Com10. The box is editable, so another port name can be typed.
    for (int n = 1; n <= 10; ++n)
        CB_ComPort->addItem(QString("Com%1").arg(n));
    CB_ComPort->setCurrentIndex(0);
    CB_ComPort->setGeometry(76, 8, 96, 26);
    Button2 = Make_Button(p, "Button2", "Init", {180, 8, 80, 26});
    Label1 = Make_Label(p, "Label1", "----", {270, 10, 164, 22});
    Label2 = Make_Label(p, "Label2", "----", {8, 42, 100, 22});
    Label3 = Make_Label(p, "Label3", "----", {116, 42, 318, 22});
    Button12 = Make_Button(p, "Button12", "Read Protection", {8, 70, 140, 26});
    Label9 = Make_Label(p, "Label9", "Label9", {156, 72, 100, 22});
    const int w = 138, h = 28, x0 = 8, x1 = 152, x2 = 296;
    Button5 = Make_Button(p, "Button5", "Read program memory", {x0, 104, w, h});
    Button6 = Make_Button(p, "Button6", "Write program memory", {x1, 104, w, h});
    Button1 = Make_Button(p, "Button1", "Del ext memory", {x2, 104, w, h});
    Button3 = Make_Button(p, "Button3", "Read ext mem PG", {x0, 140, w, h});
    Button8 = Make_Button(p, "Button8", "Read ext mem Var", {x1, 140, w, h});
    Button9 = Make_Button(p, "Button9", "Read ext mem Page", {x2, 140, w, h});
    Button7 = Make_Button(p, "Button7", "Write ext mem PG", {x0, 176, w, h});
    Button10 = Make_Button(p, "Button10", "Write ext mem Var", {x1, 176, w, h});
    Button11 = Make_Button(p, "Button11", "Write ext mem Page", {x2, 176, w, h});
    // These two have no operation.
    Button9->setEnabled(false);
    Button11->setEnabled(false);

    connect(Button2, &QPushButton::clicked, this, &TFUpdate::Button2Click);
    connect(Button12, &QPushButton::clicked, this, &TFUpdate::Button12Click);
    connect(Button5, &QPushButton::clicked, this, &TFUpdate::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TFUpdate::Button6Click);
    connect(Button1, &QPushButton::clicked, this, &TFUpdate::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TFUpdate::Button3Click);
    connect(Button8, &QPushButton::clicked, this, &TFUpdate::Button8Click);
    connect(Button7, &QPushButton::clicked, this, &TFUpdate::Button7Click);
    connect(Button10, &QPushButton::clicked, this, &TFUpdate::Button10Click);
}

Link_Control *TFUpdate::Create_Link(const std::string &port_name)
{
    // Null when no make_link seam is set or when it yields no link. The caller then gets a null
    // pointer.
    std::unique_ptr<Link_Control> link = seams_.make_link ? seams_.make_link(port_name) : nullptr;
    if (!link)
        return nullptr;
    // An earlier link is kept as it is, port included; the buttons use the newest.
    links_.push_back(std::move(link));
    // The raw pointer stays valid for the life of the window, because links_ owns every link and
    // only grows.
    return links_.back().get();
}

void TFUpdate::Button2Click()
{
    Link_Control *link = Create_Link(CB_ComPort->currentText().toStdString());
    // The link opens its port on its own thread; look at the result later.
    QTimer::singleShot(Auto_Sequence::Init_Pause, this, [this, link] {
        // In automatic mode the service panel is hidden, so nothing is written.
        if (Panel_Button->isHidden())
            return;
        // A null link reads as not open.
        bool open = link && link->View().Port_Open == 1;
        Label1->setText(open ? "Initialized" : "Error in init");
    });
}

void TFUpdate::Check_Protection(std::function<void(Link_Control &link, bool pass)> next)
{
    Link_Control *link = Link();
    // Without a link nothing happens. While a check is pending, a second request is dropped, not
    // queued.
    if (!link || check_pending_)
        return;
    check_pending_ = true;
    // Shared so the check outlives this call and every timer lambda that polls it.
    auto check = std::make_shared<Protection_Check>();
    check->Start(*link, std::chrono::steady_clock::now());
    QTimer::singleShot(Protection_Check::First_Look, this,
                       [this, link, check, next = std::move(next)] { Judge_Protection(link, check, next); });
}

void TFUpdate::Judge_Protection(Link_Control *link, std::shared_ptr<Protection_Check> check,
                                std::function<void(Link_Control &link, bool pass)> next)
{
    std::optional<bool> verdict = check->Verdict(*link, std::chrono::steady_clock::now());
    // Still undecided: look again after Protection_Check::Poll, carrying the same check and
    // continuation.
    if (!verdict) {
        QTimer::singleShot(Protection_Check::Poll, this, [this, link, check, next = std::move(next)] {
            Judge_Protection(link, check, next);
        });
        return;
    }
    // Cleared before next runs, so the action may itself start another check.
    check_pending_ = false;
    Show_Protection(*verdict);
    if (next)
        next(*link, *verdict);
}

void TFUpdate::Button12Click()
{
    // An empty continuation: only the label and Protection_OK are updated.
    Check_Protection({});
}

void TFUpdate::Gated(std::function<void(Link_Control &link)> action)
{
    Check_Protection([this, action = std::move(action)](Link_Control &link, bool pass) {
        // A failed check shows a warning and starts nothing.
        if (pass)
            action(link);
        else
            seams_.warning_box("Protection");
    });
}

void TFUpdate::Read_To_File(std::function<int(Link_Control &link, const std::string &file)> request)
{
    Gated([this, request = std::move(request)](Link_Control &link) {
        // The save dialog opens in the program's folder each time.
        SaveDialog1->setDirectory(Exe_Dir);
        QString file = seams_.run_dialog(*SaveDialog1);
        if (file.isEmpty())
            return;
        // The progress window opens only for a request the link reports as started. A refused
        // request ends without a message.
        if (request(link, file.toStdString()) == Request_Started)
            Fprogress->Start(&link);
    });
}

void TFUpdate::Write_From_File(std::function<int(Link_Control &link, const std::string &file)> request)
{
    Gated([this, request = std::move(request)](Link_Control &link) {
        OpenDialog1->setDirectory(Exe_Dir);
        QString file = seams_.run_dialog(*OpenDialog1);
        if (file.isEmpty())
            return;
        if (request(link, file.toStdString()) == Request_Started)
            Fprogress->Start(&link);
    });
}

void TFUpdate::Button5Click()
{
    Read_To_File(
        [](Link_Control &l, const std::string &f) { return l.Start_Read_Prog(Prog_Firmware.index, 0, f); });
}

void TFUpdate::Button6Click()
{
    Write_From_File([](Link_Control &l, const std::string &f) {
        // The length reported by the write is not used here.
        uint32_t length = 0;
        return l.Start_Write_Prog(Prog_Firmware.index, f, length);
    });
}

void TFUpdate::Button1Click()
{
    // An erase gets no progress window. Its outcome shows only in the status line.
    Gated([](Link_Control &l) { l.Start_Erase_Ext(); });
}

void TFUpdate::Button3Click()
{
    Read_To_File([](Link_Control &l, const std::string &f) { return l.Start_Read_Ext(Ext_PG.index, 0, f); });
}

void TFUpdate::Button8Click()
{
    Read_To_File([](Link_Control &l, const std::string &f) { return l.Start_Read_Ext(Ext_Var.index, 0, f); });
}

void TFUpdate::Button7Click()
{
    Write_From_File([](Link_Control &l, const std::string &f) {
        uint32_t length = 0;
        return l.Start_Write_Ext(Ext_PG.index, f, length);
    });
}

void TFUpdate::Button10Click()
{
    Write_From_File([](Link_Control &l, const std::string &f) {
        uint32_t length = 0;
        return l.Start_Write_Ext(Ext_Var.index, f, length);
    });
}

void TFUpdate::Timer1Timer()
{
    Link_Control *link = Link();
    if (!link)
        return;
    Link_View v = link->View();
    // Shows the link state, the confirmed blocks and the error flag, separated by two spaces.
    QString line = QString("%1  %2  %3").arg(v.Link_State).arg(v.Block_Count).arg(v.Error_Flag);
    // Error_Flag alone also shows a block that went through on a second try.
    std::string cause = End_Cause(link->Result());
    // An empty cause adds nothing to the line.
    if (!cause.empty())
        line += "  Failed: " + QString::fromStdString(cause);
    Label3->setText(line);
}

void TFUpdate::T_Avvio_AutoTimer()
{
    T_Avvio_Auto->stop();
    Auto_Update();
}

void TFUpdate::Auto_Update()
{
    if (sequence_)
        return; // runs exactly once
    // Init: the link opens its port on its own thread meanwhile.
    CB_ComPort->setCurrentText(QString::fromStdString(params_.Param_Port));
    Link_Control *link = Create_Link(params_.Param_Port);
    // The trace is created before the sequence, which is handed a pointer to it as a listener.
    trace_ = std::make_unique<Status_Trace>(seams_.trace, seams_.diagnostic);
    Sequence_Listener &window = *this;
    sequence_ = std::make_unique<Auto_Sequence>(params_, link,
                                                std::vector<Sequence_Listener *>{&window, trace_.get()},
                                                std::function<std::string()>{}, seams_.stall_bound);
    // The first step runs at once. Later steps follow from T_Auto.
    T_AutoTimer();
}

void TFUpdate::T_AutoTimer()
{
    if (!sequence_)
        return;
    std::optional<Auto_Sequence::Delay> next = sequence_->Step(std::chrono::steady_clock::now());
    // No delay means the run ended, so T_Auto is not rearmed and no further step runs. The delay's
    // count goes to QTimer::start, which takes milliseconds.
    if (next)
        T_Auto->start(static_cast<int>(next->count()));
}

void TFUpdate::Show_Status(Update_Status init, Update_Status firmware, Update_Status project)
{
    const std::pair<QLabel *, Update_Status> rows[] = {{LInit, init}, {LFirm, firmware}, {LProj, project}};
    for (const auto &[label, status] : rows) {
        std::string_view text = Status_Text(status);
        label->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgb(Status_Colour(status)));
        label->setPalette(pal);
    }
    // Painted now, not only when the event loop next runs.
    Panel_Auto->repaint();
}

void TFUpdate::Show_Protection(bool pass)
{
    Label9->setText(pass ? "OK" : "NO");
    // Protection_OK records the last verdict from either mode.
    Protection_OK = pass;
}

void TFUpdate::Set_Progress(int percent)
{
    GPB->setValue(percent);
}

void TFUpdate::Set_Time_Left(std::optional<std::chrono::milliseconds> left)
{
    // No estimate clears the label.
    L_Time_Left->setText(left ? QString::fromStdString(Time_Left_Text(*left)) : QString());
}

void TFUpdate::Sequence_Finished()
{
    // After the trace has written its last line, once the sequence's step is over.
    if (params_.Exit_When_Done)
        QTimer::singleShot(0, this, [this] { seams_.exit_program(sequence_->Exit_Status()); });
}

void TFUpdate::closeEvent(QCloseEvent *event)
{
    // Timers are stopped first so that no step starts after the abort.
    T_Avvio_Auto->stop();
    T_Auto->stop();
    if (sequence_)
        sequence_->Abort();
    if (Fprogress->isVisible())
        Fprogress->close(); // stops a service transfer
    event->accept();
}
