#include "base/abstractthread.h"

#include <stdexcept>
#include <system_error>

#include "platform/threadpriority.h"

namespace Marlix {

AbstractThread::~AbstractThread() {
    join();
}

void AbstractThread::start() {
    std::unique_lock lock(mutex_);
    if (threadObjectId_ == std::this_thread::get_id())
        return;
    joined_.wait(lock, [this] { return !joining_; });
    if (thread_.running())
        return;
    try {
        thread_ = LibraryThread([this] { threadEntry(); });
        threadObjectId_ = thread_.id();
    } catch (const std::system_error&) {
        throw std::runtime_error("CreateThread() failed (%d)");
    }
}

void AbstractThread::join() {
    std::unique_lock lock(mutex_);
    if (threadObjectId_ == std::this_thread::get_id()) {
        LibraryThread self = std::move(thread_);
        lock.unlock();
        self.end();
        return;
    }
    if (!thread_.running()) {
        // Another caller may be waiting for the thread; return only once it has ended.
        joined_.wait(lock, [this] { return !joining_; });
        return;
    }
    LibraryThread running = std::move(thread_);
    joining_ = true;
    lock.unlock();
    // Not under the mutex: run() may itself call start() or join().
    running.end();
    lock.lock();
    threadObjectId_ = {};
    joining_ = false;
    joined_.notify_all();
}

void AbstractThread::threadEntry() {
    threadId_.store(currentThreadId(), std::memory_order_release);
    run();
}

}  // namespace Marlix
