#include "base/librarythread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace Marlix {

namespace {

struct HandedOver {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

struct Threads {
    std::mutex mutex;
    std::condition_variable ownedEnded;
    std::size_t owned = 0;
    std::vector<HandedOver> handedOver;
};

// Never destroyed: threads may still hand themselves over while the library's statics go.
Threads& threads() {
    alignas(Threads) static unsigned char storage[sizeof(Threads)];
    static Threads* const instance = new (storage) Threads;
    return *instance;
}

void joinAll(std::vector<HandedOver>& entries) {
    for (HandedOver& entry : entries)
        entry.thread.join();
}

// At exit, or when the library is unloaded, the threads handed over have ended or are about to.
struct JoinHandedOverAtExit {
    JoinHandedOverAtExit() noexcept {}
    ~JoinHandedOverAtExit() { joinLibraryThreads(std::chrono::steady_clock::duration::zero()); }
};

// Built first, so destroyed last: the other statics have ended their threads by then.
__attribute__((init_priority(101))) JoinHandedOverAtExit joinHandedOverAtExit;

}  // namespace

LibraryThread::LibraryThread(std::function<void()> body) : finished_(std::make_shared<std::atomic<bool>>(false)) {
    Threads& all = threads();
    {
        std::lock_guard lock(all.mutex);
        ++all.owned;
    }
    try {
        thread_ = std::thread([body = std::move(body), finished = finished_]() mutable {
            body();
            // What the body holds goes before the thread counts as finished.
            body = nullptr;
            finished->store(true, std::memory_order_release);
        });
    } catch (...) {
        std::lock_guard lock(all.mutex);
        --all.owned;
        all.ownedEnded.notify_all();
        throw;
    }
}

LibraryThread& LibraryThread::operator=(LibraryThread&& other) noexcept {
    if (this != &other) {
        end();
        thread_ = std::move(other.thread_);
        finished_ = std::move(other.finished_);
    }
    return *this;
}

void LibraryThread::end() noexcept {
    if (!thread_.joinable())
        return;
    Threads& all = threads();
    if (!isCurrent()) {
        thread_.join();
        finished_.reset();
        std::lock_guard lock(all.mutex);
        --all.owned;
        all.ownedEnded.notify_all();
        return;
    }
    // Those handed over earlier that have finished are joined now, so the list stays short.
    std::vector<HandedOver> done;
    {
        std::lock_guard lock(all.mutex);
        auto& list = all.handedOver;
        for (auto it = list.begin(); it != list.end();) {
            if (it->finished->load(std::memory_order_acquire)) {
                done.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        list.push_back({std::move(thread_), std::move(finished_)});
        --all.owned;
        all.ownedEnded.notify_all();
    }
    joinAll(done);
}

std::size_t joinLibraryThreads(std::chrono::steady_clock::duration timeout) {
    Threads& all = threads();
    std::vector<HandedOver> handedOver;
    std::size_t stillOwned = 0;
    {
        std::unique_lock lock(all.mutex);
        all.ownedEnded.wait_until(lock, std::chrono::steady_clock::now() + timeout, [&] { return all.owned == 0; });
        stillOwned = all.owned;
        handedOver.swap(all.handedOver);
        // A handed-over thread cannot join itself; it stays listed.
        const auto self = std::find_if(handedOver.begin(), handedOver.end(),
                                       [](const HandedOver& entry) { return entry.thread.get_id() == std::this_thread::get_id(); });
        if (self != handedOver.end()) {
            all.handedOver.push_back(std::move(*self));
            handedOver.erase(self);
        }
    }
    joinAll(handedOver);
    return stillOwned;
}

}  // namespace Marlix
