#include "core/abstractdevice.h"

#include "base/neverdestroyed.h"
#include "hardware/hardware.h"

namespace Marlix {
namespace {

// Never destroyed: a delivery leaves its gate after the device, and maybe the library's last
// reference, has gone.
const CallGates& deviceEventGates() {
    static NeverDestroyed<CallGates> gates;
    return gates.get();
}

}  // namespace

AbstractDevice::AbstractDevice(const ObjectRef<AbstractHardware>& hardware)
    : hardware_(hardware),
      deviceInfo_(&hardware->getDeviceInfo()),
      self_(this),
      eventGate_(std::make_shared<CallGate>()) {
    // A handle built on an instrument that joins a combination meanwhile must come out gone.
    followRemovalOf(*hardware_, true);
    hardware_->addListener(HardwareListener{&AbstractDevice::hardwareEventCallback, this});
}

AbstractDevice::~AbstractDevice() {
    stopFollowingRemovalOf(*hardware_);
    hardware_->removeListener(HardwareListener{&AbstractDevice::hardwareEventCallback, this});
}

void AbstractDevice::onHardwareEvent(AbstractHardware*, uint32_t eventId, uint32_t value) {
    raiseEvent(eventId, value);
}

uint32_t AbstractDevice::io(uint32_t command, const void* input, uint32_t inputLength, void* output,
                            uint32_t* outputLength) {
    return hardware_->hardwareIo(command, input, inputLength, output, outputLength);
}

void AbstractDevice::hardwareEventCallback(void* data, AbstractHardware* sender, uint32_t eventId,
                                           uint32_t value) {
    auto* device = static_cast<AbstractDevice*>(data);
    // The device's members outlive this call: its destructor takes this listener out, which waits.
    const std::shared_ptr<CallGate> gate = device->eventGate_;
    // Held only inside the gate, which a close waits on: a close never returns while an event still
    // holds the device and would give its type back to the list item only later.
    deviceEventGates().pass(*gate, [&] {
        // A device whose last reference is gone is being destroyed; its destructor waits for this call.
        const WeakLink::Hold hold = device->self_.lock();
        if (!hold)
            return;
        if (void (*const observer)() = EventsInFlight::whileHeldForHardwareEvent.load(); observer != nullptr)
            observer();
        device->onHardwareEvent(sender, eventId, value);
    });
}

void AbstractDevice::deliverThenRelease(ObjectRef<AbstractDevice> device,
                                        const std::function<void()>& deliver) {
    const std::shared_ptr<CallGate> gate = device->eventGate_;
    deviceEventGates().pass(*gate, [&] {
        const ObjectRef<AbstractDevice> held = std::move(device);
        deliver();
    });
}

void AbstractDevice::EventsInFlight::wait() const {
    void (*const observer)() = beforeWaitingForOthers.load();
    if (observer != nullptr && deviceEventGates().othersInside(*gate_))
        observer();
    deviceEventGates().waitForOtherCallers(*gate_);
}

uint32_t AbstractDevice::getProductId() const {
    return deviceInfo_->productId;
}
uint32_t AbstractDevice::getVendorId() const {
    return deviceInfo_->vendorId;
}
uint32_t AbstractDevice::getCalibrationDate() const {
    return deviceInfo_->calibrationDate;
}
uint32_t AbstractDevice::getSerialNumber() const {
    return deviceInfo_->serialNumber;
}
uint64_t AbstractDevice::getDriverVersion() const {
    return deviceInfo_->driverVersion;
}
uint64_t AbstractDevice::getFirmwareVersion() const {
    return deviceInfo_->firmwareVersion;
}
const std::string& AbstractDevice::getCalibrationToken() const {
    return deviceInfo_->calibrationToken;
}
const std::string& AbstractDevice::getName() const {
    return deviceInfo_->name;
}
const std::string& AbstractDevice::getNameShort() const {
    return deviceInfo_->nameShort;
}
const std::string& AbstractDevice::getNameSuffix() const {
    return deviceInfo_->nameSuffix;
}

}  // namespace Marlix
