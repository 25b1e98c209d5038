#include "emulator/registerchip.h"

#include <utility>

#include "emulator/byteorder.h"

namespace Marlix::Emulator {

RegisterChip::RegisterChip(Layout layout, std::map<uint8_t, uint16_t> powerOn)
    : layout_(layout), values_(std::move(powerOn)) {}

uint8_t RegisterChip::write(std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    if (!answers_)
        return kI2cNotAcknowledged;
    const std::size_t head = layout_.hasRegisters ? 1 : 0;
    if (layout_.hasRegisters && data.size() == 1) {
        pointer_ = data[0];
        return kI2cAcknowledged;
    }
    if (data.size() != head + static_cast<std::size_t>(layout_.width))
        return kI2cNotAcknowledged;
    const uint8_t reg = layout_.hasRegisters ? data[0] : 0;
    const auto word = data.subspan(head);
    const auto width = static_cast<std::size_t>(layout_.width);
    const auto value = static_cast<uint16_t>(layout_.bigEndian ? ByteOrder::readBig(word, width)
                                                                 : ByteOrder::readLittle(word, width));
    const bool acknowledged = failingWrites_ == 0;
    log_.push_back({std::chrono::steady_clock::now(), reg, value, acknowledged});
    if (!acknowledged) {
        --failingWrites_;
        return kI2cNotAcknowledged;
    }
    values_[reg] = value;
    pointer_ = reg;
    return kI2cAcknowledged;
}

uint8_t RegisterChip::read(std::span<uint8_t> data) {
    std::lock_guard lock(mutex_);
    if (!answers_ || data.size() != static_cast<std::size_t>(layout_.width))
        return kI2cNotAcknowledged;
    const uint16_t value = readValueLocked(pointer_);
    const auto width = static_cast<std::size_t>(layout_.width);
    if (layout_.bigEndian)
        ByteOrder::writeBig(data, value, width);
    else
        ByteOrder::writeLittle(data, value, width);
    return kI2cAcknowledged;
}

uint16_t RegisterChip::readValueLocked(uint8_t reg) const {
    return storedLocked(reg);
}

uint16_t RegisterChip::storedLocked(uint8_t reg) const {
    const auto found = values_.find(reg);
    return found == values_.end() ? 0 : found->second;
}

uint16_t RegisterChip::value(uint8_t reg) const {
    std::lock_guard lock(mutex_);
    return storedLocked(reg);
}

void RegisterChip::setAnswers(bool answers) {
    std::lock_guard lock(mutex_);
    answers_ = answers;
}

void RegisterChip::failWrites(uint32_t count) {
    std::lock_guard lock(mutex_);
    failingWrites_ = count;
}

std::vector<RegisterChipWrite> RegisterChip::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

}  // namespace Marlix::Emulator
