#include "emulator/vk7/vk7wordchip.h"

#include <array>

#include "emulator/byteorder.h"

namespace Marlix::Emulator {
namespace {

constexpr uint8_t kInputPort = 0;
constexpr uint8_t kOutputPort = 2;
constexpr uint8_t kPolarity = 4;
constexpr uint8_t kConfiguration = 6;

constexpr std::array<uint8_t, 9> kRangeCodes{16, 20, 24, 32, 36, 40, 64, 68, 72};
constexpr uint8_t kRangeBits = 0x7C;
constexpr uint8_t kDcBit = 0x80;
constexpr uint8_t kSourceBits = 0x03;

}  // namespace

EmulatedVk7WordChip::EmulatedVk7WordChip(Layout layout, std::map<uint8_t, uint16_t> powerOn)
    : layout_(layout), values_(std::move(powerOn)) {}

uint8_t EmulatedVk7WordChip::write(std::span<const uint8_t> data) {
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

uint8_t EmulatedVk7WordChip::read(std::span<uint8_t> data) {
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

uint16_t EmulatedVk7WordChip::readValueLocked(uint8_t reg) const {
    return storedLocked(reg);
}

uint16_t EmulatedVk7WordChip::storedLocked(uint8_t reg) const {
    const auto found = values_.find(reg);
    return found == values_.end() ? 0 : found->second;
}

uint16_t EmulatedVk7WordChip::value(uint8_t reg) const {
    std::lock_guard lock(mutex_);
    return storedLocked(reg);
}

void EmulatedVk7WordChip::setAnswers(bool answers) {
    std::lock_guard lock(mutex_);
    answers_ = answers;
}

void EmulatedVk7WordChip::failWrites(uint32_t count) {
    std::lock_guard lock(mutex_);
    failingWrites_ = count;
}

std::vector<Vk7WordChipLogEntry> EmulatedVk7WordChip::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

EmulatedVk7CombiExpander::EmulatedVk7CombiExpander()
    // Our power-on state: every pin an input, outputs low, no inversion.
    : EmulatedVk7WordChip({true, 2, false}, {{kOutputPort, 0}, {kPolarity, 0}, {kConfiguration, 0xFFFF}}) {}

void EmulatedVk7CombiExpander::setOutsideLevels(uint16_t levels) {
    outside_ = levels;
}

uint16_t EmulatedVk7CombiExpander::readValueLocked(uint8_t reg) const {
    if (reg != kInputPort)
        return storedLocked(reg);
    const uint16_t inputs = storedLocked(kConfiguration);
    const uint16_t pins = static_cast<uint16_t>((inputs & outside_.load()) | (~inputs & storedLocked(kOutputPort)));
    return static_cast<uint16_t>(pins ^ storedLocked(kPolarity));
}

Vk7FrontEndState decodeVk7FrontEnd(uint8_t control) {
    Vk7FrontEndState state;
    state.control = control;
    for (std::size_t r = 0; r < kRangeCodes.size(); ++r)
        if ((control & kRangeBits) == kRangeCodes[r])
            state.voltsRange = static_cast<int>(r);
    state.dc = (control & kDcBit) != 0;
    state.source = control & kSourceBits;
    return state;
}

}  // namespace Marlix::Emulator
