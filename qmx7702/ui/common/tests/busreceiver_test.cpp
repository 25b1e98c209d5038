/*
 * Checks that messages broadcast from a worker thread reach receivers tied to widgets, on the user
 * interface thread and in registration order. The fixture's receivers append to one shared list,
 * which the tests read after running the event loop until the expected number has arrived.
 */
#include "ui/common/busreceiver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>
#include <memory>
#include <thread>
#include <vector>

#include "core/base/topics.h"

namespace {

struct Received {
    int Receiver;
    TBusMessage Message;
    QThread* Thread;
};

// Runs the event loop until the count is reached or a generous deadline passes.
void processEventsUntil(const std::vector<Received>& received, std::size_t count) {
    // Ten seconds at most, so a lost message shows as a wrong count and not as a hang.
    QDeadlineTimer deadline(10000);
    while (received.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

class BusToWidgets : public testing::Test {
  protected:
    // The id marks which receiver got a message; the thread is taken inside the handler, where
    // delivery happens.
    TBusReceiver* receiverOn(QWidget& widget, int id) {
        return new TBusReceiver(
            [this, id](const TBusMessage& m) {
                received_.push_back({id, m, QThread::currentThread()});
            },
            &widget);
    }
    QWidget first_, second_;
    std::vector<Received> received_;
};

TEST_F(BusToWidgets, WorkerBroadcastReachesWidgetsInRegistrationOrderOnTheUserInterfaceThread) {
    // Registered second-first, so that the order seen is the registration order, not creation order.
    TBusReceiver* a = receiverOn(second_, 2);
    TBusReceiver* b = receiverOn(first_, 1);
    a->Register();
    b->Register();
    std::thread worker([] {
        BroadcastMessage(WM_THREAD_STATE, 0x0102, 0x0304);
        BroadcastMessage(WM_RUN_DONE, 5, 0xFF07);
    });
    worker.join();
    EXPECT_TRUE(received_.empty()) << "handlers must run only from the event loop";
    processEventsUntil(received_, 4);

    ASSERT_EQ(received_.size(), 4u);
    // Two messages to two receivers: the first message goes to both before the second goes to
    // either.
    const int expectedOrder[] = {2, 1, 2, 1};
    for (std::size_t i = 0; i < received_.size(); ++i) {
        EXPECT_EQ(received_[i].Receiver, expectedOrder[i]);
        EXPECT_EQ(received_[i].Thread, QCoreApplication::instance()->thread());
    }
    EXPECT_EQ(received_[0].Message.Topic, WM_THREAD_STATE);
    // The low byte of 0x0102 is 0x02. Entry 2 below is the second message, whose 0xFF07 gives
    // 0x07.
    EXPECT_EQ(received_[0].Message.LowWParam(), 0x02);
    EXPECT_EQ(received_[0].Message.WParam, 0x0102u);
    EXPECT_EQ(received_[2].Message.LowLParam(), 0x07);
}

TEST_F(BusToWidgets, ADestroyedWidgetGetsNoMoreBroadcasts) {
    auto doomed = std::make_unique<QWidget>();
    receiverOn(*doomed, 1)->Register();
    TBusReceiver* survivor = receiverOn(first_, 2);
    survivor->Register();
    BroadcastMessage(WM_SYSTEM_STATE, 1, 0);  // pending for both
    // The widget goes while its first message is still waiting, so both that one and the later
    // broadcast must skip it.
    doomed.reset();
    std::thread([] { BroadcastMessage(WM_SYSTEM_STATE, 2, 0); }).join();
    processEventsUntil(received_, 2);
    // One more pass, so that a surplus delivery would show in the count.
    QCoreApplication::processEvents();
    ASSERT_EQ(received_.size(), 2u);
    EXPECT_EQ(received_[0].Receiver, 2);
    EXPECT_EQ(received_[1].Receiver, 2);
    EXPECT_EQ(received_[1].Message.WParam, 2u);
}

TEST_F(BusToWidgets, RegisteringTwiceStillDeliversOnce) {
    TBusReceiver* receiver = receiverOn(first_, 1);
    receiver->Register();
    receiver->Register();
    // One direct post and one broadcast make two deliveries; a doubled registration would make
    // three.
    PostToWindow(receiver, WM_PAGE_CHANGED, 0, 0);
    BroadcastMessage(WM_PAGE_CHANGED, 1, 0);
    processEventsUntil(received_, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(received_.size(), 2u);
}

}  // namespace
