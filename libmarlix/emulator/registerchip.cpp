/*
 * Decodes I2C transfers into register accesses: a write moves the pointer or stores one value and
 * leaves the pointer on its register, and a read returns the value at the pointer. One mutex
 * guards the values, pointer, knobs and log. The hooks named Locked run under it, while written
 * runs after its release, so that an override may call value or preset without locking the mutex
 * twice.
 */
#include "emulator/registerchip.h"

#include <utility>

#include "emulator/byteorder.h"

namespace Marlix::Emulator {

RegisterChip::RegisterChip(Layout layout, std::map<uint8_t, uint64_t> powerOn, std::map<uint8_t, int> widths)
    : layout_(layout), widths_(std::move(widths)), values_(std::move(powerOn)) {
    for (const auto& [reg, width] : widths_)
        ByteOrder::requireWidth(static_cast<std::size_t>(width));
    ByteOrder::requireWidth(static_cast<std::size_t>(layout_.width));
}

std::size_t RegisterChip::widthOf(uint8_t reg) const {
    if (widths_.empty())
        return static_cast<std::size_t>(layout_.width);
    // Once widths are listed, 0 marks a register the chip does not have; write and read both
    // refuse on it.
    const auto found = widths_.find(reg);
    return found == widths_.end() ? 0 : static_cast<std::size_t>(found->second);
}

uint8_t RegisterChip::write(std::span<const uint8_t> data) {
    uint8_t reg = 0;
    {
        std::lock_guard lock(mutex_);
        if (!answers_)
            return kI2cNotAcknowledged;
        const std::size_t head = layout_.hasRegisters ? 1 : 0;
        if (layout_.hasRegisters && data.size() == 1) {
            if (widthOf(data[0]) == 0)
                return kI2cNotAcknowledged;
            pointer_ = data[0];
            return kI2cAcknowledged;
        }
        // An empty write falls back to register 0 here and is refused by the length check below,
        // as no width but 0 matches it.
        reg = layout_.hasRegisters && !data.empty() ? data[0] : 0;
        const std::size_t width = widthOf(reg);
        // Refusals up to here are neither logged nor counted against failWrites. With registers of
        // two bytes, only a transfer of three passes.
        if (width == 0 || data.size() != head + width)
            return kI2cNotAcknowledged;
        const auto word = data.subspan(head);
        const uint64_t value = layout_.bigEndian ? ByteOrder::readBig(word, width) : ByteOrder::readLittle(word, width);
        const bool acknowledged = failingWrites_ == 0;
        log_.push_back({std::chrono::steady_clock::now(), reg, value, acknowledged});
        // A refused write is already in the log, but leaves the value and the pointer as they
        // were.
        if (!acknowledged) {
            --failingWrites_;
            return kI2cNotAcknowledged;
        }
        values_[reg] = value;
        pointer_ = reg;
    }
    written(reg);
    return kI2cAcknowledged;
}

uint8_t RegisterChip::read(std::span<uint8_t> data) {
    std::lock_guard lock(mutex_);
    const std::size_t width = widthOf(pointer_);
    if (!answers_ || width == 0 || data.size() != width || !answersReadLocked(pointer_))
        return kI2cNotAcknowledged;
    const uint64_t value = readValueLocked(pointer_);
    if (layout_.bigEndian)
        ByteOrder::writeBig(data, value, width);
    else
        ByteOrder::writeLittle(data, value, width);
    return kI2cAcknowledged;
}

uint64_t RegisterChip::readValueLocked(uint8_t reg) const {
    return storedLocked(reg);
}

uint64_t RegisterChip::storedLocked(uint8_t reg) const {
    const auto found = values_.find(reg);
    // A register that was never preset or written reads as 0.
    return found == values_.end() ? 0 : found->second;
}

uint64_t RegisterChip::value(uint8_t reg) const {
    std::lock_guard lock(mutex_);
    return storedLocked(reg);
}

void RegisterChip::preset(uint8_t reg, uint64_t value) {
    std::lock_guard lock(mutex_);
    values_[reg] = value;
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
    return log_.entries();
}

}  // namespace Marlix::Emulator
