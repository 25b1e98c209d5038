/*
 * Emulates the generator as stored state from which its output is worked out on demand. Register
 * writes, raw commands and waveform uploads change the registers, potentiometers, relay and memory
 * under mutex_, then notify the listener once the lock is released. The queries take the same lock
 * and derive clock, frequency and burst end afresh through playingLocked, so no playing state is
 * kept that could go stale. Playing needs an uploaded waveform, a valid clock, a nonzero increment
 * and the play bit, and time counts from the latest control write.
 */
#include "emulator/vk1/vk1generator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <utility>

#include "emulator/byteorder.h"

namespace Marlix::Emulator {
namespace {

constexpr uint16_t kClockCode = 41;
constexpr uint16_t kIncrement = 44;
constexpr uint16_t kControl = 48;
constexpr uint16_t kBurstCount = 49;
constexpr uint16_t kDivider = 52;
// The generator's registers: the first byte of each and its width.
constexpr std::array<std::pair<uint16_t, int>, 5> kOwned{{{41, 1}, {44, 3}, {48, 1}, {49, 2}, {52, 2}}};

constexpr uint8_t kPlays = 0x80;
constexpr uint8_t kCountedBurst = 0x20;
constexpr uint8_t kAwaitsTriggerInput = 0x08;
constexpr uint8_t kPotCommand = 0xF4;
constexpr uint8_t kRelayCommand = 0xF5;
constexpr int kPhaseBits = 23;
constexpr uint32_t kPhaseMask = (1u << kPhaseBits) - 1;
constexpr double kBaseClock = 50e6;
// Indexed by code - 18 and applied to 100 MHz: code 18 gives 25 MHz, code 31 about 2.38 Hz.
constexpr std::array<double, 14> kClockDividers = {4,   5,    10,    20,    40,     80,      160,
                                                   640, 2560, 10240, 40960, 163840, 2621440, 41943040};
// Indexed by code - 33 and applied to 50 MHz before register 52 divides further.
constexpr std::array<double, 15> kRateDividers = {2,   4,    5,     10,    20,     40,      80,      160,
                                                  640, 2560, 10240, 40960, 163840, 2621440, 41943040};
// The sample whose converter value is exactly 0, since 0x8000 >> 2 is 8192. It gives the level at
// rest.
constexpr uint16_t kZeroCode = 0x8000;
constexpr double kConverterHalf = 8192.0;  // 14 bits

// True for any byte inside a register, so 45 and 46 belong to register 44, while 42, 43 and 47
// belong to none.
bool owned(std::size_t address) {
    return std::any_of(kOwned.begin(), kOwned.end(), [address](const auto& reg) {
        return address >= reg.first && address < reg.first + static_cast<std::size_t>(reg.second);
    });
}

std::string hexBytes(std::span<const uint8_t> data) {
    std::string text;
    for (const uint8_t byte : data) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X", byte);
        text += (text.empty() ? "" : " ") + std::string(two);
    }
    return text;
}

// The converter takes the top 14 bits of a sample.
double converterValue(uint16_t sample) {
    // Maps to -1 for sample 0 and to 8191 / 8192 for 0xFFFF, so positive full scale is one step
    // short of 1.
    return (static_cast<double>(sample >> 2) - kConverterHalf) / kConverterHalf;
}

}  // namespace

EmulatedVk1Generator::EmulatedVk1Generator(Vk1GeneratorModel model, TimeSource now)
    : model_(model), now_(std::move(now)) {}

void EmulatedVk1Generator::reset() {
    // The time source is called before the lock is taken, here and in the other methods that need
    // the time, so this outside callback does not run while mutex_ is held.
    const double now = now_();
    {
        std::lock_guard lock(mutex_);
        // With no registers stored, control reads 0 and nothing plays. The potentiometers, their
        // selected set and the relay keep their state, as they are not part of the FPGA.
        registers_.clear();
        memory_.clear();
        burstTaken_ = false;
        logLocked(now, "FPGA configured: generator reset");
    }
    listener_.notify();
}

// The starting address alone decides whether a block is taken. Five bytes at 44 are accepted and
// run on through 48, so they also restart the playing time.
void EmulatedVk1Generator::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    if (data.empty() || !owned(address))
        return;
    const double now = now_();
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < data.size(); ++i) {
            registers_[static_cast<uint16_t>(address + i)] = data[i];
            // Writing the control byte restarts the waveform at the current time and arms a new
            // burst end, even when the value is unchanged. Writes to other registers keep the
            // start time.
            if (address + i == kControl) {
                controlTime_ = now;
                burstTaken_ = false;
            }
        }
        logLocked(now, "FPGA " + std::to_string(address) + " := " + hexBytes(data));
    }
    // Called after the lock's scope ends, because a listener that asks for drive() would otherwise
    // wait on a mutex its own thread holds.
    listener_.notify();
}

bool EmulatedVk1Generator::rawCommand(std::span<const uint8_t> command, std::string& why) {
    // Length, command byte and register or state range are all checked before anything changes, so
    // a refused packet leaves no trace in the state or the log.
    const bool pot = command.size() == 4 && command[0] == kPotCommand && command[1] <= 5;
    const bool relay = command.size() == 2 && command[0] == kRelayCommand && command[1] <= 1;
    if (!pot && !relay) {
        why = "generator command: bad packet";
        return false;
    }
    const double now = now_();
    {
        std::lock_guard lock(mutex_);
        if (relay) {
            relay_ = command[1] == 1;
            logLocked(now, "relay " + std::to_string(command[1]));
        } else {
            // Set bytes that are no set switch between the sets and hold no level.
            if (const auto set = vk1PotSetIndex(command[3])) {
                // Each set keeps its own values. Register 2 also makes its set the one drive()
                // uses, so writing another register of a different set has no effect on the output
                // until that set's register 2 is written.
                pots_[*set].values[command[1]] = command[2];
                if (command[1] == 2)
                    set_ = set;
            }
            logLocked(now, "pot " + std::to_string(command[1]) + " := " + std::to_string(command[2]) +
                               " on " + std::to_string(command[3]));
        }
    }
    listener_.notify();
    return true;
}

bool EmulatedVk1Generator::writeMemory(std::span<const uint8_t> begin, std::span<const uint8_t> data,
                                       std::string& why) {
    const double now = now_();
    {
        std::lock_guard lock(mutex_);
        if (begin.size() != 9) {
            why = "waveform upload without its placement";
            logLocked(now, why);
            return false;
        }
        // Byte 0 of the begin command is skipped, bytes 1 to 3 hold the mask and bytes 4 to 6 the
        // step.
        const auto mask = static_cast<uint32_t>(ByteOrder::readLittle(begin.subspan(1), 3));
        const auto step = static_cast<uint32_t>(ByteOrder::readLittle(begin.subspan(4), 3));
        // A zero step is caught here to avoid dividing by it, and the placement check below then
        // refuses it.
        const uint32_t samples = step == 0 ? 0 : (uint32_t{1} << kPhaseBits) / step;
        // The step must be a power of two below 2^23, the mask must clear exactly the bits below
        // the step, and the data must hold two bytes per sample. A step of 128 means 65536
        // samples, mask 0xFFFF80 and 131072 bytes. The largest step, 2^22, leaves 2 samples. On
        // failure the old memory stays as it was.
        const bool placed = std::has_single_bit(step) && step < (1u << kPhaseBits) &&
                            mask == (0xFFFFFFu & ~(step - 1)) && data.size() == 2 * std::size_t{samples};
        if (!placed) {
            why = "waveform upload whose placement does not fit its samples";
            logLocked(now, why);
            return false;
        }
        // The start time is not touched, so a waveform replaced while playing carries on with the
        // same timing.
        memory_.resize(samples);
        for (std::size_t i = 0; i < samples; ++i)
            memory_[i] = readLE16(data.subspan(2 * i));
        logLocked(now, "upload " + std::to_string(samples) + " samples at " + hexBytes(begin.subspan(1, 3)) +
                           " / " + hexBytes(begin.subspan(4, 3)));
    }
    listener_.notify();
    return true;
}

// Joins the bytes with the lowest address least significant, and unwritten bytes count as 0. The
// bytes 8E 06 00 at 44 give 1678. The caller must hold mutex_.
uint32_t EmulatedVk1Generator::registerValue(uint16_t address, int width) const {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const auto found = registers_.find(static_cast<uint16_t>(address + i));
        value |= uint32_t{found != registers_.end() ? found->second : uint8_t{0}} << (8 * i);
    }
    return value;
}

// Needs mutex_ held. Codes outside 17 to 31 and 33 to 47 give no clock, and that includes the
// reset value 0.
std::optional<double> EmulatedVk1Generator::clockLocked() const {
    const uint32_t code = registerValue(kClockCode, 1);
    if (code == 17)
        return kBaseClock;
    if (code >= 18 && code <= 31)
        return 2.0 * kBaseClock / kClockDividers[code - 18];
    if (code >= 33 && code <= 47) {
        const double u = kRateDividers[code - 33];
        const uint32_t divider = registerValue(kDivider, 2);
        // The divider of 5 uses register 52 as it is, the others add one. Code 35 with 10 gives 50
        // MHz / 5 / 10 = 1 MHz; code 36 with 9 gives 50 MHz / 10 / 10 = 500 kHz. A zero register
        // under code 35 would divide by zero, so it yields no clock.
        const double over = u == 5 ? divider : divider + 1.0;
        if (over > 0.0)
            return kBaseClock / u / over;
    }
    return std::nullopt;
}

// The one place that decides whether the generator plays, shared by drive, timing, playedFrequency
// and takeEndedBurst so that they agree. Call it with mutex_ held. A burst that has ended still
// counts as playing here, with its end in the past.
std::optional<EmulatedVk1Generator::Playing> EmulatedVk1Generator::playingLocked() const {
    const uint32_t control = registerValue(kControl, 1);
    const auto clock = clockLocked();
    const uint32_t increment = registerValue(kIncrement, 3) & kPhaseMask;
    if ((control & kPlays) == 0 || (control & kAwaitsTriggerInput) != 0 || !clock || increment == 0 ||
        memory_.empty())
        return std::nullopt;
    Playing playing;
    // The accumulator wraps once per waveform period, so the memory's length does not enter. At 50
    // MHz an increment of 1678 gives 50e6 * 1678 / 8388608, about 10002 Hz.
    playing.frequency = *clock * increment / static_cast<double>(1u << kPhaseBits);
    playing.start = controlTime_;
    // The frequency is above 0 here because a zero increment was turned away. A count of 10 at 1
    // kHz ends 10 ms after the start, and a count of 0 ends at the start itself.
    if ((control & kCountedBurst) != 0)
        playing.end = playing.start + registerValue(kBurstCount, 2) / playing.frequency;
    return playing;
}

GeneratorDrive EmulatedVk1Generator::drive() const {
    std::lock_guard lock(mutex_);
    GeneratorDrive drive;
    drive.connected = relay_;
    drive.sourceOhms = kVk1GeneratorOhms;
    // Until a set has been selected, amplitude and offset are 0 and so is each level. The relay's
    // state is reported separately and does not alter the levels.
    const double amplitude = set_ ? model_.amplitude(*set_, pots_[*set_]) : 0.0;
    const double offset = set_ ? model_.offset(*set_, pots_[*set_]) : 0.0;
    // The clamp applies to the sum of offset and signal, so a large offset flattens one side of
    // the waveform.
    const auto level = [&](uint16_t sample) {
        return std::clamp(offset + amplitude * converterValue(sample), -kVk1GeneratorLimit,
                          kVk1GeneratorLimit);
    };
    // The zero code leaves the clamped offset alone. It is also the single entry of levels while
    // nothing plays, so levels is not empty.
    drive.restLevel = level(kZeroCode);
    drive.levels = {drive.restLevel};
    const auto playing = playingLocked();
    if (!playing)
        return drive;
    drive.levels.resize(memory_.size());
    std::transform(memory_.begin(), memory_.end(), drive.levels.begin(), level);
    // The whole memory is one period, so the sample rate is the frequency times the sample count:
    // 65536 samples at 1 kHz give 65.536 MHz.
    drive.sampleRate = playing->frequency * static_cast<double>(memory_.size());
    drive.startTime = playing->start;
    if (playing->end)
        drive.endTime = *playing->end;
    return drive;
}

void EmulatedVk1Generator::setChangeListener(std::function<void()> listener) {
    listener_.set(std::move(listener));
}

std::optional<GeneratorTiming> EmulatedVk1Generator::timing() const {
    std::lock_guard lock(mutex_);
    const auto playing = playingLocked();
    if (!playing)
        return std::nullopt;
    // The period is the reciprocal of a frequency that playingLocked guarantees to be above 0.
    return GeneratorTiming{playing->start, 1.0 / playing->frequency, playing->end};
}

std::optional<double> EmulatedVk1Generator::playedFrequency() const {
    std::lock_guard lock(mutex_);
    const auto playing = playingLocked();
    return playing ? std::optional<double>(playing->frequency) : std::nullopt;
}

bool EmulatedVk1Generator::takeEndedBurst() {
    const double now = now_();
    std::lock_guard lock(mutex_);
    const auto playing = playingLocked();
    // The qualified name reaches the namespace's function instead of this method. burstTaken_ is
    // what limits a burst to one report, and a control write or a reset clears it.
    if (!Emulator::takeEndedBurst(playing ? playing->end : std::nullopt, now, burstTaken_))
        return false;
    logLocked(now, "burst ended");
    return true;
}

std::vector<Vk1GeneratorLogEntry> EmulatedVk1Generator::log() const {
    std::lock_guard lock(mutex_);
    return log_.entries();
}

// Returns a copy made under the lock, so later uploads do not change it. A step of 1 allows
// 8388608 samples, which makes that copy 16 MiB.
std::vector<uint16_t> EmulatedVk1Generator::memory() const {
    std::lock_guard lock(mutex_);
    return memory_;
}

// Takes no lock itself: callers already hold mutex_, and locking it again on the same thread would
// be undefined.
void EmulatedVk1Generator::logLocked(double time, std::string what) {
    log_.push_back({time, std::move(what)});
}

}  // namespace Marlix::Emulator
