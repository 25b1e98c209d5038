#include "usb/usbioeventthread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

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
};

namespace {

// Reading the counter resets the event, as a successful wait resets an auto-reset event.
void consume(int event) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(event, &count, sizeof count);
}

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
    if (shared_->stopEvent >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(shared_->stopEvent, &one, sizeof one);
    }
}

void UsbEventThread::run(std::shared_ptr<Shared> shared) {
    // A request: without the privilege the thread runs at normal priority.
    setThreadPriority(currentThreadId(), ThreadPriority::Highest);
    uint8_t events[kEventReadMax];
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
        uint32_t returned = 0;
        if (!driverIoControl(shared->device, IOCTL_USBIO_READ_EVENTS, nullptr, 0, events, sizeof events, &returned))
            break;
        if (returned == 0)
            continue;
        // Held for the whole delivery; when this hold is the last reference, the transport is
        // destroyed here, on its own thread, and asks this loop to stop.
        const WeakLink::Hold hold = shared->owner.lock();
        if (!hold)
            break;
        for (uint32_t i = 0; i < returned; ++i) {
            try {
                shared->transport->notify(events[i]);
            } catch (...) {
                // Nothing leaves the event thread; the next byte is still delivered.
            }
        }
    }
}

}  // namespace Marlix
