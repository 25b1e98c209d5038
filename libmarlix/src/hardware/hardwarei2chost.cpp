/*
 * Gives I2C host hardware its default verification object and a combined transfer built from the
 * write and read that each model implements.
 */
#include "hardware/hardwarei2chost.h"

#include <stdexcept>

namespace Marlix {

AbstractHardwareI2CHost::AbstractHardwareI2CHost() {
    installVerify(new AbstractHardwareI2CHostVerify(&info_));
}

AbstractHardwareI2CHost::~AbstractHardwareI2CHost() = default;

void AbstractHardwareI2CHost::deviceOperation(double*) {
    throw std::runtime_error("Not supported");
}

std::uint32_t AbstractHardwareI2CHost::writeRead(std::uint16_t address, const std::uint8_t* writeBuffer,
                                                 std::uint32_t writeLength, std::uint8_t* readBuffer,
                                                 std::uint32_t readLength) {
    // A failed write's code is returned unchanged and the read buffer stays untouched; otherwise
    // the result is that of the read, so kI2CDone means both parts succeeded.
    const std::uint32_t written = write(address, writeBuffer, writeLength, true);
    if (written != kI2CDone) {
        return written;
    }
    return read(address, readBuffer, readLength, true);
}

}  // namespace Marlix
