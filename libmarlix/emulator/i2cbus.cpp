/*
 * Routes each transfer to the device plugged at its address and gives back that device's reply
 * code. The bus lock covers only the look-up in deviceAt; the transfer runs after it, under the
 * device's own lock if it has one. A forced code goes before everything else.
 */
#include "emulator/i2cbus.h"

#include <vector>

namespace Marlix::Emulator {

uint8_t I2cRegisterDevice::write(std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    // Without a register byte the pointer stays where it was.
    if (data.empty())
        return kI2cAcknowledged;
    // The pointer stays at the first register written: with 256 registers, {255, 1, 2} puts 1 in
    // register 255 and 2 in register 0, and a read then starts at 255.
    pointer_ = data[0] % registers_.size();
    for (std::size_t i = 1; i < data.size(); ++i)
        registers_[(pointer_ + i - 1) % registers_.size()] = data[i];
    return kI2cAcknowledged;
}

uint8_t I2cRegisterDevice::read(std::span<uint8_t> data) {
    std::lock_guard lock(mutex_);
    for (uint8_t& byte : data) {
        byte = registers_[pointer_];
        pointer_ = (pointer_ + 1) % registers_.size();
    }
    return kI2cAcknowledged;
}

void I2cRegisterDevice::set(uint8_t reg, uint8_t value) {
    std::lock_guard lock(mutex_);
    registers_[reg % registers_.size()] = value;
}

uint8_t I2cRegisterDevice::get(uint8_t reg) const {
    std::lock_guard lock(mutex_);
    return registers_[reg % registers_.size()];
}

void I2cBus::plug(uint16_t address, std::shared_ptr<I2cDevice> device) {
    std::lock_guard lock(mutex_);
    devices_[address] = std::move(device);
}

void I2cBus::unplug(uint16_t address) {
    std::lock_guard lock(mutex_);
    devices_.erase(address);
}

void I2cBus::forceReplyCode(uint16_t address, std::optional<uint8_t> code) {
    std::lock_guard lock(mutex_);
    if (code)
        forced_[address] = *code;
    else
        forced_.erase(address);
}

// The returned shared_ptr keeps the device alive through a transfer even when it is unplugged
// meanwhile.
std::shared_ptr<I2cDevice> I2cBus::deviceAt(uint16_t address, std::optional<uint8_t>& forced) const {
    std::lock_guard lock(mutex_);
    if (const auto code = forced_.find(address); code != forced_.end())
        forced = code->second;
    const auto device = devices_.find(address);
    return device == devices_.end() ? nullptr : device->second;
}

uint8_t I2cBus::write(uint16_t address, std::span<const uint8_t> data) {
    std::optional<uint8_t> forced;
    const auto device = deviceAt(address, forced);
    // The device is not called, so its registers and the caller's buffer stay untouched; an empty
    // address can answer this way too.
    if (forced)
        return *forced;
    return device ? device->write(data) : kI2cNotAcknowledged;
}

uint8_t I2cBus::read(uint16_t address, std::span<uint8_t> data) {
    std::optional<uint8_t> forced;
    const auto device = deviceAt(address, forced);
    if (forced)
        return *forced;
    return device ? device->read(data) : kI2cNotAcknowledged;
}

}  // namespace Marlix::Emulator
