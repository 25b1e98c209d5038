// The emulator's scheduler: changes run in the order they fall due, also when more arrive while it
// waits for one far ahead.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "emulator/scheduler.h"

namespace Marlix::Emulator {
namespace {

using namespace std::chrono_literals;

struct Ran {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> order;

    void add(int id) {
        {
            std::lock_guard lock(mutex);
            order.push_back(id);
        }
        changed.notify_all();
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return order.size() >= count; });
    }
};

// The later changes move the pending list while the scheduler's thread waits on its first entry.
TEST(Scheduler, ChangesAddedDuringAWaitRunInDueOrder) {
    Ran ran;
    {
        Scheduler scheduler;
        scheduler.after(300ms, [&] { ran.add(0); });
        std::this_thread::sleep_for(20ms);  // the thread now waits for the first change
        constexpr int kLater = 40;
        for (int id = 1; id <= kLater; ++id)
            scheduler.after(std::chrono::milliseconds(20 + 2 * id), [&ran, id] { ran.add(id); });
        ASSERT_TRUE(ran.waitFor(kLater + 1));
    }
    // Where the first lands depends on how fast the others were added; among themselves they keep
    // their order.
    std::vector<int> later;
    for (const int id : ran.order)
        if (id != 0)
            later.push_back(id);
    ASSERT_EQ(later.size(), 40u);
    for (int id = 1; id <= 40; ++id)
        EXPECT_EQ(later[static_cast<std::size_t>(id - 1)], id);
}

// An instrument whose last owner lets it go inside one of its own changes takes its scheduler along
// on the scheduler's thread, which then ends on its own instead of waiting for itself.
TEST(Scheduler, AChangeMayLetItsSchedulerGo) {
    // Shared: the thread may still be telling of its change as the test ends.
    const auto ran = std::make_shared<Ran>();
    auto owner = std::make_shared<std::unique_ptr<Scheduler>>(std::make_unique<Scheduler>());
    std::weak_ptr<std::unique_ptr<Scheduler>> watch = owner;
    (*owner)->after(10s, [ran] { ran->add(2); });
    // Last: from here on the change may have let the scheduler go.
    (*owner)->after(0ms, [owner, ran]() mutable {
        owner->reset();
        owner = nullptr;
        ran->add(1);
    });
    owner = nullptr;
    ASSERT_TRUE(ran->waitFor(1));
    EXPECT_TRUE(watch.expired());
    std::lock_guard lock(ran->mutex);
    EXPECT_EQ(ran->order, (std::vector<int>{1})) << "what had not run was dropped";
}

}  // namespace
}  // namespace Marlix::Emulator
