/*
 * Answers the controller's requests for registers, trims, set-up packets and samples, and runs the
 * measurement they ask for. Register and trim writes only store bytes; setUp reads the packet, has
 * stageOf freeze range, trims and knobs into one stage, and starts acquisition_ with both in a
 * plan. From there advance moves the measurement along the emulated clock and passes on its events
 * and stream blocks. mutex_ guards the stored registers, knobs and log, and is not held during
 * calls on acquisition_.
 */
#include "emulator/rn4/rn4instrument.h"

#include <utility>

#include "base/byteorder.h"
#include "emulator/channelinputs.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

constexpr uint16_t kVersionRegister = 1;
constexpr uint16_t kFlagsRegister = 4;
constexpr uint16_t kPositionRegister = 5;
constexpr uint8_t kTrimTarget = 4;
constexpr int kTrimRegisters = 6;
constexpr int kConverterBits = 10;
constexpr RawCodes kRn4Codes{0, 512, 1023};

// The setup log names every kind past the first three outside.
const char* rn4KindName(WordTrigger::Kind kind) {
    switch (kind) {
        case WordTrigger::Kind::Rising:
        case WordTrigger::Kind::Falling:
        case WordTrigger::Kind::Inside:
            return triggerKindName(kind);
        default:
            return "outside";
    }
}

}  // namespace

EmulatedRn4::EmulatedRn4(TimeSource now, Rn4BoardModel board) : now_(std::move(now)), board_(board) {}

void EmulatedRn4::fpgaConfigured(const StandIn::FpgaHeader& image) {
    std::lock_guard lock(mutex_);
    // Until the first configuration the version registers read 0.
    version_ = image.version0;
}

bool EmulatedRn4::readRegisters(uint16_t address, std::span<uint8_t> out) {
    const Rn4TriggerFlags flags = acquisition_.flags();
    const uint32_t position = acquisition_.triggerPosition();
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The register number wraps at 16 bits, so two bytes read from 0xFFFF are registers 0xFFFF
        // and 0.
        const auto reg = static_cast<uint16_t>(address + i);
        if (reg == kVersionRegister || reg == kVersionRegister + 1) {
            // Low byte first: version 0x1234 reads 0x34 from register 1 and 0x12 from register 2.
            out[i] = static_cast<uint8_t>(version_ >> (8 * (reg - kVersionRegister)));
        } else if (reg == kFlagsRegister) {
            out[i] = static_cast<uint8_t>((flags.channel ? 0x01 : 0) | (flags.forced ? 0x20 : 0) |
                                          (flags.timedOut ? 0x40 : 0));
        } else if (reg >= kPositionRegister && reg < kPositionRegister + 3) {
            // Three bytes are enough for a position in a memory of 2^20 samples; 0x12345 reads as
            // 0x45, 0x23, 0x01.
            out[i] = static_cast<uint8_t>(position >> (8 * (reg - kPositionRegister)));
        } else {
            // A register never written reads 0. Writes to the registers answered above are stored
            // as well, but never show in a read.
            const auto written = written_.find(reg);
            out[i] = written != written_.end() ? written->second : 0;
        }
    }
    return true;
}

bool EmulatedRn4::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < data.size(); ++i)
        written_[static_cast<uint16_t>(address + i)] = data[i];
    return true;
}

bool EmulatedRn4::writePeripheral(uint8_t target, std::span<const uint8_t> data) {
    if (target != kTrimTarget || data.size() != 2)
        return false;
    // The bits must be turned round before the range check: 0xA0 arrives for register 5 and would
    // fail the check as it stands.
    const uint8_t reg = reversedBits(data[0]);
    if (reg >= kTrimRegisters)
        return false;
    std::lock_guard lock(mutex_);
    trims_.registers[reg] = reversedBits(data[1]);
    return true;
}

uint8_t EmulatedRn4::rangeCode() const {
    return static_cast<uint8_t>(expander_->value(kRn4RangeRegister));
}

// Gives a copy taken under the lock, so that a gain and a zero shift worked out from it belong to
// the same trims even if a write comes in between.
Rn4Trims EmulatedRn4::trims() const {
    std::lock_guard lock(mutex_);
    return trims_;
}

// Fixes the front end for one measurement, so later changes of range, trims or knobs reach only
// the next set-up. A range code that decodes to nothing returns before the measurement is counted,
// and so does not shift the noise of later ones.
std::optional<InputStageSettings> EmulatedRn4::stageOf(std::string& refusal) {
    const uint8_t code = rangeCode();
    const std::optional<Rn4RangeCode> range = decodeRn4RangeCode(code);
    if (!range) {
        refusal = "the front end has no range of code " + std::to_string(code);
        return std::nullopt;
    }
    const Rn4Trims trims = this->trims();
    InputStageSettings stage;
    stage.rangeVolts = kRn4RangeVolts[range->range];
    stage.ac = !range->dc;
    stage.coreGains = {board_.gain(range->range, trims)};
    stage.zeroShift = board_.zeroShift(range->range, trims);
    stage.resolutionBits = kConverterBits;
    stage.codes = kRn4Codes;
    // Locked only from here on, because trims() above takes the same mutex, which is not
    // recursive.
    std::lock_guard lock(mutex_);
    stage.acCornerHz = acCorner_;
    stage.noiseRms = noiseRms_;
    // With seed 100 the first measurement gets 100 and the next 101. setNoise sets the count back
    // to 0, so the same seed gives the same sequence again.
    stage.noiseSeed = noiseSeed_ + measurements_++;
    return stage;
}

bool EmulatedRn4::setUp(std::span<const uint8_t> packet) {
    SetUpLogEntry entry;
    // One look at the clock serves the log entry, the plan and the input, so that the three agree
    // on when the measurement began.
    entry.time = now_();
    entry.packet.assign(packet.begin(), packet.end());
    entry.reading = readRn4SetUp(packet, entry.refusal);
    bool refused = false;
    std::shared_ptr<InputSource> input;
    {
        std::lock_guard lock(mutex_);
        // The request is used up by this packet even if the packet is refused for a reason of its
        // own. It is a flag and not a count, so two requests before one packet refuse only that
        // packet.
        refused = std::exchange(refuseNextSetUp_, false);
        input = input_;
    }
    // Replaces a reason the reader may have given. The reading stays in the entry, so the check
    // for an empty refusal below is what keeps a readable packet from running.
    if (refused)
        entry.refusal = "refused as asked";
    std::optional<InputStageSettings> stage;
    if (entry.reading && entry.refusal.empty())
        stage = stageOf(entry.refusal);
    // A refused packet skips this block, so a measurement already running goes on undisturbed.
    if (stage) {
        // A new set-up ends what ran before, whichever mode it ran in.
        acquisition_.stop();
        Rn4Plan plan;
        plan.reading = *entry.reading;
        plan.startTime = entry.time;
        // stageOf knows nothing of the packet's clock, so the frequency has to be filled in before
        // the stage is copied into the plan.
        stage->sampleFrequency = plan.reading.sampleFrequency;
        plan.stage = *stage;
        plan.input = input ? sourceInput(input, entry.time, plan.reading.sampleFrequency) : constantInput(0.0);
        acquisition_.start(std::move(plan));
        entry.accepted = true;
    }
    const bool accepted = entry.accepted;
    std::shared_ptr<SetUpLogFile> file;
    {
        std::lock_guard lock(mutex_);
        file = logFile_;
        setUpLog_.push_back(entry);
    }
    // Written after the lock is released, so that file output does not hold up other requests. The
    // shared pointer taken above keeps the file alive if logSetUpsTo replaces it meanwhile.
    if (file)
        file->append(logLineOf(entry));
    return accepted;
}

bool EmulatedRn4::stop() {
    acquisition_.stop();
    return true;
}

bool EmulatedRn4::forceTrigger() {
    return acquisition_.force(now_());
}

bool EmulatedRn4::isPending() {
    return acquisition_.pending();
}

bool EmulatedRn4::readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample,
                              std::span<uint8_t> out) {
    // Channel 0 is the only input; a request for another fails without touching out.
    return channel == 0 && acquisition_.readMemory(firstSample, bytesPerSample, out);
}

void EmulatedRn4::plugChips(I2cBus& bus) {
    bus.plug(kRn4ExpanderAddress, expander_);
}

bool EmulatedRn4::advance() {
    const double now = now_();
    // The measurement is brought up to now and its events raised before stream blocks are asked
    // for at that same time.
    const Rn4Acquisition::Progress progress = acquisition_.advance(now);
    raiseEvents(progress.events);
    const std::size_t blocks =
        sendBlocks([&] { return acquisition_.nextStreamBlock(now); }, [&] { acquisition_.stop(); });
    // Blocks count as progress even when no event came with them.
    return !progress.events.empty() || blocks != 0;
}

void EmulatedRn4::setInputSource(std::shared_ptr<InputSource> source) {
    std::lock_guard lock(mutex_);
    input_ = std::move(source);
}

void EmulatedRn4::setNoise(double rmsVolts, uint64_t seed) {
    std::lock_guard lock(mutex_);
    noiseRms_ = rmsVolts;
    noiseSeed_ = seed;
    measurements_ = 0;
}

void EmulatedRn4::setAcCorner(double hertz) {
    std::lock_guard lock(mutex_);
    acCorner_ = hertz;
}

void EmulatedRn4::refuseNextSetUp() {
    std::lock_guard lock(mutex_);
    refuseNextSetUp_ = true;
}

std::vector<EmulatedRn4::SetUpLogEntry> EmulatedRn4::setUpLog() const {
    std::lock_guard lock(mutex_);
    return setUpLog_.entries();
}

void EmulatedRn4::logSetUpsTo(const std::string& path) {
    // Made before the lock is taken; if this throws, the log file in use stays in place.
    auto file = std::make_shared<SetUpLogFile>(path);
    std::lock_guard lock(mutex_);
    logFile_ = std::move(file);
}

std::string EmulatedRn4::logLineOf(const SetUpLogEntry& entry) {
    SetUpLine line(entry.time);
    line.add("accepted", entry.accepted ? "1" : "0");
    // A packet that could not be read has no fields to show, so its line holds only the acceptance
    // and the refusal.
    if (const auto& r = entry.reading) {
        line.add("mode", r->stream ? "stream" : "block")
            .add("sample_hz", r->sampleFrequency, 6)
            .add("holdoff", std::to_string(r->holdOff))
            .add("post", std::to_string(r->postSamples))
            .add("timeout", r->timeOut ? std::to_string(*r->timeOut) : std::string("none"))
            .add("trigger", rn4KindName(r->kind))
            .add("levels", std::to_string(r->levelA) + "," + std::to_string(r->levelB));
    }
    return line.refused(entry.refusal).text();
}

}  // namespace Marlix::Emulator
