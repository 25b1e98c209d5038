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
#include <string>
#include <vector>

#include "core/abstractdevice.h"
#include "core/devicelistitem.h"
#include "core/eventlist.h"
#include "fakes/fakegenerator.h"
#include "fakes/fakei2chost.h"
#include "fakes/fakeoscilloscope.h"
#include "platform/callernotify.h"

namespace device_test {

using namespace Marlix;

// What a FakeItem offers and how it presents itself.
struct FakeItemDescription {
    uint32_t serialNumber = 0;
    uint32_t productId = 7;
    std::string name = "VK7";
    std::string nameShort{};
    bool oscilloscope = true;
    bool generator = false;
    bool i2cHost = false;
    int32_t errorCode = AbstractDeviceListItem::ERROR_NONE;
    Fakes::EventDelivery delivery = Fakes::EventDelivery::synchronous;
    bool removable = false;  // as only combined instruments are
};

class FakeItem : public AbstractDeviceListItem {
  public:
    FakeItem(uint32_t serialNumber, bool withOscilloscope, bool withGenerator)
        : FakeItem(FakeItemDescription{
              .serialNumber = serialNumber, .oscilloscope = withOscilloscope, .generator = withGenerator}) {}

    // The oscilloscope has two channels; the hardware is described before the item reads its identity.
    template <class Describe>
    FakeItem(const FakeItemDescription& description, Describe&& describe)
        : AbstractDeviceListItem(description.removable) {
        ObjectRef<AbstractHardwareOscilloscope> oscilloscope;
        ObjectRef<AbstractHardwareGenerator> generator;
        ObjectRef<AbstractHardwareI2CHost> i2cHost;
        if (description.oscilloscope) {
            oscilloscope_ = new Fakes::FakeOscilloscope(2, description.delivery);
            identify(oscilloscope_->identity(), description);
            oscilloscope = ObjectRef<AbstractHardwareOscilloscope>(oscilloscope_);
        }
        if (description.generator) {
            generator_ = new Fakes::FakeGenerator(description.delivery);
            identify(generator_->identity(), description);
            generator = ObjectRef<AbstractHardwareGenerator>(generator_);
        }
        if (description.i2cHost) {
            i2cHost_ = new Fakes::FakeI2CHost;
            identify(i2cHost_->identity(), description);
            i2cHost = ObjectRef<AbstractHardwareI2CHost>(i2cHost_);
        }
        describe(oscilloscope_, generator_, i2cHost_);
        setHardware(oscilloscope, generator, i2cHost);
        updateInfoFromHardware();
        setErrorCode(description.errorCode);
    }
    explicit FakeItem(const FakeItemDescription& description)
        : FakeItem(description, [](auto*, auto*, auto*) {}) {}

    Fakes::FakeOscilloscope* oscilloscope() const { return oscilloscope_; }
    Fakes::FakeGenerator* generator() const { return generator_; }
    Fakes::FakeI2CHost* i2cHost() const { return i2cHost_; }

    // As an unplugged instrument's transport does: every hardware object of it is gone.
    void markHardwareRemoved() {
        if (oscilloscope_ != nullptr)
            oscilloscope_->markRemoved();
        if (generator_ != nullptr)
            generator_->markRemoved();
        if (i2cHost_ != nullptr)
            i2cHost_->markRemoved();
    }

  protected:
    ~FakeItem() override { markHardwareRemoved(); }
    void openInstrument() override {}
    void releaseHardware() override {}

  private:
    static void identify(DeviceInfo& identity, const FakeItemDescription& description) {
        identity.serialNumber = description.serialNumber;
        identity.productId = description.productId;
        identity.name = description.name;
        identity.nameShort = description.nameShort;
    }

    // Owned through the item's hardware references.
    Fakes::FakeOscilloscope* oscilloscope_ = nullptr;
    Fakes::FakeGenerator* generator_ = nullptr;
    Fakes::FakeI2CHost* i2cHost_ = nullptr;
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
    // True once it has been set, false when it was not within the time.
    bool becomesReadable(int timeoutMs = 10000) const {
        pollfd ready{fd_, POLLIN, 0};
        return ::poll(&ready, 1, timeoutMs) == 1;
    }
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
