/*
 * Links the generator to the transport: a finished burst becomes a notification, and each stream
 * state callback refreshes whether the generator can be controlled. The callback is registered for
 * the object's lifetime, from constructor to destructor.
 */
#include "usbhardware/hardwaregeneratorusb.h"

#include "hardware/hardwareverifyfx.h"

#include <utility>

namespace Marlix {

AbstractHardwareGeneratorUSB::AbstractHardwareGeneratorUSB(ObjectRef<AbstractUSBIO> io)
    : AbstractHardwareUSB(std::move(io)) {
    usbIo().setStreamStateCallback(&AbstractHardwareGeneratorUSB::streamStateChanged, this);
}

AbstractHardwareGeneratorUSB::~AbstractHardwareGeneratorUSB() {
    // The transport holds a raw pointer to this object, so the callback must go before the object
    // does.
    usbIo().clearStreamStateCallback();
}

void AbstractHardwareGeneratorUSB::onIoEvent(std::uint8_t event) {
    if (event == IO_EVENT_BURST_COMPLETED)
        notifyBurstCompleted();
}

void AbstractHardwareGeneratorUSB::updateControllable() {
    setControllable(!usbIo().isStreaming());
}

void AbstractHardwareGeneratorUSB::streamStateChanged(void* user) {
    // The pointer was registered as this very type, which makes the cast back from void* valid.
    static_cast<AbstractHardwareGeneratorUSB*>(user)->updateControllable();
}

// The virtual base is initialized by the most derived class alone, so the initializers both
// parents have for it are skipped here.
AbstractHardwareGeneratorFX2::AbstractHardwareGeneratorFX2(const ObjectRef<FX2>& controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareGeneratorUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareFX2(controller) {
    AbstractHardwareGenerator::installVerify(new AbstractHardwareGeneratorVerifyFX2(&generatorInfo()));
}

AbstractHardwareGeneratorFX2::~AbstractHardwareGeneratorFX2() = default;

}  // namespace Marlix
