/*
 * Implements the main window fixture and the modal-dialog helper. The constructor swaps in
 * recorders that append messages, URLs and started programs to the fixture's lists, resets the
 * application state, and saves VELUNOR_SERVER before pointing it at a closed port; the destructor
 * puts that back and resets again. On_Modal polls every 10 ms from a timer that keeps firing
 * inside a dialog's own event loop. It acts once on the first visible modal dialog and rejects
 * that dialog if it stays open past the limit.
 */
#include "MainWinFixture.h"

#include "ULanguage.h"
#include "UVelunorFirmWareForm.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>

MainWin_Test::MainWin_Test()
    : message_recorder_([this](QWidget *, const QString &text) { messages << text; }),
      url_recorder_([this](const QUrl &url) { opened_urls.push_back(url); }),
      starter_recorder_([this](const std::string &program, const std::string &, int) {
          started_programs.push_back(program);
      })
{
    Reset_App_State();
    // The earlier value is kept so the destructor can restore it, or remove the variable when
    // there was none.
    if (const char *old = std::getenv("VELUNOR_SERVER")) {
        had_server_ = true;
        old_server_ = old;
    }
    // Port 1 on loopback: nothing listens, so a version check fails at once.
    setenv("VELUNOR_SERVER", "127.0.0.1:1", 1);
}

MainWin_Test::~MainWin_Test()
{
    if (had_server_)
        setenv("VELUNOR_SERVER", old_server_.c_str(), 1);
    else
        unsetenv("VELUNOR_SERVER");
    Reset_App_State();
}

std::unique_ptr<TFVelunorFirmWare> MainWin_Test::Start_Window()
{
    auto w = std::make_unique<TFVelunorFirmWare>(dir.path());
    // No test may reach a web server through the timer.
    w->Version_Check = [] { return false; };
    return w;
}

void MainWin_Test::Run_Update_Dialog(TFVelunorFirmWare &w, const char *dialog_class,
                                     const std::function<void(QDialog *)> &action)
{
    On_Modal modal([&](QDialog *d) {
        action(d);
        // Closed after the action, so a dialog the action leaves open still shuts; forced_close()
        // staying false shows the limit was not needed.
        d->close();
    });
    w.Btn_CreateBin->click();
    ASSERT_EQ(modal.dialog_class(), dialog_class);
    EXPECT_FALSE(modal.forced_close());
}

void MainWin_Test::Make_Conf_Folder(const std::string &name) const
{
    std::filesystem::create_directories(Projects() + "/" + name);
}

On_Modal::On_Modal(std::function<void(QDialog *)> action, std::chrono::milliseconds limit)
    : action_(std::move(action)), limit_(limit)
{
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!ran_) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            // A modal widget that is not a QDialog, or a dialog not yet shown, is skipped until a
            // later tick.
            if (!dialog || !dialog->isVisible())
                return;
            ran_ = true;
            dialog_ = dialog;
            class_ = QString::fromLatin1(dialog->metaObject()->className());
            ran_at_ = std::chrono::steady_clock::now();
            action_(dialog);
            return;
        }
        if (dialog_ && dialog_->isVisible() && std::chrono::steady_clock::now() - ran_at_ > limit_) {
            forced_ = true;
            dialog_->reject();
        }
        // Polling ends once the dialog is hidden, so the timer does no further work after the
        // dialog closed.
        if (!dialog_ || !dialog_->isVisible())
            poll_.stop();
    });
    poll_.start();
}

On_Modal::~On_Modal()
{
    poll_.stop();
}

bool Wait_For_Answer(const TVersion_Checker *checker)
{
    // qWaitFor keeps processing events while it waits, so the checker's answer can be handled on
    // this thread; it gives up after 30000 ms.
    return QTest::qWaitFor([checker] { return !checker->Busy(); }, 30000);
}
