/*
 * Predicts what an FX2 or FX3 instrument would make of a requested setting by specialising the
 * shared verification bases. The two I2C classes share one speed rule and differ only in the type
 * code they hand to their base.
 */
#pragma once
// The verification classes the FX2 and FX3 layers install.
#include "hardware/hardwaregeneratorverify.h"
#include "hardware/hardwarei2chostverify.h"

#include <cstdint>

namespace Marlix {

class AbstractHardwareGeneratorVerifyFX2 : public AbstractHardwareGeneratorVerify {
  public:
    explicit AbstractHardwareGeneratorVerifyFX2(const GeneratorInfo* info, std::uint32_t typeCode = 0x2000)
        : AbstractHardwareGeneratorVerify(info, typeCode) {}

    // Added to the base's number rather than fixed, so a change of the base's version carries
    // through.
    std::uint32_t getVersion() const override { return AbstractHardwareGeneratorVerify::getVersion() + 2; }
};

// The controllers know only the two standard bus speeds.
class AbstractHardwareI2CHostVerifyFX : public AbstractHardwareI2CHostVerify {
  public:
    std::uint32_t getVersion() const override { return AbstractHardwareI2CHostVerify::getVersion() + 2; }
    // Rounds down to a bus speed, but raises a request below 100 kHz to it: 399999 gives 100000,
    // 1000000 gives 400000.
    double verifySpeed(double speed) const override { return speed >= 400000.0 ? 400000.0 : 100000.0; }

  protected:
    AbstractHardwareI2CHostVerifyFX(const I2CHostInfo* info, std::uint32_t typeCode)
        : AbstractHardwareI2CHostVerify(info, typeCode) {}
};

class AbstractHardwareI2CHostVerifyFX2 : public AbstractHardwareI2CHostVerifyFX {
  public:
    explicit AbstractHardwareI2CHostVerifyFX2(const I2CHostInfo* info)
        : AbstractHardwareI2CHostVerifyFX(info, 0x3000) {}
};

class AbstractHardwareI2CHostVerifyFX3 : public AbstractHardwareI2CHostVerifyFX {
  public:
    explicit AbstractHardwareI2CHostVerifyFX3(const I2CHostInfo* info)
        : AbstractHardwareI2CHostVerifyFX(info, 0x3001) {}
};

}  // namespace Marlix
