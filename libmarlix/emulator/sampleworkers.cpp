#include "emulator/sampleworkers.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace Marlix::Emulator {
namespace {

// More helpers gain little on a record of some thousand samples and take cores from the program.
constexpr unsigned kMostHelpers = 3;
// A part that is slow, as under a sanitizer, is waited for again and again, never given up.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

void runEachPart(std::size_t parts, const std::function<void(std::size_t)>& part) {
    std::exception_ptr failure;
    for (std::size_t k = 0; k < parts; ++k) {
        try {
            part(k);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

SampleWorkers::SampleWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned helpers = std::min(kMostHelpers, cores > 1 ? cores - 1 : 0);
    for (unsigned i = 0; i < helpers; ++i)
        threads_.emplace_back([this] { serve(); });
}

SampleWorkers::~SampleWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void SampleWorkers::work(std::unique_lock<std::mutex>& lock) {
    const std::function<void(std::size_t)>& job = *job_;
    while (next_ < parts_) {
        const std::size_t part = next_++;
        ++running_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job(part);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_)
            failure_ = failure;
        --running_;
    }
}

void SampleWorkers::serve() {
    uint64_t served = 0;
    std::unique_lock lock(mutex_);
    while (true) {
        while (!stopping_ && (job_ == nullptr || generation_ == served || next_ >= parts_))
            changed_.wait_until(lock, std::chrono::steady_clock::now() + kWaitSlice);
        if (stopping_)
            return;
        served = generation_;
        work(lock);
        if (running_ == 0)
            changed_.notify_all();
    }
}

void SampleWorkers::share(std::size_t parts, const std::function<void(std::size_t part)>& part) {
    if (threads_.empty() || parts < 2)
        return runEachPart(parts, part);
    std::unique_lock lock(mutex_);
    if (job_ != nullptr) {
        lock.unlock();
        return runEachPart(parts, part);
    }
    job_ = &part;
    ++generation_;
    parts_ = parts;
    next_ = 0;
    failure_ = nullptr;
    lock.unlock();
    changed_.notify_all();
    lock.lock();
    work(lock);
    while (running_ > 0)
        changed_.wait_until(lock, std::chrono::steady_clock::now() + kWaitSlice);
    job_ = nullptr;
    parts_ = 0;
    if (const std::exception_ptr failure = std::exchange(failure_, nullptr))
        std::rethrow_exception(failure);
}

}  // namespace Marlix::Emulator
