#pragma once
// The I2C hosts of the FX2 and FX3 instruments: every transfer goes to the controller.
#include "core/objectref.h"
#include "hardware/hardwarefx2.h"
#include "hardware/hardwarefx3.h"
#include "hardware/hardwarei2chost.h"
#include "hardware/hardwareusb.h"

#include <cstdint>

namespace Marlix {

class AbstractHardwareI2CHostUSB : public AbstractHardwareI2CHost, public virtual AbstractHardwareUSB {
  protected:
    explicit AbstractHardwareI2CHostUSB(ObjectRef<AbstractUSBIO> io);
    ~AbstractHardwareI2CHostUSB() override;
};

class AbstractHardwareI2CHostFX2 : public AbstractHardwareI2CHostUSB, public AbstractHardwareFX2 {
  public:
    // 0 when the controller does not answer.
    double getSpeed() override;
    // The controller runs at 400 kHz for requests of 400 kHz or more, else at 100 kHz.
    bool setSpeed(double speed) override;
    std::uint32_t read(std::uint16_t address, std::uint8_t* buffer, std::uint32_t length, bool stop) override;
    std::uint32_t write(std::uint16_t address, const std::uint8_t* buffer, std::uint32_t length, bool stop) override;
    std::uint32_t writeRead(std::uint16_t address, const std::uint8_t* writeBuffer, std::uint32_t writeLength,
                            std::uint8_t* readBuffer, std::uint32_t readLength) override;

  protected:
    explicit AbstractHardwareI2CHostFX2(const ObjectRef<FX2>& controller);
    ~AbstractHardwareI2CHostFX2() override;
};

class AbstractHardwareI2CHostFX3 : public AbstractHardwareI2CHostUSB, public AbstractHardwareFX3 {
  public:
    double getSpeed() override;
    // In whole hertz.
    bool setSpeed(double speed) override;
    std::uint32_t read(std::uint16_t address, std::uint8_t* buffer, std::uint32_t length, bool stop) override;
    std::uint32_t write(std::uint16_t address, const std::uint8_t* buffer, std::uint32_t length, bool stop) override;

  protected:
    explicit AbstractHardwareI2CHostFX3(const ObjectRef<FX3>& controller);
    ~AbstractHardwareI2CHostFX3() override;
};

}  // namespace Marlix
