/*
 * Keeps two pages of registers and derives the generator clock from what is written to them. A
 * clock appears once the value block has been written and the take-over bytes have then followed
 * one by one; a start of locking drops it. written judges each finished write, and write passes
 * any change on to the listener.
 */
#include "emulator/vk7clockchip.h"

namespace Marlix::Emulator {
namespace {

constexpr std::size_t kPageRegister = 255;
constexpr std::size_t kBlockFirst = 0x98;
constexpr std::size_t kBlockLength = 22;
constexpr std::size_t kValueFirst = 0x9F;
constexpr std::size_t kValueLength = 7;
constexpr std::size_t kTakeOverRegister = 0x3F;
constexpr std::array<uint8_t, 3> kTakeOver{0x10, 0x00, 0x60};
constexpr std::size_t kLockRegister = 246;
constexpr uint8_t kStartLocking = 2;
constexpr double kReferenceHz = 2.4e8;
constexpr double kValueScale = 3221225469.0;

}  // namespace

uint8_t& EmulatedVk7ClockChip::at(std::size_t reg) {
    // The page register is on both pages.
    const std::size_t page = reg == kPageRegister ? 0 : pages_[0][kPageRegister] & 1;
    return pages_[page][reg];
}

uint8_t EmulatedVk7ClockChip::write(std::span<const uint8_t> data) {
    bool changed = false;
    GeneratorClockListener listener;
    std::optional<double> clock;
    {
        std::lock_guard lock(mutex_);
        if (data.empty())
            return kI2cAcknowledged;
        pointer_ = data[0];
        const std::size_t first = pointer_;
        // The page is looked up anew for each byte, so a write that runs over register 255 can
        // switch the page for the bytes after it.
        for (const uint8_t byte : data.subspan(1)) {
            at(pointer_) = byte;
            pointer_ = (pointer_ + 1) % 256;
        }
        changed = written(first, data.size() - 1);
        listener = listener_;
        clock = clock_;
    }
    // Called with the mutex released, so that the listener can ask this chip for its clock.
    if (changed && listener)
        listener(clock);
    return kI2cAcknowledged;
}

// Goes by where a write starts: a longer write that merely passes over the lock or take-over
// register has no effect here. A write of the address alone has count 0.
bool EmulatedVk7ClockChip::written(std::size_t first, std::size_t count) {
    if ((pages_[0][kPageRegister] & 1) != 0 || count == 0)
        return false;
    if (first == kLockRegister && pages_[0][kLockRegister] == kStartLocking) {
        blockWritten_ = false;
        takeOverStep_ = 0;
        const bool hadClock = clock_.has_value();
        clock_.reset();
        return hadClock;
    }
    if (first == kBlockFirst && count >= kBlockLength) {
        blockWritten_ = true;
        takeOverStep_ = 0;
        return false;
    }
    if (first != kTakeOverRegister || count != 1)
        return false;
    const uint8_t value = pages_[0][kTakeOverRegister];
    // A wrong byte starts the sequence over, but a first byte counts at once: 0x10, 0x10, 0x00,
    // 0x60 still completes it. Writes to other registers in between do not disturb it.
    takeOverStep_ = value == kTakeOver[takeOverStep_] ? takeOverStep_ + 1 : (value == kTakeOver[0] ? 1 : 0);
    if (takeOverStep_ < kTakeOver.size())
        return false;
    takeOverStep_ = 0;
    if (!blockWritten_)
        return false;
    // Seven bytes, highest first, as they stand at take-over. A value of 0 gives 240 MHz and
    // 1073741823, a third of the scale, gives 160 MHz; from the full scale on there is no clock.
    uint64_t v = 0;
    for (std::size_t i = 0; i < kValueLength; ++i)
        v = v << 8 | pages_[0][kValueFirst + i];
    const double hertz = kReferenceHz - static_cast<double>(v) * kReferenceHz / kValueScale;
    const std::optional<double> next = hertz > 0.0 ? std::optional(hertz) : std::nullopt;
    const bool changed = next != clock_;
    clock_ = next;
    return changed;
}

uint8_t EmulatedVk7ClockChip::read(std::span<uint8_t> data) {
    std::lock_guard lock(mutex_);
    for (uint8_t& byte : data) {
        byte = at(pointer_);
        pointer_ = (pointer_ + 1) % 256;
    }
    return kI2cAcknowledged;
}

void EmulatedVk7ClockChip::setGeneratorClockListener(GeneratorClockListener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::optional<double> EmulatedVk7ClockChip::generatorClock() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

uint8_t EmulatedVk7ClockChip::registerAt(int page, uint8_t reg) const {
    std::lock_guard lock(mutex_);
    return pages_[page & 1][reg];
}

}  // namespace Marlix::Emulator
