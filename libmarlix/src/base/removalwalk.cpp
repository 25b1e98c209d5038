#include "base/removalwalk.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/neverdestroyed.h"

namespace Marlix {
namespace {

struct PutOff {
    std::atomic<std::size_t> walksLeft;
    std::function<void()> work;
};

struct Walk {
    std::thread::id thread;
    std::vector<std::shared_ptr<PutOff>> waiting;
};

// The outermost walks under way, one per walking thread. Never destroyed: a walk may run while
// the process exits. It holds memory only while walks are under way.
struct Walks {
    std::mutex mutex;
    std::vector<Walk> running;
};

Walks& walks() {
    static NeverDestroyed<Walks> all;
    return all.get();
}

// Trivially destructible: a thread-local with a destructor would keep the library loaded while
// any thread that ever walked lives on.
thread_local int walkDepth = 0;

}  // namespace

RemovalWalkScope::RemovalWalkScope() {
    if (walkDepth == 0) {
        Walks& all = walks();
        std::lock_guard lock(all.mutex);
        all.running.push_back(Walk{std::this_thread::get_id(), {}});
    }
    ++walkDepth;
}

RemovalWalkScope::~RemovalWalkScope() {
    if (--walkDepth != 0)
        return;
    std::vector<std::shared_ptr<PutOff>> waiting;
    {
        Walks& all = walks();
        std::lock_guard lock(all.mutex);
        const auto own = std::find_if(all.running.begin(), all.running.end(), [](const Walk& walk) {
            return walk.thread == std::this_thread::get_id();
        });
        waiting = std::move(own->waiting);
        all.running.erase(own);
        // No walk, no allocation: an unloaded library would leave it behind.
        if (all.running.empty())
            std::vector<Walk>().swap(all.running);
    }
    // This thread walks no more: work that starts a walk of its own starts an outermost one.
    for (const std::shared_ptr<PutOff>& putOff : waiting) {
        if (putOff->walksLeft.fetch_sub(1) == 1)
            putOff->work();
    }
}

void afterRemovalWalks(std::function<void()> work) {
    {
        Walks& all = walks();
        std::lock_guard lock(all.mutex);
        if (!all.running.empty()) {
            auto putOff = std::make_shared<PutOff>();
            putOff->walksLeft.store(all.running.size());
            putOff->work = std::move(work);
            for (Walk& walk : all.running)
                walk.waiting.push_back(putOff);
            return;
        }
    }
    work();
}

}  // namespace Marlix
