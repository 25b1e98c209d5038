/*
 * Base for checking I2C host requests against the limits in the host's info, without touching the
 * hardware.
 */
#pragma once
#include "hardware/hardwareverify.h"
#include "hardware/i2chostinfo.h"

#include <cstdint>

namespace Marlix {

class AbstractHardwareI2CHostVerify : public AbstractHardwareVerify {
  public:
    explicit AbstractHardwareI2CHostVerify(const I2CHostInfo* info, std::uint32_t typeCode = 0)
        : AbstractHardwareVerify(typeCode), info_(info) {}

    std::uint32_t getVersion() const override { return AbstractHardwareVerify::getVersion() + 1; }

    // The bus speed a request would take.
    virtual double verifySpeed(double speed) const;

    const I2CHostInfo& info() const { return *info_; }

  private:
    // Borrowed, not owned: the info must outlive this object, and later changes to it take effect
    // at the next check.
    const I2CHostInfo* info_;
};

}  // namespace Marlix
