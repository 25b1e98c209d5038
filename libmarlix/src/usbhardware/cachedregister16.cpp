/*
 * Keeps the cached value in step with the device by changing it only after a successful transfer.
 */
#include "usbhardware/cachedregister16.h"

namespace Marlix {

int CachedRegister16::load() {
    std::uint16_t read = 0;
    const int code = controller_.i2cReadRegister16(device_, reg_, &read);
    if (code == I2C_OK)
        value_ = read;
    return code;
}

int CachedRegister16::store(std::uint16_t value) {
    // Before any load the cache holds 0, so a first store(0) sends nothing.
    if (value == value_)
        return I2C_OK;
    const int code = controller_.i2cWriteRegister16(device_, reg_, value);
    if (code == I2C_OK)
        value_ = value;
    return code;
}

}  // namespace Marlix
