// The oscilloscope's asynchronous fetch: one worker thread at a time fetches the last measurement
// into the caller's buffers and raises EVENT_SCP_GET_DATA_ASYNC_COMPLETED.
#include <algorithm>

#include "base/neverdestroyed.h"
#include "core/busyfetches.h"
#include "core/oscilloscope.h"

namespace Marlix {

namespace {

// The oscilloscopes whose fetch is busy, so that the library's shut-down can cancel them all. While
// listed, each is held alive by the call that starts its fetch and then by its worker. Never destroyed: a worker may still end while
// the process exits.
struct BusyFetches {
    std::mutex mutex;
    std::vector<Oscilloscope*> scopes;
};

BusyFetches& busyFetches() {
    static NeverDestroyed<BusyFetches> fetches;
    return fetches.get();
}

void listBusy(Oscilloscope* scope) {
    BusyFetches& fetches = busyFetches();
    std::lock_guard lock(fetches.mutex);
    fetches.scopes.push_back(scope);
}

void unlistBusy(Oscilloscope* scope) {
    BusyFetches& fetches = busyFetches();
    std::lock_guard lock(fetches.mutex);
    std::erase(fetches.scopes, scope);
    if (fetches.scopes.empty())
        std::vector<Oscilloscope*>().swap(fetches.scopes);  // an unloaded library keeps no buffer
}

std::vector<float*> floatPointers(const std::vector<void*>& buffers) {
    std::vector<float*> result;
    for (void* buffer : buffers) {
        result.push_back(static_cast<float*>(buffer));
    }
    return result;
}

}  // namespace

bool Oscilloscope::startGetDataAsync(bool raw, void* const* buffers, std::uint16_t bufferCount,
                                     std::uint64_t start, std::uint64_t length) {
    LibraryThread previous;
    {
        std::lock_guard lock(async_.mutex);
        if (async_.busy) {
            return false;
        }
        async_.completed = false;
        async_.cancelled = false;
        async_.raw = raw;
        async_.buffers.assign(buffers, buffers == nullptr ? buffers : buffers + bufferCount);
        async_.start = start;
        async_.length = length;
        listBusy(this);
        // Not busy, so the previous worker has done its fetch; it may still be raising its event.
        previous = std::move(async_.worker);
        try {
            async_.worker = LibraryThread([scope = ObjectRef<Oscilloscope>(this)]() mutable { getDataAsyncWorker(std::move(scope)); });
        } catch (...) {
            unlistBusy(this);
            async_.worker = std::move(previous);
            throw;
        }
        async_.busy = true;
        ++async_.number;
    }
    // A completion handler that starts the next fetch runs on the previous worker: it is handed over.
    previous.end();
    return true;
}

void Oscilloscope::getDataAsyncWorker(ObjectRef<Oscilloscope> scope) {
    Oscilloscope& self = *scope;
    AsyncFetch& fetch = self.async_;
    std::unique_lock lock(fetch.mutex);
    // The start that created this thread holds the lock until it has marked the fetch busy.
    const std::vector<void*> buffers = fetch.buffers;
    const bool raw = fetch.raw;
    const std::uint64_t start = fetch.start;
    const std::uint64_t length = fetch.length;
    lock.unlock();

    const auto count = static_cast<std::uint16_t>(buffers.size());
    std::uint64_t fetched = 0;
    try {
        fetched = raw ? self.getDataRawIfReady(buffers.data(), count, start, length)
                      : self.getDataIfReady(floatPointers(buffers).data(), count, start, length);
    } catch (...) {
        // The short count is all there is to report it with.
    }

    // The end is a delivery that lets go of the oscilloscope last: a close that has seen the fetch
    // end waits until no worker holds the oscilloscope, which can then be opened again at once.
    deliverThenRelease(std::move(scope), [&] {
        lock.lock();
        unlistBusy(&self);
        fetch.busy = false;
        const bool raise = !fetch.cancelled;
        fetch.completed = raise;
        fetch.idle.notify_all();
        lock.unlock();
        if (raise) {
            self.onHardwareEvent(nullptr, EVENT_SCP_GET_DATA_ASYNC_COMPLETED, fetched == length ? 0 : 1);
        }
        if (void (*const hold)() = afterGetDataAsyncCompleted.load(); hold != nullptr)
            hold();
    });
}

bool Oscilloscope::cancelGetDataAsync() {
    LibraryThread worker;
    {
        std::unique_lock lock(async_.mutex);
        if (!async_.busy || async_.completed) {
            return false;
        }
        async_.cancelled = true;
        worker = std::move(async_.worker);
        if (!worker.running()) {
            // Another cancel took the worker: wait as it does, until the buffers are free.
            const std::uint64_t number = async_.number;
            async_.idle.wait(lock, [&] { return !async_.busy || async_.number != number; });
        }
    }
    worker.end();
    return true;
}

void cancelEveryGetDataAsync() {
    std::vector<ObjectRef<Oscilloscope>> busy;
    {
        BusyFetches& fetches = busyFetches();
        std::lock_guard lock(fetches.mutex);
        for (Oscilloscope* scope : fetches.scopes)
            busy.emplace_back(scope);
    }
    for (const ObjectRef<Oscilloscope>& scope : busy)
        scope->cancelGetDataAsync();
}

bool Oscilloscope::isGetDataAsyncCompleted() {
    std::lock_guard lock(async_.mutex);
    return async_.completed;
}

}  // namespace Marlix
