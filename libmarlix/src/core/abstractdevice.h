#pragma once
// Base of the front objects behind device handles: binds one to the hardware that implements it,
// passes the hardware's events on to its event channel and follows the hardware's removal.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/callgate.h"
#include "base/objectref.h"
#include "base/weaklink.h"
#include "core/eventobject.h"
#include "hardware/hardware.h"

namespace Marlix {

class AbstractDevice : public EventObject {
  public:
    explicit AbstractDevice(const ObjectRef<AbstractHardware>& hardware);

    virtual void onHardwareEvent(AbstractHardware* hardware, uint32_t eventId, uint32_t value);
    virtual void deviceOperation() = 0;
    // outputLength: on entry the size of the output buffer, on return the bytes written.
    virtual uint32_t io(uint32_t command, const void* input, uint32_t inputLength, void* output,
                        uint32_t* outputLength);

    uint32_t getProductId() const;
    uint32_t getVendorId() const;
    uint32_t getCalibrationDate() const;
    uint32_t getSerialNumber() const;
    uint64_t getDriverVersion() const;
    uint64_t getFirmwareVersion() const;
    const std::string& getCalibrationToken() const;
    const std::string& getName() const;
    const std::string& getNameShort() const;
    const std::string& getNameSuffix() const;

    static void hardwareEventCallback(void* data, AbstractHardware* sender, uint32_t eventId, uint32_t value);

    // A hardware event being delivered, or a worker's completion, holds the device, so the delivery
    // may be what destroys it and gives its type back to the list item. Closing its last handle waits
    // for the deliveries that other threads have begun, so that the type can be opened again once the
    // close has returned.
    class EventsInFlight {
      public:
        explicit EventsInFlight(const AbstractDevice& device) : gate_(device.eventGate_) {}
        void wait() const;

        // Lets a test hold a delivery until a close waits for it: when set, a wait that finds another
        // thread's delivery in flight calls it first.
        static inline std::atomic<void (*)()> beforeWaitingForOthers{nullptr};
        // Lets a test stop a hardware event's delivery where it holds the device: when set, called there.
        static inline std::atomic<void (*)()> whileHeldForHardwareEvent{nullptr};

      private:
        std::shared_ptr<CallGate> gate_;
    };

  protected:
    ~AbstractDevice() override;

    // Runs deliver as a delivery in flight and lets go of device inside it, also when deliver is what
    // the caller is waiting for: a close on another thread then returns only once device is let go.
    static void deliverThenRelease(ObjectRef<AbstractDevice> device, const std::function<void()>& deliver);

    const ObjectRef<AbstractHardware>& hardware() const { return hardware_; }

  private:
    const ObjectRef<AbstractHardware> hardware_;
    const DeviceInfo* const deviceInfo_;
    // Lets an event that races the device's destruction see that it is dying.
    const WeakLink self_;
    // Shared with the deliveries, which leave it after the device may have gone.
    const std::shared_ptr<CallGate> eventGate_;
};

}  // namespace Marlix
