#include "core/document/blockreserve.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "core/document/blockstore.h"

namespace {

// Two: a list's measurements and its points take blocks in turn.
constexpr std::size_t kReadyBlocks = 2;

// Faults the pages in as a write to each would, leaving what the block holds as it is.
void touchPages(void* block, std::size_t bytes) {
    if (madvise(block, bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL)
        return;
    // A kernel before 5.14 does not know the advice.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto* start = static_cast<volatile unsigned char*>(block);
    for (std::size_t offset = 0; offset < bytes; offset += page)
        start[offset] = start[offset];
}

class TBlockReserve {
  public:
    // nullptr when none is ready; the next is prepared either way.
    void* Take() {
        std::unique_lock lock(mutex_);
        if (closed_)
            return nullptr;
        void* block = readyCount_ > 0 ? ready_[--readyCount_] : nullptr;
        asked_ = true;
        const bool start = !std::exchange(started_, true);
        lock.unlock();
        if (start)
            startWorker();
        else
            wake_.notify_one();
        return block;
    }

    // Stops the thread and frees the blocks still ready; later takes find none.
    void Close() noexcept {
        std::unique_lock lock(mutex_);
        closed_ = true;
        std::thread worker = std::move(worker_);
        const std::array<void*, kReadyBlocks> ready = ready_;
        const std::size_t readyCount = std::exchange(readyCount_, 0);
        lock.unlock();
        wake_.notify_all();
        if (worker.joinable())
            worker.join();
        for (std::size_t i = 0; i < readyCount; ++i)
            FreeStoreBlock(ready[i], kHugeBlockBytes);
    }

  private:
    void startWorker();

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return closed_ || (asked_ && readyCount_ < kReadyBlocks); });
            if (closed_)
                return;
            lock.unlock();
            void* block = nullptr;
            try {
                block = AllocateStoreBlock(kHugeBlockBytes);
                touchPages(block, kHugeBlockBytes);
            } catch (const std::bad_alloc&) {
            }
            lock.lock();
            if (!block) {
                // Tried again only once a store has taken a block of its own.
                asked_ = false;
            } else if (closed_) {
                lock.unlock();
                FreeStoreBlock(block, kHugeBlockBytes);
                return;
            } else {
                ready_[readyCount_++] = block;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::array<void*, kReadyBlocks> ready_{};
    std::size_t readyCount_ = 0;
    bool asked_ = false;
    bool started_ = false;
    bool closed_ = false;
    std::thread worker_;
};

// Never destroyed: a static destroyed after the thread has stopped may still take a block.
TBlockReserve& reserve() {
    static TBlockReserve* const instance = new TBlockReserve;
    return *instance;
}

struct TCloseReserveAtExit {
    TCloseReserveAtExit() = default;
    TCloseReserveAtExit(const TCloseReserveAtExit&) = delete;
    TCloseReserveAtExit& operator=(const TCloseReserveAtExit&) = delete;
    ~TCloseReserveAtExit() { reserve().Close(); }
};

void TBlockReserve::startWorker() {
    // Made before the thread, so destroyed at exit before any static that was there before it.
    static const TCloseReserveAtExit closer;
    std::thread worker;
    try {
        worker = std::thread(&TBlockReserve::run, this);
    } catch (const std::system_error&) {
        // Without the thread every store allocates its own blocks, as it would anyway.
        return;
    }
    const std::lock_guard lock(mutex_);
    // Closed meanwhile: the thread sees it and ends by itself.
    worker_ = std::move(worker);
}

}  // namespace

void* TakeHugeStoreBlock() {
    void* block = reserve().Take();
    return block ? block : AllocateStoreBlock(kHugeBlockBytes);
}
