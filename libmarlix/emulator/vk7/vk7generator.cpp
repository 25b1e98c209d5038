/*
 * Turns register writes, waveform uploads, I2C writes and clock changes into the voltage that the
 * generator puts on its terminal. Writers store the raw value under mutex_, log it, and call the
 * change listener once the lock is released. Nothing derived is kept: drive(), timing(),
 * burstEnd() and the state register work out the playback anew through playingLocked(), so they
 * agree on its start and end. Methods with names ending in Locked expect the caller to hold
 * mutex_.
 */
#include "emulator/vk7/vk7generator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "emulator/byteorder.h"
#include "emulator/sparebuffer.h"

namespace Marlix::Emulator {
namespace {

constexpr uint16_t kOutputEnable = 70;
constexpr uint16_t kVk7Control = 71;
constexpr uint16_t kVk7Divider = 73;
constexpr uint16_t kPlayLength = 77;
constexpr uint16_t kPeriodLength = 81;
constexpr uint16_t kBurstLow = 85;
constexpr uint16_t kState = 18;
constexpr uint16_t kSubMode = 117;
constexpr uint16_t kInvert = 118;
constexpr uint16_t kBurstHigh = 121;
constexpr std::size_t kRegisterCount = 128;
// The generator's registers: single bytes and the first byte of wider ones.
constexpr std::array<std::pair<uint16_t, int>, 15> kVk7Owned{{{70, 1},
                                                           {71, 1},
                                                           {73, 4},
                                                           {77, 4},
                                                           {81, 4},
                                                           {85, 2},
                                                           {87, 1},
                                                           {88, 1},
                                                           {89, 1},
                                                           {90, 1},
                                                           {113, 4},
                                                           {117, 1},
                                                           {118, 1},
                                                           {121, 2},
                                                           {124, 1}}};

constexpr uint8_t kPlay = 0x80;
constexpr uint8_t kUploadOpen = 0x82;
constexpr uint8_t kMemoryBit = 0x02;
constexpr uint8_t kVk7CountedBurst = 0x40;
constexpr uint8_t kAwaitsTrigger = 0x2C;  // trigger inputs in use, sample and segment bursts
constexpr uint8_t kStateIdle = 2;
constexpr uint8_t kStatePlaying = 1;
constexpr uint8_t kStateWaiting = 0;

constexpr uint8_t kRangeSwitchRegister = 2;
constexpr uint8_t kRelayRegister = 3;
constexpr uint8_t kRelayClosed = 0x80;
constexpr uint16_t kVk7ZeroCode = 0x8000;
constexpr double kFullScaleCode = 32767.0;

bool vk7Owned(std::size_t address) {
    return std::any_of(kVk7Owned.begin(), kVk7Owned.end(), [address](const auto& reg) {
        return address >= reg.first && address < reg.first + static_cast<std::size_t>(reg.second);
    });
}

// Range switch codes 6, 5 and 4 select ranges 0, 1 and 2; any other leaves no amplitude.
std::optional<int> rangeOf(uint8_t code) {
    if (code >= 4 && code <= 6)
        return 6 - code;
    return std::nullopt;
}

enum class Run { Idle, Waiting, Playing };

// 0x82 opens the memory instead of playing; a trigger input in use, a sample or segment burst or a
// triggered sub-mode waits for its trigger, which the emulator does not give.
Run runOf(uint8_t control, uint8_t subMode) {
    // 0x80 and 0xC0 play, 0x82 is idle because of the memory bit, and 0xA0 waits because bit 5
    // lies in the mask 0x2C. The idle test comes first, so an open memory never counts as waiting.
    if ((control & kPlay) == 0 || (control & kMemoryBit) != 0)
        return Run::Idle;
    return (control & kAwaitsTrigger) != 0 || subMode != 0 ? Run::Waiting : Run::Playing;
}

double limited(double volts) {
    return std::clamp(volts, -kVk7OutputLimit, kVk7OutputLimit);
}

}  // namespace

struct EmulatedVk7Generator::Playing {
    double rate = 0.0;
    double start = 0.0;
    std::optional<double> end;
    uint64_t length = 0;  // samples of the memory played
    uint64_t period = 0;  // samples of one period
};

// The converter takes {channel, code high byte, code low byte}, the 12-bit code in the top bits.
class EmulatedVk7Generator::Converter : public I2cDevice {
  public:
    explicit Converter(std::weak_ptr<EmulatedVk7Generator> generator) : generator_(std::move(generator)) {}
    uint8_t write(std::span<const uint8_t> data) override {
        // The bus shares ownership of this device, so a strong pointer would keep the generator
        // alive as long as the bus. Locking the weak one holds it for this write; once the
        // generator is gone, writes are not acknowledged.
        const auto generator = generator_.lock();
        // Channels past 3 are turned away here because writeConverter() indexes its four-element
        // array unchecked.
        if (!generator || data.size() != 3 || data[0] > 3)
            return kI2cNotAcknowledged;
        // The low four bits are dropped: {1, 0x65, 0x90} gives 0x6590 >> 4 = 0x659, which is code
        // 1625 on channel 1.
        generator->writeConverter(data[0], static_cast<uint16_t>(readBE16(data.subspan(1)) >> 4));
        return kI2cAcknowledged;
    }
    // Nothing on this board reads the converter back.
    uint8_t read(std::span<uint8_t>) override { return kI2cNotAcknowledged; }

  private:
    const std::weak_ptr<EmulatedVk7Generator> generator_;
};

// The port expander takes {register, value}; its outputs are not read back.
class EmulatedVk7Generator::Expander : public I2cDevice {
  public:
    explicit Expander(std::weak_ptr<EmulatedVk7Generator> generator) : generator_(std::move(generator)) {}
    uint8_t write(std::span<const uint8_t> data) override {
        const auto generator = generator_.lock();
        if (!generator || data.size() != 2)
            return kI2cNotAcknowledged;
        generator->writeExpander(data[0], data[1]);
        return kI2cAcknowledged;
    }
    uint8_t read(std::span<uint8_t>) override { return kI2cNotAcknowledged; }

  private:
    const std::weak_ptr<EmulatedVk7Generator> generator_;
};

// The 128 zeroed register bytes are allocated once and keep their size; reads at fixed addresses
// rely on it. With the control at 0 the generator starts idle.
EmulatedVk7Generator::EmulatedVk7Generator(Vk7GeneratorModel model, TimeSource now)
    : model_(model), now_(std::move(now)), registers_(kRegisterCount, 0) {}

// The generator has to be owned by a shared_ptr by now: otherwise weak_from_this() is empty and
// both chips would refuse their writes.
void EmulatedVk7Generator::plugInto(I2cBus& bus) {
    bus.plug(kVk7ConverterAddress, std::make_shared<Converter>(weak_from_this()));
    bus.plug(kVk7ExpanderAddress, std::make_shared<Expander>(weak_from_this()));
}

void EmulatedVk7Generator::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    // The first address alone decides: a block that starts at an owned register is stored whole,
    // including bytes that run on into its neighbours.
    if (data.empty() || !vk7Owned(address))
        return;
    const double now = now_();
    {
        std::lock_guard lock(mutex_);
        uint32_t value = 0;
        for (std::size_t i = 0; i < data.size() && address + i < registers_.size(); ++i) {
            registers_[address + i] = data[i];
            value |= i < 4 ? uint32_t{data[i]} << (8 * i) : 0;
            // Writing the control restarts play even with an unchanged value, since controlTime_
            // feeds the start time, and makes a counted burst reportable again.
            if (address + i == kVk7Control) {
                controlTime_ = now;
                burstTaken_ = false;
            }
        }
        logLocked(now, "FPGA " + std::to_string(address) + " := " + std::to_string(value));
    }
    // The listener runs after the lock is released because it may ask for drive(), which locks the
    // same non-recursive mutex.
    listener_.notify();
}

std::optional<uint8_t> EmulatedVk7Generator::readRegister(uint16_t address) {
    if (address != kState)
        return std::nullopt;
    const double now = now_();
    std::lock_guard lock(mutex_);
    const Run run = runOf(registers_[kVk7Control], registers_[kSubMode]);
    if (run != Run::Playing)
        return run == Run::Idle ? kStateIdle : kStateWaiting;
    const auto playing = playingLocked();
    // Without a clock or with a play length of 0 playingLocked() is empty, and the state still
    // reads playing, as it does for endless play. A counted burst turns idle at its end time
    // although the play bit stays set.
    return playing && playing->end && now >= *playing->end ? kStateIdle : kStatePlaying;
}

bool EmulatedVk7Generator::writeMemory(std::span<const uint8_t> begin, std::span<const uint8_t> data) {
    const double now = now_();
    {
        std::lock_guard lock(mutex_);
        // The checks form one chain, so failNextUpload_ is used up only by an upload that passes
        // the others; one refused earlier leaves the knob set.
        const char* refused = nullptr;
        if (registers_[kVk7Control] != kUploadOpen || begin.size() != 1)
            refused = "upload refused: the memory is not open for it";
        else if (data.size() % 2 != 0 || data.size() / 2 > kVk7WaveformMemorySamples)
            refused = "upload refused: not whole samples within the memory";
        else if (std::exchange(failNextUpload_, false))
            refused = "upload failed by the knob";
        if (refused != nullptr) {
            logLocked(now, refused);
            return false;
        }
        const std::size_t count = data.size() / 2;
        // The memory grows but never shrinks: 10 samples uploaded after 1000 replace the first 10
        // and leave the other 990 as they were.
        if (memory_.size() < count)
            memory_.resize(count, kVk7ZeroCode);
        for (std::size_t i = 0; i < count; ++i)
            memory_[i] = readLE16(data.subspan(2 * i));
        logLocked(now, "upload " + std::to_string(count) + " samples");
    }
    listener_.notify();
    return true;
}

void EmulatedVk7Generator::clockChanged(std::optional<double> hertz) {
    const double now = now_();
    {
        std::lock_guard lock(mutex_);
        // An empty hertz stops play. clockSince_ is set on every change, so a new frequency starts
        // the memory over as well.
        clock_ = hertz;
        clockSince_ = now;
        logLocked(now, hertz ? "DAC clock " + std::to_string(*hertz) : std::string("DAC clock stopped"));
    }
    listener_.notify();
}

void EmulatedVk7Generator::writeConverter(uint8_t channel, uint16_t code) {
    const double now = now_();
    {
        std::lock_guard lock(mutex_);
        converter_[channel] = code;
        logLocked(now, "converter " + std::to_string(channel) + " := " + std::to_string(code));
    }
    listener_.notify();
}

void EmulatedVk7Generator::writeExpander(uint8_t reg, uint8_t value) {
    const double now = now_();
    {
        std::lock_guard lock(mutex_);
        if (reg == kRangeSwitchRegister)
            rangeSwitch_ = value;
        else if (reg == kRelayRegister)
            relay_ = value;
        logLocked(now, "expander " + std::to_string(reg) + " := " + std::to_string(value));
    }
    listener_.notify();
}

// The caller holds mutex_ and keeps address + width within the 128 registers, as subspan() does
// not check.
uint32_t EmulatedVk7Generator::registerValue(uint16_t address, int width) const {
    return static_cast<uint32_t>(
        ByteOrder::readLittle(std::span(registers_).subspan(address), static_cast<std::size_t>(width)));
}

std::optional<EmulatedVk7Generator::Playing> EmulatedVk7Generator::playingLocked() const {
    const uint8_t control = registers_[kVk7Control];
    if (runOf(control, registers_[kSubMode]) != Run::Playing || !clock_)
        return std::nullopt;
    Playing playing;
    playing.length = std::min<uint64_t>(registerValue(kPlayLength, 4), kVk7WaveformMemorySamples);
    // Register 81 holds one less than the period. Widening before the addition keeps 0xFFFFFFFF
    // from wrapping to 0, so a period is at least 1, which the modulo in periodLengthLocked()
    // needs.
    playing.period = uint64_t{registerValue(kPeriodLength, 4)} + 1;
    if (playing.length == 0)
        return std::nullopt;
    playing.rate = *clock_ / (uint64_t{registerValue(kVk7Divider, 4)} + 1);
    // A clock that came back while playing starts the memory over.
    playing.start = std::max(controlTime_, clockSince_);
    if ((control & kVk7CountedBurst) != 0) {
        // The count is 32 bits in two halves: 1 in register 121 and 0 in 85 make 65536 periods.
        // Ten periods of 1000 samples at 1 MHz end 0.01 s after the start; a count of 0 ends at
        // the start itself.
        const uint32_t periods = registerValue(kBurstHigh, 2) << 16 | registerValue(kBurstLow, 2);
        playing.end =
            playing.start + static_cast<double>(periods) * static_cast<double>(playing.period) / playing.rate;
    }
    return playing;
}

uint64_t EmulatedVk7Generator::periodLengthLocked(const Playing& playing) const {
    const auto sample = [this](uint64_t i) { return i < memory_.size() ? memory_[i] : kVk7ZeroCode; };
    // A memory that repeats one period plays as that period; anything else as all it plays.
    const uint64_t count = playing.length;
    // With 4000 samples and a period of 1000, samples 1000 to 3999 are compared with 0 to 999;
    // 1000 is returned if they match, else 4000. A period of 3000 does not divide 4000, so the
    // whole length is returned without comparing.
    if (playing.period < count && count % playing.period == 0) {
        bool repeats = true;
        for (uint64_t i = playing.period; i < count && repeats; ++i)
            repeats = sample(i) == sample(i % playing.period);
        if (repeats)
            return playing.period;
    }
    return count;
}

GeneratorDrive EmulatedVk7Generator::drive() const {
    std::lock_guard lock(mutex_);
    GeneratorDrive drive;
    drive.connected = registers_[kOutputEnable] == 1 && relay_ == kRelayClosed;
    const auto range = rangeOf(rangeSwitch_);
    // A fine code of 2548 lies 500 above the centre and adds 0.5 to the coarse gain code. For the
    // offset below, the fine channel counts the other way: 4048 takes 1 off the coarse code.
    const double gain = converter_[1] + (converter_[3] - kVk7FineCentre) / kVk7GainFinePerCoarse;
    const double amplitude = range ? model_.amplitude(*range, gain) : 0.0;
    const double offset =
        model_.offset(converter_[0] - (converter_[2] - kVk7FineCentre) / kVk7OffsetFinePerCoarse) +
        (range ? model_.offsetAtGain(*range, gain) : 0.0);
    // With no range selected the corner of the last range, index 2, is used; the amplitude and the
    // gain stage's offset are then 0.
    drive.lowPassHz = model_.cornerHz[range.value_or(kVk7GeneratorRanges - 1)];
    drive.restLevel = limited(offset);
    drive.levels = {drive.restLevel};
    const auto playing = playingLocked();
    if (!playing)
        return drive;
    // Inverting flips the amplitude and leaves the offset alone. Code 0xFFFF lies 32767 above the
    // zero code and gives offset plus amplitude, which limited() then clips at 12.6 V either way.
    const double perCode = ((registers_[kInvert] & 1) != 0 ? -amplitude : amplitude) / kFullScaleCode;
    const auto levelOf = [&](uint16_t code) { return limited(offset + perCode * (code - double{kVk7ZeroCode})); };
    // Straight from the memory, codes past its end at the zero code, into the buffer of a steady
    // state let go: its pages are in already, and it is cleared only where it grows.
    const uint64_t count = periodLengthLocked(*playing);
    const auto stored = static_cast<std::ptrdiff_t>(std::min<uint64_t>(count, memory_.size()));
    drive.levels = spareLevels().take();
    drive.levels.resize(count);
    // resize() leaves old levels of the reused buffer in place, so these two steps together have
    // to write every element up to count.
    std::transform(memory_.begin(), memory_.begin() + stored, drive.levels.begin(), levelOf);
    std::fill(drive.levels.begin() + stored, drive.levels.end(), levelOf(kVk7ZeroCode));
    drive.sampleRate = playing->rate;
    drive.startTime = playing->start;
    if (playing->end)
        drive.endTime = *playing->end;
    return drive;
}

void EmulatedVk7Generator::setChangeListener(std::function<void()> listener) {
    listener_.set(std::move(listener));
}

std::optional<GeneratorTiming> EmulatedVk7Generator::timing() const {
    std::lock_guard lock(mutex_);
    const auto playing = playingLocked();
    if (!playing)
        return std::nullopt;
    // The period comes from register 81 even where drive() hands out the whole play length as its
    // levels: 1000 samples at 1 MHz make 0.001 s.
    return GeneratorTiming{playing->start, static_cast<double>(playing->period) / playing->rate, playing->end};
}

std::optional<double> EmulatedVk7Generator::burstEnd() const {
    std::lock_guard lock(mutex_);
    const auto playing = playingLocked();
    return playing ? playing->end : std::nullopt;
}

bool EmulatedVk7Generator::takeEndedBurst() {
    const double now = now_();
    std::lock_guard lock(mutex_);
    const auto playing = playingLocked();
    // The qualified name reaches the free function that this method hides. burstTaken_ stands for
    // a burst already reported, until the control is written again.
    if (!Emulator::takeEndedBurst(playing ? playing->end : std::nullopt, now, burstTaken_))
        return false;
    logLocked(now, "burst ended");
    return true;
}

void EmulatedVk7Generator::failNextUpload() {
    std::lock_guard lock(mutex_);
    failNextUpload_ = true;
}

std::vector<Vk7GeneratorLogEntry> EmulatedVk7Generator::log() const {
    std::lock_guard lock(mutex_);
    return log_.entries();
}

std::vector<uint16_t> EmulatedVk7Generator::memory(std::size_t count) const {
    std::lock_guard lock(mutex_);
    // Samples past what was uploaded read as the zero code, just as drive() plays them.
    std::vector<uint16_t> samples(count, kVk7ZeroCode);
    std::copy_n(memory_.begin(), std::min(count, memory_.size()), samples.begin());
    return samples;
}

void EmulatedVk7Generator::logLocked(double time, std::string what) {
    log_.push_back({time, std::chrono::steady_clock::now(), std::move(what)});
}


}  // namespace Marlix::Emulator
