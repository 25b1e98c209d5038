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
// The asker looks this long for the workers' parts to end before it sleeps: they mostly end
// with its own, and waking it would cost as much as a part.
constexpr auto kAskerSpin = std::chrono::microseconds(500);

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

// Lets the core's other thread run while this one looks at a flag.
void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Looks at done until it holds, true, or the time is up, false.
template <class Done>
bool lookUntil(std::chrono::steady_clock::time_point until, Done done) {
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        relax();
    }
    return true;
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

bool SampleWorkers::jobOpen(uint64_t served) const {
    return job_ != nullptr && generation_ != served && next_ < parts_;
}

void SampleWorkers::serve() {
    uint64_t served = 0;
    std::unique_lock lock(mutex_);
    while (true) {
        while (!stopping_ && !jobOpen(served)) {
            // A job whose parts are all taken is not waited for.
            served = generation_;
            const Clock::time_point until = awakeUntil_;
            if (Clock::now() < until) {
                lock.unlock();
                lookUntil(until, [&] { return generation_.load(std::memory_order_acquire) != served || stopping_; });
                lock.lock();
                continue;
            }
            ++sleeping_;
            changed_.wait_until(lock, Clock::now() + kWaitSlice);
            --sleeping_;
        }
        if (stopping_)
            return;
        served = generation_;
        work(lock);
        if (running_ == 0 && askerSleeping_)
            changed_.notify_all();
    }
}

void SampleWorkers::expect(std::chrono::microseconds within) {
    if (threads_.empty())
        return;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        awakeUntil_ = std::max(awakeUntil_, Clock::now() + within);
        wake = sleeping_ > 0;
    }
    if (wake)
        changed_.notify_all();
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
    parts_ = parts;
    next_ = 0;
    failure_ = nullptr;
    ++generation_;
    // The workers that look for a job take it; only those asleep need waking.
    awakeUntil_ = {};
    const bool wake = sleeping_ > 0;
    lock.unlock();
    if (wake)
        changed_.notify_all();
    lock.lock();
    work(lock);
    if (running_ > 0) {
        lock.unlock();
        lookUntil(Clock::now() + kAskerSpin, [this] { return running_.load(std::memory_order_acquire) == 0; });
        lock.lock();
    }
    askerSleeping_ = true;
    while (running_ > 0)
        changed_.wait_until(lock, Clock::now() + kWaitSlice);
    askerSleeping_ = false;
    job_ = nullptr;
    parts_ = 0;
    if (const std::exception_ptr failure = std::exchange(failure_, nullptr))
        std::rethrow_exception(failure);
}

}  // namespace Marlix::Emulator
