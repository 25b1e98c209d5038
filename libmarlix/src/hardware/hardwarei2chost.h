#pragma once
// The contract between the I2C host front object and an instrument's I2C bus. Transfers run on the
// caller's thread; the controller serialises each single command.
#include "hardware/hardware.h"
#include "hardware/hardwarei2chostverify.h"
#include "hardware/i2chostinfo.h"

#include <cstdint>

namespace Marlix {

// Results of every transfer. The front object answers kI2CInternalAddress itself, for addresses
// the instrument keeps to itself, without calling the hardware.
constexpr std::uint32_t kI2CDone = 0;
constexpr std::uint32_t kI2CInternalAddress = 1;
constexpr std::uint32_t kI2CNoAcknowledge = 2;
constexpr std::uint32_t kI2CBitError = 3;
constexpr std::uint32_t kI2CFailed = 4;

class AbstractHardwareI2CHost : public virtual AbstractHardware {
  public:
    const I2CHostInfo& getI2CHostInfo() const { return info_; }
    AbstractHardwareI2CHostVerify* getI2CHostVerify() const {
        return static_cast<AbstractHardwareI2CHostVerify*>(getVerify());
    }

    // Throws std::runtime_error "Not supported".
    virtual void deviceOperation(double* speed);
    // 0 when the controller does not answer.
    virtual double getSpeed() = 0;
    // Takes a verified speed; true when the bus now runs at it.
    virtual bool setSpeed(double speed) = 0;
    // stop ends the transfer with a stop condition.
    virtual std::uint32_t read(std::uint16_t address, std::uint8_t* buffer, std::uint32_t length,
                               bool stop) = 0;
    virtual std::uint32_t write(std::uint16_t address, const std::uint8_t* buffer, std::uint32_t length,
                                bool stop) = 0;
    // Reads only when the write was done; both parts end with a stop condition, and another thread's
    // transfer may come between them.
    virtual std::uint32_t writeRead(std::uint16_t address, const std::uint8_t* writeBuffer,
                                    std::uint32_t writeLength, std::uint8_t* readBuffer,
                                    std::uint32_t readLength);

  protected:
    AbstractHardwareI2CHost();
    ~AbstractHardwareI2CHost() override;

    I2CHostInfo& i2cHostInfo() { return info_; }
    void installVerify(AbstractHardwareI2CHostVerify* verify) { AbstractHardware::installVerify(verify); }

  private:
    I2CHostInfo info_;
};

}  // namespace Marlix
