/*
 * Screens each bus transfer against the addresses the instrument reserves and hands the rest to
 * hardware_, whose result goes back unchanged. A speed request is verified first, then offered to
 * the hardware, and stored in speed_ once accepted.
 */
#include "core/i2chost.h"

#include <algorithm>

namespace Marlix {

I2CHost::I2CHost(const ObjectRef<AbstractHardwareI2CHost>& hardware)
    : AbstractDevice(hardware),
      hardware_(hardware),
      info_(&hardware->getI2CHostInfo()),
      speed_(hardware->getSpeed()) {}

I2CHost::~I2CHost() = default;

void I2CHost::deviceOperation() {
    hardware_->deviceOperation(&speed_);
}

bool I2CHost::isInternalAddress(std::uint16_t address) const {
    // A null list means nothing is reserved, so every address passes.
    const std::vector<std::uint16_t>* addresses = info_->internalAddresses.get();
    return addresses != nullptr && std::find(addresses->begin(), addresses->end(), address) != addresses->end();
}

bool I2CHost::setSpeed(double speed) {
    const double verified = verifySpeed(speed);
    // Compares the verified speed, not the requested one: a request that verification turns into
    // the current speed makes no hardware call.
    if (verified == speed_) {
        return false;
    }
    const bool accepted = hardware_->setSpeed(verified);
    if (accepted) {
        // Stored after acceptance, so a refusal leaves the old speed in place for getSpeed.
        storeSetting(speed_, verified);
    }
    return accepted;
}

double I2CHost::verifySpeed(double speed) const {
    return hardware_->getI2CHostVerify()->verifySpeed(speed);
}

std::uint32_t I2CHost::read(std::uint16_t address, std::uint8_t* buffer, std::uint32_t length, bool stop) {
    if (isInternalAddress(address)) {
        return kI2CInternalAddress;
    }
    return hardware_->read(address, buffer, length, stop);
}

std::uint32_t I2CHost::write(std::uint16_t address, const std::uint8_t* buffer, std::uint32_t length,
                             bool stop) {
    if (isInternalAddress(address)) {
        return kI2CInternalAddress;
    }
    return hardware_->write(address, buffer, length, stop);
}

std::uint32_t I2CHost::writeRead(std::uint16_t address, const std::uint8_t* writeBuffer,
                                 std::uint32_t writeLength, std::uint8_t* readBuffer,
                                 std::uint32_t readLength) {
    // Both halves use one address, so this single test covers the write and the read.
    if (isInternalAddress(address)) {
        return kI2CInternalAddress;
    }
    return hardware_->writeRead(address, writeBuffer, writeLength, readBuffer, readLength);
}

}  // namespace Marlix
