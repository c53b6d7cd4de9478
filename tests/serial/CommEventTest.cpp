#include "CommInt.h"

#include "SerialFixtures.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{

class CommEvents : public ::testing::Test
{
  protected:
    CommEvents()
    {
        Link_Com(dir.path(), 7, pty.slave_path());
        comm = std::make_unique<TComm>();
        comm->Set_Program_Dir(dir.path());
        comm->Set_DeviceName("COM7");
        comm->Set_FlowControl(TFlowControl::fcNone);
    }

    TempDir dir;
    Pty_Pair pty;
    Job_Queue main_queue; // outlives the component, as a main thread does
    std::unique_ptr<TComm> comm;
};

TEST_F(CommEvents, ReceivedCharactersAreDeliveredOnTheDispatchersThread)
{
    std::atomic<int> last_count{0};
    std::atomic<int> calls{0};
    std::thread::id handler_thread;
    comm->Set_Dispatcher(main_queue.Dispatcher());
    comm->OnRxChar = [&](TCustomComm &sender, int count) {
        EXPECT_EQ(&sender, comm.get());
        handler_thread = std::this_thread::get_id();
        last_count = count;
        ++calls;
    };
    comm->Open();
    pty.Write_Master("hello");
    // The count may grow over several deliveries; it ends at all five bytes.
    EXPECT_TRUE(main_queue.Run_Until([&] { return last_count == 5; }));
    EXPECT_EQ(handler_thread, std::this_thread::get_id());

    // Reading the queue and receiving more gives a new event.
    char buffer[8];
    EXPECT_EQ(comm->Read(buffer, 5), 5);
    const int before = calls;
    pty.Write_Master("ab");
    EXPECT_TRUE(main_queue.Run_Until([&] { return calls > before && last_count == 2; }));
    comm->Close();
}

// A handler that takes everything must hear of the next bytes even when as
// many arrive again as it has just read.
TEST_F(CommEvents, InputOfTheSameSizeAfterTheHandlerReadAllIsDeliveredAgain)
{
    std::string received;
    comm->Set_Dispatcher(main_queue.Dispatcher());
    comm->OnRxChar = [&](TCustomComm &, int count) {
        std::string part(static_cast<size_t>(count), '\0');
        int n = comm->Read(part.data(), count);
        ASSERT_GT(n, 0);
        received.append(part, 0, static_cast<size_t>(n));
        if (received.size() % 5 == 0 && received.size() < 15)
            pty.Write_Master("hello");
    };
    comm->Open();
    pty.Write_Master("hello");
    EXPECT_TRUE(main_queue.Run_Until([&] { return received.size() == 15; })) << "got: " << received;
    EXPECT_EQ(received, "hellohellohello");
    comm->Close();
}

TEST_F(CommEvents, WithoutDispatcherHandlersRunOnTheEventThread)
{
    std::atomic<bool> called{false};
    std::thread::id handler_thread;
    comm->OnRxChar = [&](TCustomComm &, int) {
        handler_thread = std::this_thread::get_id();
        called = true;
    };
    comm->Open();
    pty.Write_Master("x");
    ASSERT_TRUE(Wait_For([&] { return called.load(); }));
    EXPECT_NE(handler_thread, std::this_thread::get_id());
    comm->Close();
}

TEST_F(CommEvents, UnmonitoredEventsAreNotDelivered)
{
    std::atomic<int> calls{0};
    comm->Set_Dispatcher(main_queue.Dispatcher());
    comm->Set_MonitorEvents({TCommEventType::evTxEmpty});
    comm->OnRxChar = [&](TCustomComm &, int) { ++calls; };
    comm->Open();
    pty.Write_Master("data");
    ASSERT_TRUE(Wait_For([&] { return comm->In_Queue_Count() == 4; }));
    main_queue.Run_Until([] { return false; }, 300);
    EXPECT_EQ(calls, 0);
}

TEST_F(CommEvents, CloseReturnsWhileTheMainThreadIsBusyAndTheQueuedDeliveryDoesNothing)
{
    std::atomic<int> calls{0};
    comm->Set_Dispatcher(main_queue.Dispatcher());
    comm->OnRxChar = [&](TCustomComm &, int) { ++calls; };
    comm->Open();
    pty.Write_Master("abc");
    // The event thread has handed over a delivery and waits for it; this
    // "main thread" does not run it.
    ASSERT_TRUE(Wait_For([&] { return main_queue.Size() == 1; }));
    comm->Close();
    EXPECT_FALSE(comm->Is_Open());
    main_queue.Run_All();
    EXPECT_EQ(calls, 0);

    // Reopened, the port delivers again.
    comm->Open();
    pty.Write_Master("d");
    EXPECT_TRUE(main_queue.Run_Until([&] { return calls > 0; }));
}

TEST_F(CommEvents, DeliveryQueuedWhenTheComponentIsDestroyedDoesNothing)
{
    std::atomic<int> calls{0};
    comm->Set_Dispatcher(main_queue.Dispatcher());
    comm->OnRxChar = [&](TCustomComm &, int) { ++calls; };
    comm->Open();
    pty.Write_Master("abc");
    ASSERT_TRUE(Wait_For([&] { return main_queue.Size() == 1; }));
    comm.reset(); // closes the port
    main_queue.Run_All();
    EXPECT_EQ(calls, 0);
}

TEST_F(CommEvents, HandlerMayCloseThePort)
{
    std::atomic<int> calls{0};
    comm->Set_Dispatcher(main_queue.Dispatcher());
    comm->OnRxChar = [&](TCustomComm &sender, int) {
        ++calls;
        sender.Close();
    };
    comm->Open();
    pty.Write_Master("abc");
    EXPECT_TRUE(main_queue.Run_Until([&] { return calls > 0; }));
    EXPECT_FALSE(comm->Is_Open());
    pty.Write_Master("more");
    main_queue.Run_Until([] { return false; }, 200);
    EXPECT_EQ(calls, 1);
}

TEST_F(CommEvents, HandlerOnTheEventThreadMayCloseThePort)
{
    std::atomic<int> calls{0};
    comm->OnRxChar = [&](TCustomComm &sender, int) {
        ++calls;
        sender.Close();
    };
    comm->Open();
    pty.Write_Master("abc");
    ASSERT_TRUE(Wait_For([&] { return calls > 0 && !comm->Is_Open(); }));
    // The same component opens again with a fresh event thread.
    comm->Open();
    pty.Write_Master("d");
    EXPECT_TRUE(Wait_For([&] { return calls > 1; }));
}

// The form the updater's window uses: jobs posted to the Qt event loop.
TEST_F(CommEvents, QtQueuedDispatcher)
{
    std::atomic<int> last_count{0};
    comm->Set_Dispatcher([](std::function<void()> job) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
    });
    comm->OnRxChar = [&](TCustomComm &, int count) { last_count = count; };
    comm->Open();
    pty.Write_Master("qt!");
    EXPECT_TRUE(Wait_For([&] {
        QCoreApplication::processEvents();
        return last_count == 3;
    }));
    comm->Close();
    QCoreApplication::processEvents(); // a job still queued finds the port closed
}

} // namespace
