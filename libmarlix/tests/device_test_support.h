#pragma once
// Pieces shared by the device-list and event tests: a list item over fake hardware that starts the
// removal cascade when it dies, as a USB item does, a device on a handle, and caller-side sockets.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/abstractdevice.h"
#include "core/devicelistitem.h"
#include "core/eventlist.h"
#include "fakes/fakegenerator.h"
#include "fakes/fakeoscilloscope.h"
#include "platform/callernotify.h"

namespace device_test {

using namespace Marlix;

class FakeItem : public AbstractDeviceListItem {
  public:
    FakeItem(uint32_t serialNumber, bool withOscilloscope, bool withGenerator)
        : AbstractDeviceListItem(false) {
        ObjectRef<AbstractHardwareOscilloscope> oscilloscope;
        ObjectRef<AbstractHardwareGenerator> generator;
        if (withOscilloscope) {
            auto* fake = new Fakes::FakeOscilloscope(2);
            fake->identity().serialNumber = serialNumber;
            fake->identity().productId = 7;
            fake->identity().name = "VK7";
            oscilloscope = ObjectRef<AbstractHardwareOscilloscope>(fake);
        }
        if (withGenerator) {
            auto* fake = new Fakes::FakeGenerator;
            fake->identity().serialNumber = serialNumber;
            generator = ObjectRef<AbstractHardwareGenerator>(fake);
        }
        setHardware(oscilloscope, generator, nullptr);
        updateInfoFromHardware();
    }

    Fakes::FakeOscilloscope* oscilloscope() const {
        return static_cast<Fakes::FakeOscilloscope*>(oscilloscopeHardware().get());
    }

  protected:
    ~FakeItem() override {
        if (auto* hardware = oscilloscope())
            hardware->markRemoved();
    }
    void openInstrument() override {}
    void releaseHardware() override {}
};

class TestDevice : public AbstractDevice {
  public:
    using AbstractDevice::AbstractDevice;
    void deviceOperation() override {}
};

// Both ends of a datagram socket pair: the library posts on window(), the test reads the other end.
class CallerSocket {
  public:
    CallerSocket() {
        int ends[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) == 0) {
            window_ = ends[0];
            reader_ = ends[1];
            ::fcntl(reader_, F_SETFL, O_NONBLOCK);
        }
    }
    ~CallerSocket() {
        ::close(window_);
        ::close(reader_);
    }
    CallerWindow window() const { return window_; }

    std::optional<PostedMessageRecord> next(int timeoutMs = 10000) const {
        pollfd ready{reader_, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) != 1)
            return std::nullopt;
        PostedMessageRecord record{};
        if (::recv(reader_, &record, sizeof record, 0) != static_cast<ssize_t>(sizeof record))
            return std::nullopt;
        return record;
    }

  private:
    int window_ = -1;
    int reader_ = -1;
};

class CallerEventFd {
  public:
    CallerEventFd() : fd_(::eventfd(0, EFD_NONBLOCK)) {}
    ~CallerEventFd() { ::close(fd_); }
    CallerEvent event() const { return fd_; }
    // How often it was set since the last take.
    uint64_t take() const {
        uint64_t count = 0;
        return ::read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count) ? count : 0;
    }

  private:
    int fd_;
};

// The event lists exist for the duration of one test.
struct EventListsScope {
    EventListsScope() { createEventLists(); }
    ~EventListsScope() { deleteEventLists(); }
};

}  // namespace device_test
