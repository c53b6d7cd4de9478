// Version checks off the window's thread: one at a time, the answer back on
// the checker's thread, abandoned checks dropped, no wait past the bound.
#include "UVersionCheck.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace
{

using namespace std::chrono_literals;

// A check that waits until the test releases it (or, when it heeds abandon,
// until it is abandoned), and records what it saw.
struct Held_Check {
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    std::atomic<bool> saw_abandon{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> on_caller_thread{false};
    bool heeds_abandon = true;
    bool answer = true;
    std::thread::id caller = std::this_thread::get_id();

    Version_Check_Function Function()
    {
        return [this](const std::atomic<bool> &abandon) {
            ++started;
            on_caller_thread = std::this_thread::get_id() == caller;
            while (!release && !(heeds_abandon && abandon))
                std::this_thread::sleep_for(2ms);
            saw_abandon = abandon.load();
            finished = true;
            return answer;
        };
    }
    bool Wait_Finished()
    {
        return QTest::qWaitFor([this] { return finished.load(); }, 30000);
    }
};

TEST(VersionChecker, AnswersOnItsOwnThreadAndRunsOneCheckAtATime)
{
    TVersion_Checker checker;
    QSignalSpy answers(&checker, &TVersion_Checker::Checked);
    Held_Check held;

    ASSERT_TRUE(checker.Start(held.Function()));
    EXPECT_TRUE(checker.Busy());
    EXPECT_FALSE(checker.Start(held.Function())) << "a second check while one is under way";
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started == 1; }, 30000));
    EXPECT_FALSE(held.on_caller_thread);

    held.release = true;
    ASSERT_TRUE(answers.wait(30000));
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers[0][0].toBool());
    EXPECT_FALSE(checker.Busy());
    EXPECT_EQ(held.started, 1);

    // Failures answer false: a check that throws, and no check at all.
    ASSERT_TRUE(checker.Start([](const std::atomic<bool> &) -> bool { throw std::runtime_error("down"); }));
    ASSERT_TRUE(answers.wait(30000));
    EXPECT_FALSE(answers[1][0].toBool());
    ASSERT_TRUE(checker.Start(Version_Check_Function()));
    ASSERT_TRUE(answers.wait(30000));
    EXPECT_FALSE(answers[2][0].toBool());
}

TEST(VersionChecker, AnAbandonedCheckIsToldAndItsAnswerDropped)
{
    TVersion_Checker checker;
    QSignalSpy answers(&checker, &TVersion_Checker::Checked);
    Held_Check held;
    held.heeds_abandon = false;
    ASSERT_TRUE(checker.Start(held.Function()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started == 1; }, 30000));

    checker.Abandon();
    EXPECT_FALSE(checker.Busy());
    held.release = true;
    ASSERT_TRUE(held.Wait_Finished());
    EXPECT_TRUE(held.saw_abandon);
    QTest::qWait(20);
    EXPECT_EQ(answers.count(), 0);

    // The next check runs and answers as usual.
    Held_Check next;
    next.release = true;
    next.answer = false;
    ASSERT_TRUE(checker.Start(next.Function()));
    ASSERT_TRUE(answers.wait(30000));
    EXPECT_FALSE(answers[0][0].toBool());
}

TEST(VersionChecker, DestroyingTheCheckerAbandonsTheCheckAndWaitsForIt)
{
    Held_Check held;
    auto checker = std::make_unique<TVersion_Checker>();
    ASSERT_TRUE(checker->Start(held.Function()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started == 1; }, 30000));
    checker.reset();
    EXPECT_TRUE(held.saw_abandon);
    EXPECT_TRUE(held.finished) << "a check that gives up is waited for";
}

TEST(VersionChecker, ACheckThatWillNotEndDoesNotHoldTheCheckersDestruction)
{
    Held_Check held;
    held.heeds_abandon = false;
    auto checker = std::make_unique<TVersion_Checker>();
    ASSERT_TRUE(checker->Start(held.Function()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started == 1; }, 30000));
    checker.reset(); // returns after the bound, the check still running
    EXPECT_FALSE(held.finished);

    // Its answer later finds no checker and goes nowhere.
    held.release = true;
    ASSERT_TRUE(held.Wait_Finished());
    EXPECT_TRUE(held.saw_abandon);
    QTest::qWait(20);
}

} // namespace
