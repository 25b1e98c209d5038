/*
 * Plays the oscilloscope's side of the controller: raw commands set the front ends, a set-up
 * packet turns them into a block or stream measurement, and advance() runs it on to the present
 * time and raises its events. The registers and sample reads then answer from the last trigger and
 * the block's memory. An image must be configured before a set-up is accepted, since it fixes the
 * resolution. Requests and advance() share the measurement state under mutex_, while calls into
 * the generator are made without holding it.
 */
#include "emulator/vk1/vk1instrument.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "emulator/byteorder.h"
#include "emulator/channelinputs.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

constexpr uint16_t kStatusRegister = 2;
constexpr uint16_t kEndRegister = 3;
constexpr uint16_t kVk1VersionHighRegister = 7;
constexpr uint16_t kVk1VersionLowRegister = 9;
constexpr uint8_t kSwitchCommand = 0xF0;
constexpr uint8_t kDacCommand = 0xF1;
constexpr std::size_t kReplySize = 2;
constexpr uint64_t kMemoryBytes = 0x40000;
constexpr double kAcCornerHz = 10.0;
constexpr uint8_t kGeneratorPotCommand = 0xF4;
constexpr uint8_t kGeneratorRelayCommand = 0xF5;
// Trigger input i ("EXT 1", then the generator's three) is source bit 2 + i of the set-up and
// status bit 2 + i of register 2.
constexpr int kFirstTriggerInputBit = 2;
// The bus counts as trigger input 4, so that register 2 reads it in bit 6.
constexpr int kBusTriggerInput = 4;
// Bit 2 + 4 = 6, so the mask is 0x40.
constexpr uint8_t kCombinedSourceBit = 1u << (kFirstTriggerInputBit + kBusTriggerInput);
constexpr int kGeneratorSignals = 3;

// The image name's resolution: "VK1f12" is 12 bits; 0 for a name of no VK1 image.
int bitsOfImage(const std::string& name) {
    for (const int bits : {8, 12, 14, 16}) {
        if (name == "VK1f" + std::to_string(bits))
            return bits;
    }
    return 0;
}

// The conversions one sample averages.
double averagedConversions(int bits) {
    // The noise falls with the square root of this count: 16 conversions leave a quarter of it at
    // 14 bits, 256 a sixteenth at 16 bits.
    return bits == 14 ? 16 : bits == 16 ? 256 : 1;
}

uint64_t pipelineLatency(int bits) {
    return bits == 16 ? 1 : bits == 8 ? 0 : 2;
}

// The lowest, middle and highest code: 0, 2048 and 4095 at 12 bits. At 16 bits the highest is
// 65535, which still fits the type.
RawCodes codesOf(int bits) {
    return {0, static_cast<uint16_t>(1u << (bits - 1)), static_cast<uint16_t>((1u << bits) - 1)};
}

// A front end never set is switched to no input: the converter reads its zero code.
InterleavedStream::Channel idleChannel(int bits, double sampleFrequency) {
    InputStageSettings stage;
    stage.rangeVolts = kVk1RangeVolts.back();
    stage.sampleFrequency = sampleFrequency;
    stage.resolutionBits = bits;
    stage.codes = codesOf(bits);
    return {stage, constantInput(0.0)};
}

}  // namespace

// Members are initialised in their declared order, so now_ copies the time source before
// generator_ moves it away. Declaring generator_ ahead of now_ would leave now_ with a moved-from
// function.
EmulatedVk1::EmulatedVk1(TimeSource now, Vk1BoardModel board, int resistanceVariant, Vk1GeneratorModel generator)
    : now_(now),
      board_(board),
      variant_(resistanceVariant),
      generator_(std::make_shared<EmulatedVk1Generator>(generator, std::move(now))) {}

// A name of no known image leaves the resolution at 0, and set-ups are then refused. The switch
// words and trims of the channels are not touched, so the front-end settings outlive a change of
// image.
void EmulatedVk1::fpgaConfigured(const StandIn::FpgaHeader& image) {
    {
        std::lock_guard lock(mutex_);
        resolutionBits_ = bitsOfImage(image.model);
        version0_ = image.version0;
        version1_ = image.version1;
        written_.clear();
        block_.stop();
        busPort_.disarm();
        lastTrigger_.reset();
    }
    generator_->reset();
}

int EmulatedVk1::resolutionBits() const {
    std::lock_guard lock(mutex_);
    return resolutionBits_;
}

// Takes no lock itself: callers already hold mutex_, which cannot be locked twice by one thread.
// The same goes for statusByte(), endAddress(), memoryOf() and streamOf().
uint64_t EmulatedVk1::memorySamples() const {
    return resolutionBits_ == 8 ? kMemoryBytes : kMemoryBytes / 2;
}

// Channel triggers report in bits 0 and 1. Generator inputs 1 to 3 land in bits 3 to 5 and the
// bus, input 4, in bit 6. Without a trigger since the last accepted set-up or image the byte is 0.
uint8_t EmulatedVk1::statusByte() const {
    if (!lastTrigger_)
        return 0;
    switch (lastTrigger_->source) {
        case BlockTrigger::Source::Channel:
            return static_cast<uint8_t>(lastTrigger_->memoriesFired & 0x03);
        case BlockTrigger::Source::Model:
            return static_cast<uint8_t>(1u << (kFirstTriggerInputBit + lastTrigger_->modelSource));
        default:
            return 0x80;
    }
}

// At 12 bits the memory holds 131072 samples. A trigger at sample 131000 with 100 post-samples
// ends at 131100, past the memory's end, so 0x40000 is set; the latency makes it 131102, which
// wraps to sample 30 or byte 60, and the answer is 0x4003C.
uint32_t EmulatedVk1::endAddress() const {
    if (!lastTrigger_)
        return 0;
    const uint64_t memory = memorySamples();
    // This is worked out from the trigger and the wanted post-samples, so it already stands at its
    // final value while the record is still filling.
    const uint64_t end = lastTrigger_->sample + postSamples_;
    const uint64_t bytesPerSample = resolutionBits_ == 8 ? 1 : 2;
    // Sticky, not a lap counter's low bit: a record taken after any number of laps has every
    // pre-sample measured.
    const uint64_t wentRound = end >= memory ? kMemoryBytes : 0;
    return static_cast<uint32_t>(wentRound + (end + pipelineLatency(resolutionBits_)) % memory * bytesPerSample);
}

bool EmulatedVk1::readRegisters(uint16_t address, std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    // Both values are taken once, under the lock, so that the four bytes of the end address in one
    // read belong together.
    const uint8_t status = statusByte();
    const uint32_t end = endAddress();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto reg = static_cast<uint16_t>(address + i);
        if (reg == kStatusRegister) {
            out[i] = status;
        } else if (reg >= kEndRegister && reg < kEndRegister + 4) {
            // The low byte comes first: register 3 holds bits 0 to 7 and register 6 bits 24 to 31.
            // The version word in registers 7 and 8 has the same order.
            out[i] = static_cast<uint8_t>(end >> (8 * (reg - kEndRegister)));
        } else if (reg == kVk1VersionHighRegister || reg == kVk1VersionHighRegister + 1) {
            out[i] = static_cast<uint8_t>(version0_ >> (8 * (reg - kVk1VersionHighRegister)));
        } else if (reg == kVk1VersionLowRegister) {
            out[i] = static_cast<uint8_t>(version1_);
        } else {
            // Other registers read back what was last written, or 0. A write to one of the
            // answered registers above is stored too, but it never shows here.
            const auto written = written_.find(reg);
            out[i] = written != written_.end() ? written->second : 0;
        }
    }
    return true;
}

bool EmulatedVk1::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < data.size(); ++i)
            written_[static_cast<uint16_t>(address + i)] = data[i];
    }
    // The generator sees the whole write as well, after the lock is released; it picks out its own
    // registers from the same address space.
    generator_->writeRegisters(address, data);
    return true;
}

bool EmulatedVk1::writeData(std::span<const uint8_t> begin, std::span<const uint8_t> data) {
    std::string why;
    return generator_->writeMemory(begin, data, why);
}

// Needs a command of at least one byte, as the code is read first. The generator's commands and
// those of the base class branch off before this class takes its lock.
bool EmulatedVk1::rawCommand(std::span<const uint8_t> command, std::span<uint8_t> reply, std::string& why) {
    const uint8_t code = command[0];
    if (code == kGeneratorPotCommand || code == kGeneratorRelayCommand) {
        // The reply size is tested first, so that a request with a wrong one never reaches the
        // generator.
        if (reply.size() != kReplySize || !generator_->rawCommand(command, why))
            return false;
        std::fill(reply.begin(), reply.end(), 0);
        return true;
    }
    if (code != kSwitchCommand && code != kDacCommand)
        return InstrumentBehind::rawCommand(command, reply, why);
    // Code and channel take two bytes, followed by one word for the switch or three for the DACs.
    // The size is tested before the channel byte is read, and there are two channels.
    const std::size_t size = code == kSwitchCommand ? 4 : 8;
    if (command.size() != size || reply.size() != kReplySize || command[1] > 1) {
        why = "front-end command: bad packet";
        return false;
    }
    std::lock_guard lock(mutex_);
    // A malformed packet has already returned, so it uses up none of the refusals asked for.
    // Indexing the map makes a zero entry for a code that has none.
    if (uint32_t& refusals = rawRefusals_[code]; refusals > 0) {
        --refusals;
        why = "front-end command refused as asked";
        return false;
    }
    Channel& channel = channels_[command[1]];
    if (code == kSwitchCommand) {
        // The switch word comes low byte first, whereas the DAC words below come high byte first.
        // Neither changes a measurement that is already running, because memoryOf() copies the
        // settings at set-up.
        channel.switchWord = readLE16(command.subspan(2));
    } else {
        const std::array<uint16_t, 3> words{readBE16(command.subspan(2)), readBE16(command.subspan(4)),
                                            readBE16(command.subspan(6))};
        if (!applyVk1DacWords(channel.trims, words)) {
            why = "front-end DAC words of no kind";
            return false;
        }
    }
    std::fill(reply.begin(), reply.end(), 0);
    return true;
}

// Has three outcomes that callers must tell apart: nothing with a reason refuses the set-up, a
// plan without a stage is a channel left unset, and a full plan measures. Gain, zero shift and
// input are fixed here for the whole measurement.
std::optional<BlockMemoryPlan> EmulatedVk1::memoryOf(uint8_t ch, const Vk1SetUpReading& reading, double startTime,
                                                     std::string& refusal) {
    const Channel& channel = channels_[ch];
    // A channel whose front end was never set takes nothing: the library sets those it reads.
    if (!channel.switchWord)
        return BlockMemoryPlan{};
    const std::optional<Vk1Switch> front = decodeVk1Switch(*channel.switchWord);
    if (!front) {
        refusal = "channel " + std::to_string(ch) + " has no setting of switch word " +
                  std::to_string(*channel.switchWord);
        return std::nullopt;
    }
    const int bits = resolutionBits_;
    InputStageSettings stage;
    stage.rangeVolts = kVk1RangeVolts[front->range];
    stage.ac = !front->dc;
    stage.acCornerHz = kAcCornerHz;
    stage.sampleFrequency = reading.sampleFrequency;
    const Vk1Path path = bits == 8 ? Vk1Path::Eight : Vk1Path::Above;
    stage.coreGains = {board_.gain(ch, front->range, path, channel.trims)};
    stage.zeroShift = board_.zeroShift(ch, front->range, channel.trims);
    stage.resolutionBits = bits;
    stage.codes = codesOf(bits);
    // Averaging conversions lowers the noise a sample carries.
    stage.noiseRms = noiseRms_ / std::sqrt(averagedConversions(bits));
    // Each accepted measurement has two seeds, one per channel: measurement 3 uses noiseSeed_ + 6
    // and + 7. So no two records share their noise, and a run repeats exactly after setNoise()
    // with the same seed.
    stage.noiseSeed = noiseSeed_ + 2 * measurements_ + ch;

    BlockMemoryPlan memory;
    memory.stage = stage;
    // A reference setting takes the place of the channel's input source. Without a resistance
    // variant it reads 0 V, as does a channel with nothing connected.
    if (front->reference && variant_ != 0) {
        memory.input = constantInput(vk1NodeVolts(board_, variant_, *front->reference, channel.resistor));
    } else if (front->reference || !channel.input) {
        memory.input = constantInput(0.0);
    } else {
        memory.input = sourceInput(channel.input, startTime, reading.sampleFrequency);
    }
    const Vk1ChannelTrigger& trigger = reading.channels[ch];
    memory.trigger = WordTrigger(trigger.enabled ? trigger.kind : WordTrigger::Kind::Off, trigger.words);
    return memory;
}

// Each stage runs while entry.refusal is empty, so the first reason found stops the rest and is
// the one logged. Nothing of the running measurement is replaced until the whole packet has been
// accepted, apart from the bus port, which is armed on the way.
bool EmulatedVk1::setUp(std::span<const uint8_t> packet) {
    SetUpLogEntry entry;
    entry.time = now_();
    entry.packet.assign(packet.begin(), packet.end());
    std::shared_ptr<SetUpLogFile> file;
    {
        std::lock_guard lock(mutex_);
        entry.resolutionBits = resolutionBits_;
        if (resolutionBits_ == 0)
            entry.refusal = "no image configured";
        else
            entry.reading = readVk1SetUp(packet, resolutionBits_, entry.refusal);
        std::optional<InterleavedStream> stream;
        if (entry.reading && entry.reading->stream && entry.refusal.empty())
            stream = streamOf(*entry.reading, entry.time, entry.refusal);
        BlockPlan plan;
        if (entry.reading && !entry.reading->stream && entry.refusal.empty()) {
            const Vk1SetUpReading& reading = *entry.reading;
            // Arming comes before the channel plans because it returns the start time, from which
            // memoryOf() lines up the input sources.
            plan.startTime = busPort_.arm({entry.time, reading.sampleFrequency, reading.combined,
                                           (reading.sources & kCombinedSourceBit) != 0, 0});
            plan.sampleFrequency = reading.sampleFrequency;
            plan.segmentLength = memorySamples();
            // A post-sample count of 0 is raised to 1.
            plan.postSamples = std::max<uint64_t>(reading.postSamples, 1);
            // The time-out is counted in samples: 0.01 s at 1 MHz makes 10000. With neither case
            // the plan keeps its default, which the log shows as "none".
            if (reading.atOnce)
                plan.timeOut = 0;
            else if (reading.timeOutSeconds)
                plan.timeOut = static_cast<uint64_t>(std::llround(*reading.timeOutSeconds * reading.sampleFrequency));
            for (uint8_t ch = 0; ch < channels_.size() && entry.refusal.empty(); ++ch) {
                if (std::optional<BlockMemoryPlan> memory = memoryOf(ch, reading, plan.startTime, entry.refusal))
                    plan.memories.push_back(std::move(*memory));
            }
        }
        // Relies on readVk1SetUp() giving a reason whenever it gives no reading, since the reading
        // is used below without another test.
        if (entry.refusal.empty()) {
            ++measurements_;
            postSamples_ = plan.postSamples;
            sources_ = entry.reading->sources;
            lastTrigger_.reset();
            // A new set-up ends the measurement before it, a stream as a block.
            stream_.reset();
            if (stream) {
                block_.stop();
                busPort_.disarm();
                stream_ = std::move(stream);
                // Marks the new stream as a different one, so that an overflow still being handled
                // for its predecessor leaves it alone.
                ++streams_;
            } else {
                block_.start(std::move(plan));
            }
            entry.accepted = true;
        } else if (entry.reading) {
            busPort_.disarm();  // armed above for a measurement that does not come
        }
        // Accepted and refused packets are both kept, so this stands outside the branches. The
        // file pointer is copied under the lock, and the line is written after its release, so
        // that slow output does not hold up other requests.
        setUpLog_.push_back(entry);
        file = logFile_;
    }
    if (file)
        file->append(logLineOf(entry));
    return entry.accepted;
}

// Leaves lastTrigger_ in place, so registers 2 and 3 go on answering for the last triggered block.
bool EmulatedVk1::stop() {
    std::lock_guard lock(mutex_);
    block_.stop();
    busPort_.disarm();
    stream_.reset();
    return true;
}

// The time used throughout is the one forceComing() returns, not a second look at the clock, so
// the force and the settling after it agree. The bus hears of the coming force and the generator
// gives its timing before mutex_ is taken.
bool EmulatedVk1::forceTrigger() {
    const double now = busPort_.forceComing(now_());
    const std::optional<GeneratorTiming> timing = generator_->timing();
    std::lock_guard lock(mutex_);
    const bool taken = block_.force(now, modelTriggers(timing), ownTriggersFrom(), ownTriggersUpTo());
    busPort_.forceDone();
    busPort_.settle(settledOwnTriggers(block_, now));
    return taken;
}

// A stream has no end of its own, so it stays pending until stop(), an overflow or the next
// accepted block set-up.
bool EmulatedVk1::isPending() {
    std::lock_guard lock(mutex_);
    return block_.running() || stream_.has_value();
}

std::optional<InterleavedStream> EmulatedVk1::streamOf(const Vk1SetUpReading& reading, double startTime,
                                                       std::string& refusal) {
    std::vector<InterleavedStream::Channel> channels;
    // The channels are added in order, 0 before 1, which fixes their places in the interleaved
    // words. One bad switch word refuses the whole stream.
    for (uint8_t ch = 0; ch < channels_.size(); ++ch) {
        std::optional<BlockMemoryPlan> memory = memoryOf(ch, reading, startTime, refusal);
        if (!memory)
            return std::nullopt;
        // The stream carries both channels, whichever of them the library reads.
        if (!memory->stage)
            channels.push_back(idleChannel(resolutionBits_, reading.sampleFrequency));
        else
            channels.push_back({*memory->stage, std::move(memory->input)});
    }
    return InterleavedStream(startTime, reading.sampleFrequency, resolutionBits_ > 8 ? 2 : 1, channels);
}

// Must be called without mutex_ held: the two callbacks lock it for themselves, piece by piece,
// and sendBytes() runs between them unlocked.
bool EmulatedVk1::advanceStream(double now) {
    // More than the largest ring the library sets up: it overflows after that anyway.
    constexpr std::size_t kBytesPerStepMax = std::size_t{1} << 24;
    uint64_t number = 0;  // of the stream the last piece came from
    const auto next = [&](std::size_t limit) {
        std::lock_guard lock(mutex_);
        if (!stream_)
            return std::vector<uint8_t>{};
        number = streams_;
        return stream_->bytesUntil(now, limit);
    };
    // No ring, or a full one: the driver reports the overflow, and the stream ends.
    const auto overflowed = [&] {
        std::lock_guard lock(mutex_);
        // A set-up may have put a new stream in place since the last piece was taken. streams_ has
        // then moved on from number, and the new stream is kept.
        if (streams_ == number)
            stream_.reset();
    };
    return sendBytes(next, kBytesPerStepMax, overflowed) != 0;
}

bool EmulatedVk1::readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample, std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    // Sample numbers wrap round the memory: at 12 bits, 131077 reads sample 5. The channel is
    // tested first, so a wrong one fails without touching the block.
    return channel < channels_.size() && block_.read(channel, firstSample % memorySamples(), bytesPerSample, out);
}

// Without timing there is no candidate. On equal samples the lower signal wins, because a later
// one must be strictly earlier to replace it.
std::optional<BlockTrigger> EmulatedVk1::generatorTrigger(const std::optional<GeneratorTiming>& timing,
                                                          uint64_t arm) const {
    std::optional<BlockTrigger> best;
    for (int signal = 0; timing && signal < kGeneratorSignals; ++signal) {
        const int input = 1 + signal;
        // Signals 0 to 2 are inputs 1 to 3 and so source bits 3 to 5: a sources_ of 0x10 arms
        // signal 1 alone.
        if ((sources_ >> (kFirstTriggerInputBit + input) & 1) == 0)
            continue;
        const auto sample = generatorSignalSample(block_, *timing, signal, arm);
        if (sample && (!best || *sample < best->sample)) {
            best = BlockTrigger{};
            best->sample = *sample;
            best->source = BlockTrigger::Source::Model;
            best->modelSource = input;
        }
    }
    return best;
}

// The returned function keeps its own copy of the timing, taken before the lock, so that the block
// can call it under mutex_ without going back to the generator.
BlockAcquisition::ModelTriggers EmulatedVk1::modelTriggers(std::optional<GeneratorTiming> timing) {
    return [this, timing](uint64_t arm) {
        // The search for own triggers begins where the bus port allows it, not at the arm sample.
        // If it allows none, the bus can still trigger the block below.
        const std::optional<uint64_t> own = busPort_.ownTriggersFrom(arm);
        std::optional<BlockTrigger> first = own ? generatorTrigger(timing, *own) : std::nullopt;
        // After another member's own trigger took the record, this one follows it over the bus.
        if (first && busPort_.beaten(first->sample, first->source))
            first.reset();
        const std::optional<BlockTrigger> bus = busPort_.trigger(arm, kBusTriggerInput);
        // On equal samples the instrument's own trigger is kept, and it is then reported and
        // driven as its own.
        if (bus && (!first || bus->sample < first->sample))
            first = bus;
        return first;
    };
}

BlockAcquisition::OwnTriggersFrom EmulatedVk1::ownTriggersFrom() {
    return [this](uint64_t arm) { return busPort_.ownTriggersFrom(arm); };
}

BlockAcquisition::OwnTriggersUpTo EmulatedVk1::ownTriggersUpTo() {
    return [this] { return busPort_.othersSettled(); };
}

// One reading of the clock serves the stream, the block and the bus, so they all advance to the
// same moment. The stream goes first because it does its own locking; the generator's timing is
// fetched before the lock for the block.
bool EmulatedVk1::advance() {
    const double now = now_();
    const bool streamed = advanceStream(now);
    const std::optional<GeneratorTiming> timing = generator_->timing();
    std::vector<uint8_t> events;
    {
        std::lock_guard lock(mutex_);
        for (const BlockStep& step :
             block_.advance(now, modelTriggers(timing), ownTriggersFrom(), ownTriggersUpTo())) {
            if (step.kind == BlockStep::Kind::Triggered) {
                // Stored before the event is raised, so that whoever reads registers 2 and 3 on
                // the event finds this trigger.
                lastTrigger_ = step.trigger;
                const bool overBus = step.trigger.source == BlockTrigger::Source::Model &&
                                     step.trigger.modelSource == kBusTriggerInput;
                // The sample number counts on through every lap; the remainder is its place in the
                // memory.
                busPort_.triggered(step.trigger, overBus, step.trigger.sample % memorySamples());
                events.push_back(IO_EVENT_TRIGGERED);
            } else if (step.kind == BlockStep::Kind::Complete) {
                busPort_.disarm();
                events.push_back(IO_EVENT_DATA_READY);
            }
        }
        // After its trigger's drive: the others hear the drive before they may pass it.
        busPort_.settle(settledOwnTriggers(block_, now));
    }
    if (generator_->takeEndedBurst())
        events.push_back(IO_EVENT_BURST_COMPLETED);
    // Raised after mutex_ is released, so that a request set off by an event can take the lock.
    raiseEvents(events);
    return streamed || !events.empty();
}

// A channel number above 1 throws std::out_of_range, here and in the other per-channel accessors.
void EmulatedVk1::setInputSource(uint8_t channel, std::shared_ptr<InputSource> source) {
    std::lock_guard lock(mutex_);
    channels_.at(channel).input = std::move(source);
}

void EmulatedVk1::setResistor(uint8_t channel, std::optional<double> ohms) {
    std::lock_guard lock(mutex_);
    channels_.at(channel).resistor = ohms;
}

// The measurement count returns to 0 so that the seeds start over from the given one.
void EmulatedVk1::setNoise(double rmsVolts, uint64_t seed) {
    std::lock_guard lock(mutex_);
    noiseRms_ = rmsVolts;
    noiseSeed_ = seed;
    measurements_ = 0;
}

// Replaces the count still left instead of adding to it; 0 ends the refusals.
void EmulatedVk1::refuseRawCommands(uint8_t code, uint32_t count) {
    std::lock_guard lock(mutex_);
    rawRefusals_[code] = count;
}

std::optional<uint16_t> EmulatedVk1::switchWord(uint8_t channel) const {
    std::lock_guard lock(mutex_);
    return channels_.at(channel).switchWord;
}

Vk1Trims EmulatedVk1::trims(uint8_t channel) const {
    std::lock_guard lock(mutex_);
    return channels_.at(channel).trims;
}

std::vector<EmulatedVk1::SetUpLogEntry> EmulatedVk1::setUpLog() const {
    std::lock_guard lock(mutex_);
    return setUpLog_.entries();
}

void EmulatedVk1::logSetUpsTo(const std::string& path) {
    auto file = std::make_shared<SetUpLogFile>(path);
    std::lock_guard lock(mutex_);
    logFile_ = std::move(file);
}

// Works from the entry alone and so needs no lock. A packet that could not be read gives just the
// time, the outcome, the bits and the reason; the trigger and time-out fields are written for
// blocks, as a stream has neither.
std::string EmulatedVk1::logLineOf(const SetUpLogEntry& entry) {
    SetUpLine line(entry.time);
    line.add("accepted", entry.accepted ? "1" : "0").add("bits", std::to_string(entry.resolutionBits));
    if (const auto& r = entry.reading) {
        line.add("mode", r->stream ? "stream" : "block").add("sample_hz", r->sampleFrequency, 6);
        if (!r->stream) {
            line.add("post", std::to_string(r->postSamples))
                .add("timeout", r->atOnce ? std::string("0")
                                          : r->timeOutSeconds ? std::to_string(*r->timeOutSeconds) : std::string("none"));
            for (std::size_t ch = 0; ch < r->channels.size(); ++ch) {
                const Vk1ChannelTrigger& t = r->channels[ch];
                line.add("trigger" + std::to_string(ch), t.enabled ? std::string(triggerKindName(t.kind)) + "," +
                                                                         std::to_string(t.levelA) + "," +
                                                                         std::to_string(t.levelB)
                                                                   : std::string("off"));
            }
        }
    }
    return line.refused(entry.refusal).text();
}

}  // namespace Marlix::Emulator
