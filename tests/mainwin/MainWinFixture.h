#pragma once
// Shared fixture of the main window tests: a fresh program folder, the
// application state reset, and recorders in place of message boxes, the web
// opener and the program starter, so nothing blocks, opens a browser or
// starts a program. The version check points at a refused loopback port.
#include "TempDir.h"
#include "UMessageForm.h"
#include "UStartProgram.h"
#include "UVersionCheck.h"
#include "UWebLinkForm.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFVelunorFirmWare;

class MainWin_Test : public ::testing::Test
{
  protected:
    MainWin_Test();
    ~MainWin_Test() override;

    // A main window (with its dialogs) started on the fixture's folder.
    std::unique_ptr<TFVelunorFirmWare> Start_Window();

    std::string Projects() const { return dir.file("PROJECTS"); }
    // Presses Update Device on w and runs action on the dialog it opens,
    // which must be of dialog_class; the dialog is then closed by its close box.
    void Run_Update_Dialog(TFVelunorFirmWare &w, const char *dialog_class,
                           const std::function<void(QDialog *)> &action);
    // Creates PROJECTS/name (and PROJECTS when missing).
    void Make_Conf_Folder(const std::string &name) const;

    TempDir dir;
    QStringList messages;
    std::vector<QUrl> opened_urls;
    std::vector<std::string> started_programs;

  private:
    Scoped_Message_Shower message_recorder_;
    Scoped_Url_Opener url_recorder_;
    Scoped_Program_Starter starter_recorder_;
    std::string old_server_;
    bool had_server_ = false;
};

// Runs action once on the next modal dialog that appears, from inside the
// dialog's own event loop; the action must close it. Should the dialog still
// be open limit after the action ran, it is rejected so a test cannot hang;
// forced_close() then reports it.
class On_Modal
{
  public:
    explicit On_Modal(std::function<void(QDialog *)> action,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
    ~On_Modal();
    On_Modal(const On_Modal &) = delete;
    On_Modal &operator=(const On_Modal &) = delete;

    bool ran() const { return ran_; }
    bool forced_close() const { return forced_; }
    // Class name of the dialog the action ran on.
    const QString &dialog_class() const { return class_; }

  private:
    std::function<void(QDialog *)> action_;
    QTimer poll_;
    QDialog *dialog_ = nullptr;
    std::chrono::steady_clock::time_point ran_at_;
    std::chrono::milliseconds limit_;
    bool ran_ = false;
    bool forced_ = false;
    QString class_;
};

// Runs the event loop until checker has no check under way (its answer has
// been handled), at most 30 s; true when it got there.
bool Wait_For_Answer(const TVersion_Checker *checker);
