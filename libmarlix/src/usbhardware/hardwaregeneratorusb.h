#pragma once
// The generator over USB: burst completion from the event pipe, and no control while the
// instrument streams.
#include "base/objectref.h"
#include "hardware/hardwaregenerator.h"
#include "usbhardware/hardwarefx2.h"
#include "usbhardware/hardwareusb.h"

#include <cstdint>

namespace Marlix {

class AbstractHardwareGeneratorUSB : public AbstractHardwareGenerator, public virtual AbstractHardwareUSB {
  public:
    // Read from the transport itself: a stop that returns has ended the stream, while the
    // controllable-changed event may still be on its way from the thread that ended it.
    bool isControllable() const override { return !usbIo().isStreaming(); }

  protected:
    explicit AbstractHardwareGeneratorUSB(ObjectRef<AbstractUSBIO> io);
    ~AbstractHardwareGeneratorUSB() override;

    void onIoEvent(std::uint8_t event) override;
    // Runs on the thread that starts or stops the stream.
    virtual void updateControllable();

  private:
    static void streamStateChanged(void* user);
};

class AbstractHardwareGeneratorFX2 : public AbstractHardwareGeneratorUSB, public AbstractHardwareFX2 {
  protected:
    explicit AbstractHardwareGeneratorFX2(const ObjectRef<FX2>& controller);
    ~AbstractHardwareGeneratorFX2() override;
};

}  // namespace Marlix
