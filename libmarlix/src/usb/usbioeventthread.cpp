#include "usb/usbioeventthread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/driverioctl.h"
#include "platform/threadpriority.h"
#include "usb/usbio.h"

namespace Marlix {

struct UsbEventThread::Shared {
    explicit Shared(DriverHandle handle)
        : device(handle),
          stopEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          dataEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Shared() {
        if (dataEvent >= 0)
            ::close(dataEvent);
        if (stopEvent >= 0)
            ::close(stopEvent);
    }

    const DriverHandle device;
    const int stopEvent;
    const int dataEvent;
    WeakLink owner;
    AbstractUSBIO* transport = nullptr;
    std::atomic<bool> stopping{false};
    std::atomic<std::thread::id> thread;

    // Held while events are read from the driver, by the loop and by a discard.
    std::mutex readMutex;
    std::condition_variable delivered;
    bool delivering = false;        // a batch is on its way to the listeners
    std::uint64_t discards = 0;     // counts the discards; a batch read before one drops its stream events
    std::uint64_t measurementDiscard = 0;  // the count at the last discard of a measurement's events
    std::vector<uint8_t> carried;   // events a discard read that it does not drop, for the loop
};

namespace {

// Reading the counter resets the event, as a successful wait resets an auto-reset event.
void consume(int event) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(event, &count, sizeof count);
}

bool isStreamEvent(uint8_t event) {
    return event == IO_EVENT_DATA_READY || event == IO_EVENT_DATA_OVERFLOW;
}

bool isDropped(uint8_t event, UsbEventThread::Discarded discarded) {
    return isStreamEvent(event) ||
           (discarded == UsbEventThread::Discarded::Measurement && event == IO_EVENT_TRIGGERED);
}

void wake(int event) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(event, &one, sizeof one);
}

constexpr auto kDeliveryWait = std::chrono::seconds(1);

}  // namespace

UsbEventThread::UsbEventThread(DriverHandle device) : shared_(std::make_shared<Shared>(device)) {}

UsbEventThread::~UsbEventThread() {
    requestStop();
    thread_.end();
}

bool UsbEventThread::valid() const {
    return shared_->stopEvent >= 0 && shared_->dataEvent >= 0;
}

int UsbEventThread::dataEvent() const {
    return shared_->dataEvent;
}

void UsbEventThread::start(AbstractUSBIO* transport) {
    if (!valid() || thread_.running())
        return;
    shared_->owner = WeakLink(transport);
    shared_->transport = transport;
    try {
        thread_ = LibraryThread([shared = shared_] { run(shared); });
    } catch (const std::system_error&) {
        // The transport works on without events.
    }
}

void UsbEventThread::requestStop() {
    shared_->stopping.store(true, std::memory_order_release);
    if (shared_->stopEvent >= 0)
        wake(shared_->stopEvent);
}

void UsbEventThread::discardEvents(Discarded discarded) {
    Shared& shared = *shared_;
    std::unique_lock lock(shared.readMutex);
    ++shared.discards;
    if (discarded == Discarded::Measurement)
        shared.measurementDiscard = shared.discards;
    // What an earlier discard kept for the loop was reported before this one too.
    std::erase_if(shared.carried, [discarded](uint8_t event) { return isDropped(event, discarded); });
    const std::size_t kept = shared.carried.size();
    uint8_t events[kEventReadMax];
    uint32_t returned = 0;
    while (driverIoControl(shared.device, IOCTL_USBIO_READ_EVENTS, nullptr, 0, events, sizeof events, &returned) &&
           returned != 0) {
        for (uint32_t i = 0; i < returned; ++i) {
            if (!isDropped(events[i], discarded))
                shared.carried.push_back(events[i]);
        }
    }
    if (shared.carried.size() != kept && shared.dataEvent >= 0)
        wake(shared.dataEvent);
    if (shared.thread.load() != std::this_thread::get_id())
        shared.delivered.wait_for(lock, kDeliveryWait, [&] { return !shared.delivering; });
}

void UsbEventThread::run(std::shared_ptr<Shared> shared) {
    // A request: without the privilege the thread runs at normal priority.
    setThreadPriority(currentThreadId(), ThreadPriority::Highest);
    shared->thread.store(std::this_thread::get_id());
    uint8_t events[kEventReadMax];
    std::vector<uint8_t> batch;
    while (!shared->stopping.load(std::memory_order_acquire)) {
        pollfd waits[2] = {{shared->stopEvent, POLLIN, 0}, {shared->dataEvent, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (waits[0].revents != 0 || (waits[1].revents & ~POLLIN) != 0)
            break;
        if ((waits[1].revents & POLLIN) == 0)
            continue;
        consume(shared->dataEvent);
        std::uint64_t readAt = 0;
        {
            std::lock_guard lock(shared->readMutex);
            batch.swap(shared->carried);
            shared->carried.clear();
            uint32_t returned = 0;
            if (!driverIoControl(shared->device, IOCTL_USBIO_READ_EVENTS, nullptr, 0, events, sizeof events,
                                 &returned))
                break;
            batch.insert(batch.end(), events, events + returned);
            if (batch.empty())
                continue;
            readAt = shared->discards;
            shared->delivering = true;
        }
        const bool reached = deliver(*shared, batch, readAt);
        batch.clear();
        {
            std::lock_guard lock(shared->readMutex);
            shared->delivering = false;
        }
        shared->delivered.notify_all();
        if (!reached)
            break;
    }
}

bool UsbEventThread::deliver(Shared& shared, const std::vector<uint8_t>& batch, std::uint64_t readAt) {
    // Held for the whole delivery; when this hold is the last reference, the transport is destroyed
    // here, on its own thread, and asks the loop to stop.
    const WeakLink::Hold hold = shared.owner.lock();
    if (!hold)
        return false;
    for (const uint8_t event : batch) {
        if (isDropped(event, Discarded::Measurement)) {
            std::lock_guard lock(shared.readMutex);
            const std::uint64_t lastDiscard = isStreamEvent(event) ? shared.discards : shared.measurementDiscard;
            if (lastDiscard > readAt)
                continue;
        }
        try {
            shared.transport->notify(event);
        } catch (...) {
            // Nothing leaves the event thread; the next byte is still delivered.
        }
    }
    return true;
}

}  // namespace Marlix
