#include "UVersionCheck.h"

#include "Deadline.h"
#include "USoftOptions.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// Shared by the checker and the thread of one check, so that either may go
// first. owner is cleared under lock before the checker goes away, and the
// answer is posted under the same lock, so it is never posted to a freed
// object; a posted answer still queued is discarded with its receiver.
struct TVersion_Checker::Run {
    std::mutex lock;
    std::condition_variable ended_signal;
    bool ended = false;
    TVersion_Checker *owner = nullptr;
    std::atomic<bool> abandon{false};
};

bool Check_Version_Abandonable(const std::atomic<bool> &abandon)
{
    Version_Query_Settings settings;
    settings.abandon = &abandon;
    return Check_Version(settings);
}

TVersion_Checker::TVersion_Checker(QObject *parent) : QObject(parent) {}

TVersion_Checker::~TVersion_Checker()
{
    Deadline deadline(Close_Wait_Ms);
    for (const std::shared_ptr<Run> &run : runs_) {
        std::unique_lock lock(run->lock);
        run->owner = nullptr;
        run->abandon = true;
        run->ended_signal.wait_for(lock, std::chrono::milliseconds(deadline.remaining_ms()),
                                   [&] { return run->ended; });
    }
}

bool TVersion_Checker::Start(Version_Check_Function check)
{
    if (current_)
        return false;
    std::erase_if(runs_, [](const std::shared_ptr<Run> &run) {
        std::lock_guard lock(run->lock);
        return run->ended;
    });
    auto run = std::make_shared<Run>();
    run->owner = this;
    current_ = run;
    runs_.push_back(run);
    try {
        std::thread([run, check = std::move(check)] {
            bool newer = false;
            try {
                newer = check && check(run->abandon);
            } catch (...) {
                newer = false; // a failed check is no newer version
            }
            std::lock_guard lock(run->lock);
            if (TVersion_Checker *owner = run->owner)
                QMetaObject::invokeMethod(
                    owner, [owner, run, newer] { owner->Deliver(run, newer); }, Qt::QueuedConnection);
            run->ended = true;
            run->ended_signal.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        run->ended = true;
        QMetaObject::invokeMethod(
            this, [this, run] { Deliver(run, false); }, Qt::QueuedConnection);
    }
    return true;
}

void TVersion_Checker::Abandon()
{
    if (!current_)
        return;
    {
        std::lock_guard lock(current_->lock);
        current_->owner = nullptr;
        current_->abandon = true;
    }
    current_.reset();
}

void TVersion_Checker::Deliver(const std::shared_ptr<Run> &run, bool newer)
{
    // An answer posted just before its run was abandoned belongs to no one.
    if (run != current_)
        return;
    current_.reset();
    emit Checked(newer);
}
