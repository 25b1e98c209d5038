#pragma once
// The I2C hosts of the FX2 and FX3 instruments: every transfer goes to the controller.
#include "base/objectref.h"
#include "hardware/hardwarei2chost.h"
#include "hardware/hardwareverifyfx.h"
#include "usbhardware/hardwarefx2.h"
#include "usbhardware/hardwarefx3.h"
#include "usbhardware/hardwareusb.h"

#include <cstdint>

namespace Marlix {

class AbstractHardwareI2CHostUSB : public AbstractHardwareI2CHost, public virtual AbstractHardwareUSB {
  protected:
    explicit AbstractHardwareI2CHostUSB(ObjectRef<AbstractUSBIO> io);
    ~AbstractHardwareI2CHostUSB() override;
};

// What the FX2 and FX3 hosts share; Layer is the controller family's layer.
template <class Layer, class Verify>
class AbstractHardwareI2CHostOn : public AbstractHardwareI2CHostUSB, public Layer {
  public:
    // 0 when the controller does not answer.
    double getSpeed() override {
        double hertz = 0.0;
        return Layer::controller().getI2cSpeed(&hertz) ? hertz : 0.0;
    }
    // The FX2 runs at 400 kHz for requests of 400 kHz or more, else at 100 kHz; the FX3 in whole hertz.
    bool setSpeed(double speed) override { return Layer::controller().setI2cSpeed(speed); }
    std::uint32_t read(std::uint16_t address, std::uint8_t* buffer, std::uint32_t length,
                       bool stop) override {
        return static_cast<std::uint32_t>(Layer::controller().i2cRead(address, buffer, length, stop));
    }
    std::uint32_t write(std::uint16_t address, const std::uint8_t* buffer, std::uint32_t length,
                        bool stop) override {
        return static_cast<std::uint32_t>(Layer::controller().i2cWrite(address, buffer, length, stop));
    }

  protected:
    explicit AbstractHardwareI2CHostOn(const ObjectRef<typename Layer::Controller>& controller)
        : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
          AbstractHardwareI2CHostUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
          Layer(controller) {
        AbstractHardwareI2CHost::installVerify(new Verify(&AbstractHardwareI2CHost::getI2CHostInfo()));
        AbstractHardwareI2CHost::i2cHostInfo().speedMax = 400000.0;
    }
    ~AbstractHardwareI2CHostOn() override = default;
};

class AbstractHardwareI2CHostFX2
    : public AbstractHardwareI2CHostOn<AbstractHardwareFX2, AbstractHardwareI2CHostVerifyFX2> {
  public:
    // One controller exchange for both parts.
    std::uint32_t writeRead(std::uint16_t address, const std::uint8_t* writeBuffer, std::uint32_t writeLength,
                            std::uint8_t* readBuffer, std::uint32_t readLength) override;

  protected:
    explicit AbstractHardwareI2CHostFX2(const ObjectRef<FX2>& controller);
    ~AbstractHardwareI2CHostFX2() override;
};

class AbstractHardwareI2CHostFX3
    : public AbstractHardwareI2CHostOn<AbstractHardwareFX3, AbstractHardwareI2CHostVerifyFX3> {
  protected:
    explicit AbstractHardwareI2CHostFX3(const ObjectRef<FX3>& controller);
    ~AbstractHardwareI2CHostFX3() override;
};

}  // namespace Marlix
