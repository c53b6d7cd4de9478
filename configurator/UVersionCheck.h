#pragma once
// Runs version checks off the window's thread, one at a time, and hands each
// answer back to the thread that owns the checker through a queued call.
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// One check: true when a newer version is published. It runs on a thread of
// its own and should give up soon after abandon becomes true (Check_Version
// does so through Version_Query_Settings::abandon).
using Version_Check_Function = std::function<bool(const std::atomic<bool> &abandon)>;

// The real check against the web server, giving up when abandoned.
bool Check_Version_Abandonable(const std::atomic<bool> &abandon);

class TVersion_Checker : public QObject
{
    Q_OBJECT

  public:
    // How long the destructor waits for checks still under way after telling
    // them to give up; a check that takes longer is left to end on its own.
    static constexpr std::chrono::milliseconds Close_Wait_Ms{2000};

    explicit TVersion_Checker(QObject *parent = nullptr);
    // Abandons every check under way and waits for them at most Close_Wait_Ms.
    ~TVersion_Checker() override;

    // Starts check on a thread of its own; Checked follows on this object's
    // thread. Returns false, starting nothing, while a check is under way.
    // A check that throws, or a thread that cannot be started, answers false.
    bool Start(Version_Check_Function check);
    bool Busy() const { return current_ != nullptr; }
    // Tells the check under way to give up and drops its answer; Busy is
    // false at once.
    void Abandon();

  signals:
    void Checked(bool newer);

  private:
    struct Run;
    void Deliver(const std::shared_ptr<Run> &run, bool newer);

    std::shared_ptr<Run> current_;
    // Every run whose thread may still be working, the current one included.
    std::vector<std::shared_ptr<Run>> runs_;
};
