/*
 * Caps a requested I2C bus speed at the host's speedMax; lower requests pass unchanged.
 */
#include "hardware/hardwarei2chostverify.h"

#include <algorithm>

namespace Marlix {

double AbstractHardwareI2CHostVerify::verifySpeed(double speed) const {
    return std::min(speed, info_->speedMax);
}

}  // namespace Marlix
