/*
 * Checks that taking from the queue empties it, and that a take with a timeout returns early when
 * another thread posts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "core/base/queuereceiver.h"

using namespace std::chrono_literals;

TEST(QueueReceiverWait, ReturnsWhatIsPostedMeanwhileOrNothingAfterTheTimeout) {
    QueueReceiver queue;
    EXPECT_TRUE(queue.take(1ms).empty());

    queue.post(1, 2, 3);
    EXPECT_EQ(queue.take(0ms), (std::vector<BusMessage>{{1, 2, 3}}));

    // Watchdog-sized timeout: a post from another thread ends the wait.
    std::thread poster([&] { queue.post(4, 5, 6); });
    std::vector<BusMessage> taken = queue.take(60s);
    // Joined before the checks, since destroying a joinable thread ends the program.
    poster.join();
    EXPECT_EQ(taken, (std::vector<BusMessage>{{4, 5, 6}}));
    EXPECT_TRUE(queue.take().empty());
}
