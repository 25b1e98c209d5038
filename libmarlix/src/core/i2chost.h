#pragma once
// The front object behind an I2C host handle. It keeps the instrument's own devices on the bus out
// of callers' reach and passes every other transfer to the hardware as it comes: no lock of its own.
#include <cstdint>
#include <vector>

#include "base/objectref.h"
#include "core/abstractdevice.h"
#include "core/settingaccess.h"
#include "hardware/hardwarei2chost.h"

namespace Marlix {

class I2CHost : public AbstractDevice {
  public:
    explicit I2CHost(const ObjectRef<AbstractHardwareI2CHost>& hardware);

    // Rejected by the hardware with "Not supported".
    void deviceOperation() override;

    bool isInternalAddress(std::uint16_t address) const;
    // Null when the instrument keeps no address to itself.
    const std::vector<std::uint16_t>* getInternalAddresses() const { return info_->internalAddresses.get(); }

    double getSpeed() const { return loadSetting(speed_); }
    double getSpeedMax() const { return info_->speedMax; }
    // False when the verified speed is already in effect or the hardware refused it.
    bool setSpeed(double speed);
    double verifySpeed(double speed) const;

    // Results as kI2CDone and the others; an internal address answers kI2CInternalAddress untouched.
    std::uint32_t read(std::uint16_t address, std::uint8_t* buffer, std::uint32_t length, bool stop);
    std::uint32_t write(std::uint16_t address, const std::uint8_t* buffer, std::uint32_t length, bool stop);
    std::uint32_t writeRead(std::uint16_t address, const std::uint8_t* writeBuffer, std::uint32_t writeLength,
                            std::uint8_t* readBuffer, std::uint32_t readLength);

  protected:
    ~I2CHost() override;

  private:
    const ObjectRef<AbstractHardwareI2CHost> hardware_;
    const I2CHostInfo* const info_;
    double speed_;
};

}  // namespace Marlix
