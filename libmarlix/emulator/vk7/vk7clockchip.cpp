/*
 * Emulates a register-addressed clock chip: write() takes its first byte as the register pointer,
 * stores the rest from there on, then lets startLocking() judge the stored registers and written()
 * follow the generator's block and take-over sequence. The input and mode lists therefore have to
 * be in place before register 246 is written, and the block before the three take-over writes.
 * Queries and the status byte are worked out from lock_, the fault knobs and the registers when
 * asked. One mutex guards this state; helpers such as lockLocked() expect it held, and write()
 * calls the listeners after releasing it.
 */
#include "emulator/vk7/vk7clockchip.h"

#include <cmath>
#include <utility>

#include "emulator/byteorder.h"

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

constexpr uint8_t kClockStatusRegister = 218;
constexpr uint8_t kInputMissing = 0x0C;
constexpr uint8_t kNotLocked = 0x10;
constexpr uint8_t kOutputRegister = 230;
constexpr uint8_t kOutputsDisabled = 0x10;
constexpr uint8_t kDriverRegister = 34;
constexpr uint8_t kDriverBits = 3;
// The output list's first register, and the value there that makes 16.369 MHz.
constexpr uint8_t kOutputListFirst = 86;
constexpr uint8_t kCalibrationFirst = 235;
constexpr uint8_t kCalibrationLast = 237;
// A reference more than this far off the frequency the input list was made for does not lock.
constexpr double kReferenceTolerance = 1e-4;

struct MaskedValue {
    uint8_t reg;
    uint8_t value;
    uint8_t mask;
};

// Takes lists of either length, 16 input entries or 11 mode entries. Both sides are masked, so
// bits outside a mask do not count: register 48 holding 0xD6 still matches 0x56, since its mask is
// 0x7F.
bool matches(const std::array<uint8_t, 256>& page0, const auto& list) {
    for (const MaskedValue& entry : list)
        if ((page0[entry.reg] & entry.mask) != (entry.value & entry.mask))
            return false;
    return true;
}

struct InputList {
    bool external;
    double referenceHz;  // 0: the chip's own crystal
    std::array<MaskedValue, 16> entries;
};

constexpr std::array<uint8_t, 16> kInputRegisters{28, 29, 30, 48, 49, 50, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106};
constexpr std::array<uint8_t, 16> kInputMasks{0xFF, 0xFF, 0xFF, 0x7F, 0x7F, 0x3F, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

constexpr InputList inputList(bool external, double referenceHz, std::array<uint8_t, 16> values) {
    InputList list{external, referenceHz, {}};
    for (std::size_t i = 0; i < values.size(); ++i)
        list.entries[i] = {kInputRegisters[i], values[i], kInputMasks[i]};
    return list;
}

// Other code picks lists here by position: [1] supplies the external value of register 28 and the
// 10 MHz output, [2] the 16.369 MHz output, so the order has to stay. No two lists can match at
// once, as they differ in register 28 or 97.
constexpr std::array<InputList, 3> kInputLists{
    inputList(false, 0.0, {21, 144, 160, 86, 16, 198, 23, 59, 100, 81, 0, 0, 241, 63, 0, 128}),
    inputList(true, 10e6, {10, 8, 160, 60, 21, 199, 0, 98, 0, 0, 0, 0, 1, 0, 0, 128}),
    inputList(true, 16.369e6, {10, 8, 160, 60, 21, 199, 23, 59, 100, 81, 0, 0, 241, 63, 0, 128}),
};

struct ModeList {
    int mode;
    double baseClock;
    std::array<MaskedValue, 11> entries;
};

constexpr ModeList modeList(int mode, double baseClock, uint8_t bit4, uint8_t reg54) {
    ModeList list{mode, baseClock, {}};
    list.entries[0] = {51, bit4, 0x10};
    // Register 52 takes no part, so registers 53..62 land in entries 1..10 behind register 51 in
    // entry 0. Register 54 tells mode 1 (value 3) from mode 3 (value 8).
    for (uint8_t reg = 53; reg <= 62; ++reg)
        list.entries[reg - 52] = {reg, reg == 54 ? reg54 : reg == 59 ? uint8_t{1} : uint8_t{0}, 0xFF};
    return list;
}

constexpr std::array<ModeList, 3> kModeLists{
    modeList(0, 250e6, 0x10, 0),
    modeList(1, 200e6, 0, 3),
    modeList(3, 200e6, 0, 8),
};

// Counts a read against a fault; true while the fault shows.
bool shows(auto& fault) {
    if (fault.always)
        return true;
    if (fault.reads == 0)
        return false;
    --fault.reads;
    return true;
}

}  // namespace

EmulatedVk7ClockChip::EmulatedVk7ClockChip() {
    // Power-on state of our model: outputs disabled, clock output driver off, and bits the driver's
    // masked writes must keep.
    auto& page0 = pages_[0];
    page0[kDriverRegister] = 0xC0 | kDriverBits;
    page0[47] = 0x14;
    page0[48] = 0x80;
    page0[49] = 0x80;
    page0[50] = 0xC0;
    page0[51] = 0x07;
    page0[kOutputRegister] = kOutputsDisabled;
    page0[235] = 0x5B;
    page0[236] = 0x2E;
    page0[237] = 0xA6;
}

int EmulatedVk7ClockChip::page() const {
    return pages_[0][kPageRegister] & 1;
}

uint8_t& EmulatedVk7ClockChip::at(std::size_t reg) {
    // The page register is on both pages.
    return pages_[reg == kPageRegister ? 0 : page()][reg];
}

uint8_t EmulatedVk7ClockChip::write(std::span<const uint8_t> data) {
    bool changed = false;
    GeneratorClockListener listener;
    std::optional<double> clock;
    bool outputChanged = false;
    GeneratorClockListener outputListener;
    std::optional<double> output;
    {
        // The braces end the lock before the listeners run. A listener that asks the chip for
        // generatorClock() would otherwise deadlock, as std::mutex is not recursive.
        std::lock_guard lock(mutex_);
        if (data.empty())
            return kI2cAcknowledged;
        pointer_ = data[0];
        const std::size_t first = pointer_;
        // Taken before the loop, since the data may run over register 255 and change the page.
        const bool onPage0 = page() == 0;
        // The refusal goes by the register a write starts at: a longer write that begins lower and
        // runs across it passes. A pointer-only write is neither refused nor counted.
        if (onPage0 && data.size() > 1 && refusedWrites_ != 0 && refusedRegister_ == first) {
            --refusedWrites_;
            logLocked(Vk7ClockChipLogEntry::Kind::Note, data[0], data[1], "write refused");
            return kI2cNotAcknowledged;
        }
        for (const uint8_t byte : data.subspan(1)) {
            const auto reg = static_cast<uint8_t>(pointer_);
            logLocked(Vk7ClockChipLogEntry::Kind::Write, reg, byte);
            // Status and the chip's calibration are read-only.
            const bool readOnly =
                page() == 0 && (reg == kClockStatusRegister || (reg >= kCalibrationFirst && reg <= kCalibrationLast));
            if (!readOnly)
                at(pointer_) = byte;
            // After 255 comes 0: three data bytes from 254 go to 254, 255 and 0, the last on the
            // page the second one selected.
            pointer_ = (pointer_ + 1) % 256;
        }
        // Locking has to come before clockOutputLocked() below, which depends on the new lock_.
        // The length test keeps a pointer-only write to 246 from locking again while the register
        // still holds 2.
        if (onPage0 && first == kLockRegister && data.size() > 1 && pages_[0][kLockRegister] == kStartLocking)
            startLocking();
        changed = written(first, data.size() - 1);
        listener = listener_;
        clock = clock_;
        output = clockOutputLocked();
        outputChanged = output != output_;
        output_ = output;
        outputListener = outputListener_;
    }
    if (changed && listener)
        listener(clock);
    if (outputChanged && outputListener)
        outputListener(output);
    return kI2cAcknowledged;
}

void EmulatedVk7ClockChip::startLocking() {
    // Dropped first, so a failed attempt leaves the chip unlocked even if it was locked before.
    lock_.reset();
    const auto& page0 = pages_[0];
    const InputList* input = nullptr;
    for (const InputList& list : kInputLists)
        if (matches(page0, list.entries))
            input = &list;
    const ModeList* mode = nullptr;
    for (const ModeList& list : kModeLists)
        if (matches(page0, list.entries))
            mode = &list;
    std::string why;
    // The order matters: the null checks guard the dereferences below, and the reference has to
    // exist before its frequency is compared. The tolerance is relative, 1000 Hz at 10 MHz, so
    // 10.0005 MHz locks and 10.002 MHz does not. Faults set for a number of reads do not stop
    // locking; they show in the status alone.
    if (input == nullptr)
        why = "no lock: the input list is none the chip knows";
    else if (mode == nullptr)
        why = "no lock: the clock-mode list is none the chip knows";
    else if (input->external && !externalReference_)
        why = "no lock: no reference at the external input";
    else if (input->external &&
             std::fabs(*externalReference_ - input->referenceHz) > kReferenceTolerance * input->referenceHz)
        why = "no lock: the input list is for " + std::to_string(input->referenceHz) + " Hz, the reference is " +
              std::to_string(*externalReference_) + " Hz";
    else if (!inputPresent())
        why = "no lock: the input clock is missing";
    else if (noLock_.always)
        why = "no lock: the chip is set not to lock";
    if (!why.empty()) {
        logLocked(Vk7ClockChipLogEntry::Kind::Note, kLockRegister, kStartLocking, why);
        return;
    }
    lock_ = Vk7ClockLock{mode->mode, input->external, mode->baseClock};
    logLocked(Vk7ClockChipLogEntry::Kind::Note, kLockRegister, kStartLocking,
              "locked: clock mode " + std::to_string(mode->mode) + (input->external ? ", external" : ", internal") +
                  " input, base clock " + std::to_string(mode->baseClock) + " Hz");
}

bool EmulatedVk7ClockChip::written(std::size_t first, std::size_t count) {
    if (page() != 0 || count == 0)
        return false;
    // Stops the generator clock whether or not locking succeeded, and demands a new block before
    // the next take-over. A change is reported if a clock was running, so locking twice in a row
    // tells the listener once.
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
    // Writes to other registers, bar the two cases above, may come between the three steps; they
    // leave the step count as it is.
    if (first != kTakeOverRegister || count != 1)
        return false;
    const uint8_t value = pages_[0][kTakeOverRegister];
    // A wrong value restarts the sequence, but 0x10 counts as its first step: 0x10, 0x10, 0x00,
    // 0x60 goes through steps 1, 1, 2, 3 and takes over.
    takeOverStep_ = value == kTakeOver[takeOverStep_] ? takeOverStep_ + 1 : (value == kTakeOver[0] ? 1 : 0);
    if (takeOverStep_ < kTakeOver.size())
        return false;
    takeOverStep_ = 0;
    // The flag stays set after a take-over, so three more writes take over whatever value the
    // registers hold then, until the next locking clears it.
    if (!blockWritten_)
        return false;
    const uint64_t v = ByteOrder::readBig(std::span(pages_[0]).subspan(kValueFirst), kValueLength);
    // v = 0 gives 240 MHz and v = 1073741823, a third of the scale, 160 MHz. Above v = 3221225469
    // the result is negative and counts as no clock.
    const double hertz = kReferenceHz - static_cast<double>(v) * kReferenceHz / kValueScale;
    const std::optional<double> next = hertz > 0.0 ? std::optional(hertz) : std::nullopt;
    const bool changed = next != clock_;
    clock_ = next;
    return changed;
}

bool EmulatedVk7ClockChip::inputPresent() const {
    if (lossOfSignal_.always)
        return false;
    // Register 28 selects the input the PLL takes.
    const bool external = pages_[0][kInputLists[1].entries[0].reg] == kInputLists[1].entries[0].value;
    return !external || externalReference_.has_value();
}

std::optional<Vk7ClockLock> EmulatedVk7ClockChip::lockLocked() const {
    // lock_ itself survives these conditions: when a reference is connected again or a fault is
    // cleared, the chip counts as locked without a new write of register 246.
    if (!lock_ || noLock_.always || lossOfSignal_.always || (lock_->external && !externalReference_))
        return std::nullopt;
    return lock_;
}

uint8_t EmulatedVk7ClockChip::statusLocked() {
    uint8_t status = 0;
    // shows() uses up a counted read, so it comes second and is skipped when the condition already
    // holds. After setLossOfSignal(2) on a locked chip, three status reads give 0x1C, 0x1C and 0.
    if (!inputPresent() || shows(lossOfSignal_))
        status |= kInputMissing | kNotLocked;
    if (!lockLocked() || shows(noLock_))
        status |= kNotLocked;
    return status;
}

uint8_t EmulatedVk7ClockChip::read(std::span<uint8_t> data) {
    std::lock_guard lock(mutex_);
    for (uint8_t& byte : data) {
        const auto reg = static_cast<uint8_t>(pointer_);
        // The status is worked out per byte, so a longer read that passes register 218 also uses
        // up one counted fault read.
        byte = page() == 0 && reg == kClockStatusRegister ? statusLocked() : at(pointer_);
        logLocked(Vk7ClockChipLogEntry::Kind::Read, reg, byte);
        pointer_ = (pointer_ + 1) % 256;
    }
    return kI2cAcknowledged;
}

void EmulatedVk7ClockChip::logLocked(Vk7ClockChipLogEntry::Kind kind, uint8_t reg, uint8_t value, std::string note) {
    log_.push_back({kind, std::chrono::steady_clock::now(), reg == kPageRegister ? 0 : page(), reg, value, std::move(note)});
}

void EmulatedVk7ClockChip::setGeneratorClockListener(GeneratorClockListener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void EmulatedVk7ClockChip::setClockOutputListener(GeneratorClockListener listener) {
    std::lock_guard lock(mutex_);
    outputListener_ = std::move(listener);
}

std::optional<double> EmulatedVk7ClockChip::clockOutput() const {
    std::lock_guard lock(mutex_);
    return clockOutputLocked();
}

std::optional<double> EmulatedVk7ClockChip::clockOutputLocked() const {
    if ((pages_[0][kDriverRegister] & kDriverBits) != 0 || !lockLocked())
        return std::nullopt;
    // Index 6 is register 97, whose value 23 is also what register 86 must hold for 16.369 MHz;
    // other values there give 10 MHz.
    const InputList& fast = kInputLists[2];
    return pages_[0][kOutputListFirst] == fast.entries[6].value ? fast.referenceHz : kInputLists[1].referenceHz;
}

std::optional<double> EmulatedVk7ClockChip::generatorClock() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

uint8_t EmulatedVk7ClockChip::registerAt(int page, uint8_t reg) const {
    std::lock_guard lock(mutex_);
    // Register 218 comes back as stored, not as the status read() reports, and no counted fault
    // read is used up.
    return pages_[page & 1][reg];
}

void EmulatedVk7ClockChip::setExternalReference(std::optional<double> hertz) {
    std::lock_guard lock(mutex_);
    externalReference_ = hertz;
}

void EmulatedVk7ClockChip::setLossOfSignal(std::optional<uint32_t> reads) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier setting: no count gives {true, 0}, a count of 3 gives {false, 3}.
    lossOfSignal_ = {!reads.has_value(), reads.value_or(0)};
}

void EmulatedVk7ClockChip::setNoLock(std::optional<uint32_t> reads) {
    std::lock_guard lock(mutex_);
    noLock_ = {!reads.has_value(), reads.value_or(0)};
}

void EmulatedVk7ClockChip::refuseWrites(uint8_t reg, uint32_t count) {
    std::lock_guard lock(mutex_);
    refusedRegister_ = reg;
    refusedWrites_ = count;
}

std::optional<Vk7ClockLock> EmulatedVk7ClockChip::lock() const {
    std::lock_guard lock(mutex_);
    return lockLocked();
}

bool EmulatedVk7ClockChip::outputsEnabled() const {
    std::lock_guard lock(mutex_);
    return (pages_[0][kOutputRegister] & kOutputsDisabled) == 0;
}

bool EmulatedVk7ClockChip::clockOutputDriverOn() const {
    std::lock_guard lock(mutex_);
    return (pages_[0][kDriverRegister] & kDriverBits) == 0;
}

std::optional<double> EmulatedVk7ClockChip::sampleClock() const {
    std::lock_guard lock(mutex_);
    // Calls lockLocked(), since lock() would take the mutex a second time.
    const auto locked = lockLocked();
    if (!locked || (pages_[0][kOutputRegister] & kOutputsDisabled) != 0)
        return std::nullopt;
    return locked->baseClock;
}

std::vector<Vk7ClockChipLogEntry> EmulatedVk7ClockChip::log() const {
    std::lock_guard lock(mutex_);
    return log_.entries();
}

}  // namespace Marlix::Emulator
