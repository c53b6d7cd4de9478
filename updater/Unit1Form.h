#pragma once
// FUpdate, the updater's main window: the automatic panel (status rows and
// progress bar of the automatic sequence) or the service panel (single memory
// operations by hand), chosen by the command line when the window is created.
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AutoSequence.h"
#include "LinkControl.h"
#include "ProtectionCheck.h"
#include "StatusTrace.h"
#include "UpdateCommandLine.h"
#include "UpdateStatus.h"

class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TFprogress;

// What the program supplies and tests replace: the link, the modal dialogs
// and the trace. Every member left empty takes the program's own behaviour.
struct Update_Form_Seams {
    // Creates and starts a link on a port name (Init); nullptr when no link can be made.
    std::function<std::unique_ptr<Link_Control>(const std::string &port_name)> make_link;
    // Runs SaveDialog1 or OpenDialog1; the chosen path, empty when cancelled.
    std::function<QString(QFileDialog &dialog)> run_dialog;
    // Modal warning box ("Protection").
    std::function<void(const QString &text)> warning_box;
    // Modal error box of a refused command line.
    std::function<void(const QString &text)> error_box;
    // Where the status trace beside the window writes its lines (default:
    // standard output, flushed) and why something failed (default: standard error).
    Status_Trace::Sink trace;
    Status_Trace::Sink diagnostic;
    std::chrono::milliseconds stall_bound = Auto_Sequence::Default_Stall_Bound;
    // Ends the program with an unattended run's status (--exit); default:
    // leaves the event loop with it.
    std::function<void(int status)> exit_program;
};

class TFUpdate : public QWidget, private Sequence_Listener
{
    Q_OBJECT
  public:
    static constexpr int Auto_Width = 402, Auto_Height = 162;
    static constexpr int Service_Width = 442, Service_Height = 237;
    static constexpr int Start_Delay_ms = 300;  // T_Avvio_Auto
    static constexpr int Status_Line_ms = 1000; // Timer1

    // program_dir: folder of the program file; args: the command line without
    // the program name. Runs FormCreate: in automatic mode the sequence starts
    // 300 ms after the event loop runs; with a refused command line the error
    // box is shown here and Refused() is true.
    TFUpdate(const QString &program_dir, const std::vector<std::string> &args, Update_Form_Seams seams = {});
    ~TFUpdate() override;

    Update_Mode Mode() const { return mode_; }
    bool Refused() const { return mode_ == Update_Mode::Refused; }
    const Update_Params &Params() const { return params_; }
    // The newest link, or nullptr before Init.
    Link_Control *Link() const { return links_.empty() ? nullptr : links_.back().get(); }
    // True while the automatic sequence has not ended.
    bool Sequence_Running() const { return sequence_ && !sequence_->Ended(); }

    QString Exe_Dir;
    bool Protection_OK = false;

    // Automatic panel.
    QFrame *Panel_Auto;
    QLabel *LInit, *LFirm, *LProj;
    QProgressBar *GPB;
    QLabel *L_Version;
    QLabel *L_Time_Left; // "1:12 left" above the bar's right end while a transfer runs

    // Service panel.
    QFrame *Panel_Button;
    QLabel *Label5, *Label1, *Label2, *Label3, *Label9;
    QComboBox *CB_ComPort;
    QPushButton *Button2, *Button12;
    QPushButton *Button5, *Button6, *Button1;
    QPushButton *Button3, *Button8, *Button9;
    QPushButton *Button7, *Button10, *Button11;

    QFileDialog *SaveDialog1;
    QFileDialog *OpenDialog1;
    QTimer *T_Avvio_Auto; // starts the sequence once
    QTimer *T_Auto;       // drives the sequence through its pauses and waits
    QTimer *Timer1;       // status line
    TFprogress *Fprogress;

    // Handlers.
    void Button2Click();  // Init
    void Button12Click(); // protection check
    void Button5Click();  // read program memory
    void Button6Click();  // write program memory
    void Button1Click();  // erase external memory
    void Button3Click();  // read ext mem PG
    void Button8Click();  // read ext mem Var
    void Button7Click();  // write ext mem PG
    void Button10Click(); // write ext mem Var
    void Timer1Timer();
    void T_Avvio_AutoTimer();
    void T_AutoTimer();
    void Auto_Update();
    void Show_Status(Update_Status init, Update_Status firmware, Update_Status project) override;

  protected:
    // Closing the window ends a running sequence and stops its transfer.
    void closeEvent(QCloseEvent *event) override;

  private:
    void FormCreate(const std::vector<std::string> &args);
    void Build_Auto_Panel();
    void Build_Service_Panel();
    Link_Control *Create_Link(const std::string &port_name);
    // Protection read now, the verdict once it has ended; then next(pass).
    void Check_Protection(std::function<void(Link_Control &link, bool pass)> next);
    void Judge_Protection(Link_Control *link, std::shared_ptr<Protection_Check> check,
                          std::function<void(Link_Control &link, bool pass)> next);
    // The gate: the check, then action on pass or the "Protection" box.
    void Gated(std::function<void(Link_Control &link)> action);
    void Read_To_File(std::function<int(Link_Control &link, const std::string &file)> request);
    void Write_From_File(std::function<int(Link_Control &link, const std::string &file)> request);

    // Sequence_Listener
    void Show_Protection(bool pass) override;
    void Set_Progress(int percent) override;
    void Set_Time_Left(std::optional<std::chrono::milliseconds> left) override;
    void Sequence_Finished() override;

    Update_Form_Seams seams_;
    Update_Params params_;
    Update_Mode mode_ = Update_Mode::Service;
    std::vector<std::unique_ptr<Link_Control>> links_; // every link made lives until the window goes
    std::unique_ptr<Status_Trace> trace_;              // beside the window, listening to the sequence
    std::unique_ptr<Auto_Sequence> sequence_;
    bool check_pending_ = false; // a protection check waits for its verdict
};
