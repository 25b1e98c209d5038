/*
 * Answers register, peripheral and set-up requests of an emulated instrument and runs its
 * measurements. Switch bytes and offset parts are only stored as they arrive; setUp combines them
 * with the packet's reading into one plan per channel and starts the acquisition, which advance
 * then moves on, passing triggers to the bus, events and stream blocks to the controller side.
 * mutex_ guards the settings and logs, busMutex_ each acquisition step together with its bus
 * calls. Where both are needed busMutex_ is taken first. Each channel needs a valid switch byte
 * before a set-up, as the initial 0 matches no range.
 */
#include "emulator/vk2/vk2instrument.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "emulator/channelinputs.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

// The clock of the combined path's delay: 10 of its periods at any sample frequency.
constexpr double kCombinedPathHertz = 50e6;
constexpr uint16_t kVk2FlagsRegister = 2;
constexpr uint16_t kVk2PositionRegister = 3;
constexpr uint16_t kVk2VersionRegister = 10;
constexpr uint16_t kReadyRegister = 12;
constexpr uint8_t kReadyValue = 0x5A;
constexpr std::array<uint8_t, kVk2Channels> kSwitchTargets = {0x80, 0x40, 0x20, 0x10};
constexpr uint8_t kOffsetTargetLow = 0x08;   // channels 0 and 1; every channel's byte
constexpr uint8_t kOffsetTargetHigh = 0x04;  // channels 2 and 3
constexpr uint8_t kVk2DcBit = 0x40;
constexpr uint8_t kResistanceBits = 0xC0;
constexpr uint8_t kRangeMask = 0x3F;

// Bit 0 is taken first and so ends up on top: 0x0003 becomes 0xC000.
uint16_t reversed(uint16_t word) {
    uint16_t out = 0;
    for (int bit = 0; bit < 16; ++bit)
        out = static_cast<uint16_t>(out << 1 | (word >> bit & 1));
    return out;
}

}  // namespace

// The low six bits pick the range and the top two the coupling: 00 is AC, 01 DC, 11 resistance,
// while 10 is refused. 0xE4 leaves 0x24, position 4 (4 V), with resistance set; resistance implies
// DC.
std::optional<Vk2Switch> decodeVk2Switch(uint8_t value) {
    const uint8_t range = value & kRangeMask;
    const auto at = std::find(kVk2RangeSwitches.begin(), kVk2RangeSwitches.end(), range);
    if (at == kVk2RangeSwitches.end() || (value & kResistanceBits) == 0x80)
        return std::nullopt;
    Vk2Switch decoded;
    decoded.position = static_cast<int>(at - kVk2RangeSwitches.begin());
    decoded.resistance = (value & kResistanceBits) == kResistanceBits;
    decoded.dc = decoded.resistance || (value & kVk2DcBit) != 0;
    return decoded;
}

EmulatedVk2::EmulatedVk2(TimeSource now, int offsetType, Vk2BoardModel board)
    : now_(std::move(now)), offsetType_(offsetType), board_(board) {}

// Restarts the count of ready reads and forgets written registers. Switch bytes and offset parts
// survive, as they belong to the front end and not to the image.
void EmulatedVk2::fpgaConfigured(const StandIn::FpgaHeader& image) {
    std::lock_guard lock(mutex_);
    image_ = image.model;
    version_ = image.version0;
    readyReads_ = 0;
    written_.clear();
}

// The caller holds mutex_, which is not recursive, so this must not lock it. 0 means that no clock
// runs.
double EmulatedVk2::clockHertz() const {
    if (image_ == "VK2i")
        return kVk2InternalClockHertz;
    if (image_ == "VK2e")
        return externalReference_.value_or(0.0);
    return 0.0;
}

bool EmulatedVk2::readRegisters(uint16_t address, std::span<uint8_t> out) {
    // Fetched before mutex_ is taken, so that no call into the acquisition is made while holding
    // it.
    const Vk2TriggerFlags flags = acquisition_.flags();
    const uint32_t position = acquisition_.triggerPosition();
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto reg = static_cast<uint16_t>(address + i);
        if (reg == kReadyRegister) {
            const bool running = !image_.empty();
            // Compared before the count goes up: with a setting of 2, two reads give 0 and the
            // third gives 0x5A. With a setting of 0 the first read is ready.
            const bool ready = running && readyAfterReads_ && readyReads_ >= *readyAfterReads_;
            ++readyReads_;
            out[i] = ready ? kReadyValue : 0;
        } else if (reg == kVk2VersionRegister || reg == kVk2VersionRegister + 1) {
            out[i] = static_cast<uint8_t>(version_ >> (8 * (reg - kVk2VersionRegister)));
        } else if (reg == kVk2FlagsRegister) {
            out[i] = flags.registerValue();
        } else if (reg >= kVk2PositionRegister && reg < kVk2PositionRegister + 4) {
            out[i] = static_cast<uint8_t>(position >> (8 * (reg - kVk2PositionRegister)));
        } else {
            // Reached only by registers without a meaning of their own; what is written to the
            // ones above is stored but does not show here.
            const auto written = written_.find(reg);
            out[i] = written != written_.end() ? written->second : 0;
        }
    }
    return true;
}

bool EmulatedVk2::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < data.size(); ++i)
        written_[static_cast<uint16_t>(address + i)] = data[i];
    return true;
}

// Stores what a packet sets, false for an unknown target, length or selector. A switch byte is not
// checked against the ranges here; a bad one makes the next set-up fail in channelPlan.
bool EmulatedVk2::writePeripheral(uint8_t target, std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    const auto switchAt = std::find(kSwitchTargets.begin(), kSwitchTargets.end(), target);
    if (switchAt != kSwitchTargets.end()) {
        if (data.size() != 1)
            return false;
        switches_[switchAt - kSwitchTargets.begin()] = data[0];
        return true;
    }
    if ((target != kOffsetTargetLow && target != kOffsetTargetHigh) || data.size() != 2)
        return false;
    // Both bytes arrive with their bits reversed, the selector first. {0xC0, 0x01} gives 0x01C0,
    // reversed 0x0380: selector 3, value 0x80.
    const uint16_t word = reversed(static_cast<uint16_t>(data[0] | data[1] << 8));
    const int select = word >> 8;
    const auto value = static_cast<uint8_t>(word);
    if (offsetType_ == 1) {
        if (target != kOffsetTargetLow || select >= kVk2Channels)
            return false;
        offsets_[select].byte = value;
        return true;
    }
    if (select > 5)
        return false;
    // The target picks the channel pair, the selector's lowest bit the channel in it and the
    // remaining bits the part. Selector 3 at target 0x04 is thus the fine part of channel 3.
    Vk2OffsetParts& parts = offsets_[(target == kOffsetTargetLow ? 0 : 2) + (select & 1)];
    switch (select >> 1) {
        case 0:
            parts.coarseLow = value;
            break;
        case 1:
            parts.fine = value;
            break;
        default:
            parts.coarseHigh = value;
    }
    return true;
}

// Takes mutex_ itself, so the caller must not hold it. The channel must be below kVk2Channels, as
// the array accesses are unchecked. On failure the reason goes into refusal.
std::optional<BlockMemoryPlan> EmulatedVk2::channelPlan(uint8_t channel, const Vk2SetUpReading& reading,
                                                        double start, std::string& refusal) {
    std::lock_guard lock(mutex_);
    const std::optional<Vk2Switch> decoded = decodeVk2Switch(switches_[channel]);
    if (!decoded) {
        refusal = "channel " + std::to_string(channel) + "'s front end has no range of switch byte " +
                  std::to_string(switches_[channel]);
        return std::nullopt;
    }
    const int position = decoded->position;
    const double span = board_.span(channel, position);
    const int shift = 16 - reading.resolutionBits;
    InputStageSettings stage;
    stage.rangeVolts = kVk2RangeVolts[position];
    stage.ac = !decoded->dc;
    stage.acCornerHz = acCorner_;
    stage.sampleFrequency = reading.sampleFrequency;
    // A span of 16384 codes gives a gain of 0.5, so a full-scale input fills half of the
    // converter's half range.
    stage.coreGains = {span / 32768.0};
    // Board error and converter shift add up in 16-bit codes, and dividing by the span makes them
    // a fraction of the range. A calibrated offset brings the sum close to zero.
    stage.zeroShift = (board_.zeroErrorCodes[channel][position] + offsets_[channel].shiftCodes(offsetType_)) / span;
    stage.resolutionBits = reading.resolutionBits;
    // Lowest, middle and highest code at the chosen resolution: 12 bits shift by 4 and give 0,
    // 2048 and 4095.
    stage.codes = {0, static_cast<uint16_t>(0x8000 >> shift), static_cast<uint16_t>(0xFFFF >> shift)};
    stage.noiseRms = noiseRms_;
    // Four seeds per measurement keep the channels' noise apart: channel 3 of the third
    // measurement adds 4 x 2 + 3 = 11.
    stage.noiseSeed = noiseSeed_ + 4 * measurements_ + channel;

    BlockMemoryPlan plan;
    plan.stage = stage;
    const Vk2ChannelTrigger& trigger = reading.channels[channel];
    plan.trigger = WordTrigger(trigger.source ? trigger.kind : WordTrigger::Kind::Off, trigger.words);
    const std::shared_ptr<InputSource> input = inputs_[channel];
    // The network takes precedence over a connected source, and a channel with neither sees 0 V.
    if (decoded->resistance) {
        plan.input = constantInput(board_.networks[channel].volts(resistors_[channel]));
    } else if (input) {
        plan.input = sourceInput(input, start, reading.sampleFrequency);
    } else {
        plan.input = constantInput(0.0);
    }
    return plan;
}

bool EmulatedVk2::setUp(std::span<const uint8_t> packet) {
    // Its arming and the measurement it arms for, beside what the pacer settles of the one before.
    std::unique_lock bus(busMutex_);
    SetUpLogEntry entry;
    entry.time = now_();
    entry.packet.assign(packet.begin(), packet.end());
    double clock = 0.0;
    bool refused = false;
    {
        std::lock_guard lock(mutex_);
        clock = clockHertz();
        // Every packet advances setUps_, unreadable ones too, so the indices given to refuseSetUp
        // count from 0 over all packets since construction.
        refused = std::find(refusedSetUps_.begin(), refusedSetUps_.end(), setUps_) != refusedSetUps_.end();
        ++setUps_;
    }
    entry.reading = readVk2SetUp(packet, clock, entry.refusal);
    // A reason found by the reading itself is kept in favour of this one.
    if (refused && entry.refusal.empty())
        entry.refusal = "refused as asked";
    Vk2Plan plan;
    if (entry.reading && entry.refusal.empty()) {
        plan.reading = *entry.reading;
        const Vk2SetUpReading& r = plan.reading;
        // Armed before the channels are planned, because their inputs need the start time it
        // returns. The delay is 10 samples at 50 MHz, 20 at 100 MHz and 0 at 1 MHz, where 0.2
        // rounds down.
        plan.startTime = busPort_.arm({entry.time, r.sampleFrequency, r.combined && !r.stream, r.external,
                                       static_cast<uint64_t>(std::llround(10.0 * r.sampleFrequency / kCombinedPathHertz)),
                                       kVk2FirstValid + r.holdOff});
        for (uint8_t ch = 0; ch < kVk2Channels && entry.refusal.empty(); ++ch) {
            if (auto channel = channelPlan(ch, plan.reading, plan.startTime, entry.refusal))
                plan.channels[ch] = std::move(*channel);
        }
    }
    if (entry.reading && entry.refusal.empty()) {
        // A new set-up ends what ran before.
        acquisition_.stop();
        acquisition_.start(std::move(plan));
        entry.accepted = true;
        std::lock_guard lock(mutex_);
        // Counted only for accepted set-ups and after planning, so a refused packet does not
        // change the noise of the next measurement.
        ++measurements_;
    } else if (entry.reading) {
        busPort_.disarm();  // armed above for a measurement that does not come
    }
    // Released before logging, so that writing the file does not hold up an acquisition step. The
    // file pointer is copied under mutex_ and keeps the file alive if logSetUpsTo replaces it
    // meanwhile.
    bus.unlock();
    const bool accepted = entry.accepted;
    std::shared_ptr<SetUpLogFile> file;
    {
        std::lock_guard lock(mutex_);
        file = logFile_;
        setUpLog_.push_back(entry);
    }
    if (file)
        file->append(logLineOf(entry));
    return accepted;
}

bool EmulatedVk2::stop() {
    std::lock_guard bus(busMutex_);
    acquisition_.stop();
    busPort_.disarm();
    return true;
}

// forceComing is called before waiting for busMutex_, and the time it returns serves both the
// force and the settling. forceDone follows whether or not the force was taken.
bool EmulatedVk2::forceTrigger() {
    const double now = busPort_.forceComing(now_());
    std::lock_guard bus(busMutex_);
    const bool taken = acquisition_.force(now, busTriggers(), busOwnTriggersFrom(), busOwnTriggersUpTo());
    busPort_.forceDone();
    busPort_.settle(acquisition_.settledOwnTriggersAt(now));
    return taken;
}

// This and the next two methods give the acquisition callbacks into busPort_. They run inside
// steps that already hold busMutex_, so they must not lock it, and they capture this, so they must
// not outlive the instrument.
BlockAcquisition::ModelTriggers EmulatedVk2::busTriggers() {
    return [this](uint64_t arm) { return busPort_.trigger(arm, 0); };
}

BlockAcquisition::OwnTriggersFrom EmulatedVk2::busOwnTriggersFrom() {
    return [this](uint64_t arm) { return busPort_.ownTriggersFrom(arm); };
}

BlockAcquisition::OwnTriggersUpTo EmulatedVk2::busOwnTriggersUpTo() {
    return [this] { return busPort_.othersSettled(); };
}

bool EmulatedVk2::isPending() {
    return acquisition_.pending();
}

bool EmulatedVk2::readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample, std::span<uint8_t> out) {
    return channel < kVk2Channels && acquisition_.readMemory(channel, firstSample, bytesPerSample, out);
}

// Takes the time once, so that the step, the settling and the stream blocks all refer to the same
// moment.
bool EmulatedVk2::advance() {
    const double now = now_();
    Vk2Acquisition::Progress progress;
    {
        std::lock_guard bus(busMutex_);
        progress = acquisition_.advance(now, busTriggers(), busOwnTriggersFrom(), busOwnTriggersUpTo());
        // The modulo turns the running sample number into a position in the sample memory.
        if (const auto& trigger = progress.trigger)
            busPort_.triggered(*trigger, trigger->source == BlockTrigger::Source::Model,
                               trigger->sample % kVk2MemorySamples);
        if (std::find(progress.events.begin(), progress.events.end(), IO_EVENT_DATA_READY) != progress.events.end())
            busPort_.disarm();
        // After its trigger's drive: the others hear the drive before they may pass it.
        busPort_.settle(acquisition_.settledOwnTriggersAt(now));
    }
    // Raised after busMutex_ is released, so a handler that calls setUp or stop does not meet a
    // lock this thread still holds.
    raiseEvents(progress.events);
    const std::size_t blocks =
        sendBlocks([&] { return acquisition_.nextStreamBlock(now); }, [&] { acquisition_.stop(); });
    return !progress.events.empty() || blocks != 0;
}

// A channel out of range throws std::out_of_range here, as in the other accessors that use at().
void EmulatedVk2::setInputSource(uint8_t channel, std::shared_ptr<InputSource> source) {
    std::lock_guard lock(mutex_);
    inputs_.at(channel) = std::move(source);
}

void EmulatedVk2::setResistor(uint8_t channel, std::optional<double> ohms) {
    std::lock_guard lock(mutex_);
    resistors_.at(channel) = ohms;
}

// Restarting the count makes the noise repeatable: the same seed followed by the same set-ups
// gives the same noise seeds.
void EmulatedVk2::setNoise(double rmsVolts, uint64_t seed) {
    std::lock_guard lock(mutex_);
    noiseRms_ = rmsVolts;
    noiseSeed_ = seed;
    measurements_ = 0;
}

void EmulatedVk2::setAcCorner(double hertz) {
    std::lock_guard lock(mutex_);
    acCorner_ = hertz;
}

void EmulatedVk2::setExternalReference(std::optional<double> hertz) {
    std::lock_guard lock(mutex_);
    externalReference_ = hertz;
}

void EmulatedVk2::setReadyAfterReads(std::optional<uint32_t> reads) {
    std::lock_guard lock(mutex_);
    readyAfterReads_ = reads;
}

// An index that has already gone by has no effect, since the packet count is never reset.
void EmulatedVk2::refuseSetUp(std::size_t index) {
    std::lock_guard lock(mutex_);
    refusedSetUps_.push_back(index);
}

uint8_t EmulatedVk2::switchByte(uint8_t channel) const {
    std::lock_guard lock(mutex_);
    return switches_.at(channel);
}

Vk2OffsetParts EmulatedVk2::offsetParts(uint8_t channel) const {
    std::lock_guard lock(mutex_);
    return offsets_.at(channel);
}

std::string EmulatedVk2::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

uint32_t EmulatedVk2::readyReads() const {
    std::lock_guard lock(mutex_);
    return readyReads_;
}

std::vector<EmulatedVk2::SetUpLogEntry> EmulatedVk2::setUpLog() const {
    std::lock_guard lock(mutex_);
    return setUpLog_.entries();
}

void EmulatedVk2::logSetUpsTo(const std::string& path) {
    auto file = std::make_shared<SetUpLogFile>(path);
    std::lock_guard lock(mutex_);
    logFile_ = std::move(file);
}

// Formats one entry; without a reading only the acceptance and the refusal are given. Each enabled
// channel adds channel:kind:levelA/levelB, joined by commas, so levels 100 and 90 on channel 2 end
// in ":100/90".
std::string EmulatedVk2::logLineOf(const SetUpLogEntry& entry) {
    SetUpLine line(entry.time);
    line.add("accepted", entry.accepted ? "1" : "0");
    if (const auto& r = entry.reading) {
        std::string sources;
        for (std::size_t ch = 0; ch < r->channels.size(); ++ch)
            if (r->channels[ch].source)
                sources += (sources.empty() ? "" : ",") + std::to_string(ch) + ":" + triggerKindName(r->channels[ch].kind) +
                           ":" + std::to_string(r->channels[ch].levelA) + "/" + std::to_string(r->channels[ch].levelB);
        line.add("mode", r->stream ? "stream" : "block")
            .add("sample_hz", r->sampleFrequency, 6)
            .add("bits", std::to_string(r->resolutionBits))
            .add("holdoff", std::to_string(r->holdOff))
            .add("post", std::to_string(r->postSamples))
            .add("timeout", r->timeOut ? std::to_string(*r->timeOut) : std::string("none"))
            .add("triggers", sources.empty() ? std::string("none") : sources);
    }
    return line.refused(entry.refusal).text();
}

}  // namespace Marlix::Emulator
