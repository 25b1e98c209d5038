/*
 * Answers the board's register, SPI, byte-channel and read-out accesses and turns start commands
 * into block or stream measurements on the emulated clock. Written registers land in a map that
 * unit selection, set-up readings and read-outs draw on. A start reads the last set-up block
 * together with the chips' present state, makes a plan of it and hands that to the block
 * acquisition or the stream; a combined slave first waits for its master. Each advance() carries
 * the measurement on, raises its events and moves a finished record into the sample memory. The
 * board's mutex guards this state but is given up while a record's samples are worked out.
 */
#include "emulator/vk8/vk8board.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "emulator/byteorder.h"
#include "emulator/cabling.h"
#include "emulator/vk8/vk8calibration.h"
#include "emulator/vk8/vk8ohminput.h"

namespace Marlix::Emulator {
namespace {

constexpr uint16_t kVk8VersionHighRegister = 2;
constexpr uint16_t kVk8VersionLowRegister = 26;
constexpr uint16_t kUnitSelectRegister = 3;
constexpr uint16_t kSequenceRegister = 8;
constexpr uint16_t kDataFormatRegister = 9;
constexpr uint16_t kChannelStatusRegister = 20;
constexpr uint16_t kChannelDataRegister = 21;
constexpr uint16_t kSetUpBlockRegister = 20;
constexpr std::size_t kReadOutLengthSize = 4;  // register 20's other use: the read-out length
constexpr uint16_t kStreamControlRegister = 19;
constexpr uint16_t kAcquisitionControlRegister = 24;
constexpr uint8_t kAcquisitionStartBit = 0x02;
constexpr uint8_t kAcquisitionStreamBit = 0x08;
constexpr uint8_t kAcquisitionCombinedBit = 0x10;
constexpr uint8_t kAcquisitionMasterBit = 0x20;
// The clock its output carries.
constexpr double kClockOutputHz = 16.369e6;
// Where the sync edge comes after the start, on the samples of every member alike.
constexpr double kSyncEdgeSamples = 1000.5;
constexpr double kSyncVolts = 0.9;
constexpr uint8_t kStreamControlEnabled = 0x82;
constexpr uint8_t kStreamControlReadOut = 0x81;
constexpr uint8_t kAcquisitionReadOut = 0x04;
constexpr uint16_t kLaneSelectRegister = 15;
constexpr uint16_t kReadOutLengthRegister = 20;
constexpr uint16_t kReadOutAddressRegister = 25;
constexpr uint16_t kForceTriggerRegister = 66;
constexpr uint16_t kCombinationMemberRegister = 132;
constexpr double kDefaultAcCornerHz = 10.0;
// Points looked at over one period of the source; on a sine they lie 360 / 256, about 1.4 degrees,
// apart.
constexpr std::size_t kReachPoints = 256;
// Share of the span found that is added at either end: -1 V to 1 V becomes -1.1 V to 1.1 V.
constexpr double kReachMargin = 0.05;
// Gauss-Laguerre nodes and weights: a first-order low-pass's output is the mean of its input over
// the past, weighted by exp(-t / tau); three points take a sine far below the corner exactly.
constexpr std::array<double, 3> kLowPassNodes{0.4157745567834791, 2.2942803602790417, 6.2899450829374792};
// They add up to 1, so a steady input passes the low-pass unchanged.
constexpr std::array<double, 3> kLowPassWeights{0.7110930099291730, 0.2785177335692408, 0.0103892565015861};
constexpr uint8_t kReadyBit = 0x20;
constexpr uint8_t kBusyBit = 0x01;
constexpr uint8_t kClockChipSpi = 0x0A;
constexpr uint8_t kConverterSpi = 0x05;
// The last eight values written to register 8 are compared with these two: the first takes the
// ready state away, the second may give it back (takeRegister8).
constexpr std::array<uint8_t, 8> kSequenceA{4, 4, 0, 2, 0, 0, 0, 0};
constexpr std::array<uint8_t, 8> kSequenceB{8, 8, 8, 0, 0, 0, 0, 0};

// The word is laid out low byte first, so a one-byte read gets the low byte, and an empty one
// nothing.
void putWord(std::span<uint8_t> out, uint16_t word) {
    uint8_t bytes[2];
    writeLE16(bytes, word);
    std::copy_n(bytes, std::min<std::size_t>(out.size(), 2), out.begin());
}

std::shared_ptr<AnaloguePath> inputsOf(const Vk8BoardKnobs& knobs, const Circuit& circuit) {
    return boardInputs(knobs, wiredForVk8(circuit));
}

}  // namespace

// A circuit is taken as it stands when it has one input per channel. Any other count is replaced
// by four like inputs, so that what is looked up by channel finds an entry for each.
Circuit wiredForVk8(const Circuit& circuit) {
    if (circuit.inputs.size() == kVk8Channels)
        return circuit;
    Circuit direct;
    direct.inputs.assign(kVk8Channels, Circuit::Input{0, kVk8InputOhms});
    return direct;
}

Vk8Board::Vk8Board(Vk8AnalogueModel model, const Vk8BoardKnobs& knobs, const Circuit& circuit)
    : model_(model),
      path_(inputsOf(knobs, circuit)),
      mainUnit_(std::make_shared<Vk8MainUnit>(knobs.temperature.value_or(model.temperatureCelsius))),
      monitor_(std::make_shared<Vk8SafeGroundMonitor>([this] { return safeGroundErrors(); })),
      setUpLogFile_(knobs.setUpLogFile.empty() ? nullptr : std::make_shared<SetUpLogFile>(knobs.setUpLogFile)),
      noiseRms_(knobs.noise ? knobs.noiseRms : 0.0),
      noiseSeed_(knobs.noiseSeed),
      resistors_(knobs.resistors),
      acCornerHz_(knobs.acCorner.value_or(kDefaultAcCornerHz)) {
    source_ = knobs.source;
    for (std::size_t c = 0; c < kVk8Channels; ++c)
        channelUnits_[c] = std::make_shared<Vk8ChannelUnit>([this, c](uint8_t reg) {
            // A call for the safe-ground register names its channel, so that an error still
            // standing there counts as new again; a call for another register just has the errors
            // looked at afresh.
            checkSafeGround(reg == kVk8SafeGroundRegister ? std::optional(c) : std::nullopt);
        });
    // These wrap the channel units, which must exist by now. A unit's place here is also its bit
    // in the unit select register: channels 0 to 3, then the main unit as bit 4.
    for (std::size_t c = 0; c < kVk8Channels; ++c)
        units_[c] = std::make_unique<Vk8C2Unit>(channelUnits_[c]);
    units_[kVk8Channels] = std::make_unique<Vk8C2Unit>(mainUnit_);
}

void Vk8Board::plugChips(I2cBus& bus) {
    for (std::size_t c = 0; c < kVk8Channels; ++c)
        bus.plug(static_cast<uint16_t>(kVk8ChannelUnitAddress + c), channelUnits_[c]);
    bus.plug(kVk8MainUnitAddress, mainUnit_);
    bus.plug(kVk8MonitorAddress, monitor_);
}

void Vk8Board::setCommonMode(uint8_t channel, double volts) {
    // The path takes the voltage first, because the check reads it back from there.
    path_->setCommonMode(channel, volts);
    checkSafeGround(std::nullopt);
}

// Bit c stands for channel c, so errors on channels 0 and 2 give 0x05. Nothing is remembered here:
// each call compares the units' present thresholds with the path's common modes, and a common mode
// exactly at the threshold is no error.
uint8_t Vk8Board::safeGroundErrors() const {
    uint8_t errors = 0;
    for (std::size_t c = 0; c < kVk8Channels; ++c) {
        const Vk8ChannelUnit& unit = *channelUnits_[c];
        // Either sign of the common mode stresses the input alike.
        if (unit.safeGroundOn() &&
            std::abs(path_->commonMode(static_cast<uint8_t>(c))) > vk8ThresholdVolts(unit.thresholdCode()))
            errors = static_cast<uint8_t>(errors | 1U << c);
    }
    return errors;
}

// Queues one event when a channel shows an error that the check before did not. With 0x01 seen,
// errors 0x03 leave 0x02 as fresh and queue an event; 0x01 again queues none. An error that has
// gone leaves the seen bits, so its return is fresh.
void Vk8Board::checkSafeGround(std::optional<std::size_t> switched) {
    std::lock_guard lock(safeGroundMutex_);
    if (switched)
        safeGroundSeen_ = static_cast<uint8_t>(safeGroundSeen_ & ~(1U << *switched));
    const uint8_t errors = safeGroundErrors();
    const bool fresh = (errors & ~safeGroundSeen_) != 0;
    safeGroundSeen_ = errors;
    if (!fresh)
        return;
    // Counted when the event is queued, under the lock that guards the count. Several channels
    // that fail in the same check share one event.
    ++safeGroundEvents_;
    events_.after(std::chrono::milliseconds(0), [this] { raiseEvent(kVk8SafeGroundEvent); });
}

uint32_t Vk8Board::safeGroundEventsQueued() const {
    std::lock_guard lock(safeGroundMutex_);
    return safeGroundEvents_;
}

void Vk8Board::fpgaConfigured(const StandIn::FpgaHeader& header) {
    std::lock_guard lock(mutex_);
    versionWords_ = {header.version0, header.version1};
}

// The answer is chosen by the first address alone. The bytes are zeroed beforehand, so whatever a
// register does not fill reads 0, and a read of no bytes uses up neither a busy poll nor an
// answer.
bool Vk8Board::readRegisters(uint16_t address, std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    std::fill(out.begin(), out.end(), 0);
    switch (address) {
        case kVk8VersionHighRegister:
            putWord(out, versionWords_[0]);
            return true;
        case kVk8VersionLowRegister:
            putWord(out, versionWords_[1]);
            return true;
        case kSequenceRegister:
            if (!out.empty()) {
                uint8_t status = 0;
                answersFromAcquisition(kSequenceRegister, status);
                // With the converter ready and the trigger found this reads 0x20 | 0x02 = 0x22.
                // Before the first start the acquisition gives no answer and the status part stays
                // 0.
                out[0] = static_cast<uint8_t>((ready_ ? kReadyBit : 0) | status);
            }
            return true;
        case kChannelStatusRegister:
            // Each read uses up one busy poll: with two left, two reads show busy and the third
            // shows 0.
            if (!out.empty() && busyLeft_ > 0) {
                --busyLeft_;
                out[0] = kBusyBit;
            }
            return true;
        case kChannelDataRegister:
            // Reading a byte takes it out of the queue and starts a new busy wait before the next.
            // An empty queue reads 0 and starts none.
            if (!out.empty() && !answers_.empty()) {
                out[0] = answers_.front();
                answers_.erase(answers_.begin());
                busyLeft_ = busyPolls_;
            }
            return true;
        default:
            for (std::size_t i = 0; i < out.size(); ++i) {
                const auto at = static_cast<uint16_t>(address + i);
                // The acquisition is asked first, so its trigger registers win over whatever was
                // written at the same address.
                if (answersFromAcquisition(at, out[i]))
                    continue;
                const auto found = registers_.find(at);
                out[i] = found != registers_.end() ? found->second : 0;
            }
            return true;
    }
}

// False just for a refused write, which changes nothing: no force, no register, no set-up. The log
// line is kept aside and goes to the file after the lock is given up, so that file work does not
// hold up register accesses.
bool Vk8Board::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    std::optional<Vk8SetUpLogEntry> logged;
    // A forced trigger comes when it was asked, not when a step of the measurement lets it in.
    const double asked = clock_->now();
    {
        std::lock_guard lock(mutex_);
        // Each refused write uses up one of the count: with 2 set, two writes to the address fail
        // and the third goes through.
        if (auto refused = refusedWrites_.find(address); refused != refusedWrites_.end() && refused->second > 0) {
            --refused->second;
            return false;
        }
        if (address == kForceTriggerRegister && !data.empty() && data[0] == 1)
            acquisition_.force(asked);
        // Length tells register 20's two uses apart: up to four bytes are stored as the read-out
        // length, five or more are a set-up block and leave the registers alone.
        if (address == kSetUpBlockRegister && data.size() > kReadOutLengthSize)
            logged = takeSetUpBlock(data);
        else
            logged = takeRegisters(address, data);
    }
    if (logged && setUpLogFile_) {
        const std::chrono::duration<double> since = std::chrono::steady_clock::now() - built_;
        setUpLogFile_->append(vk8SetUpLogLine(*logged, since.count()));
    }
    return true;
}

std::optional<Vk8SetUpLogEntry> Vk8Board::takeRegisters(uint16_t address, std::span<const uint8_t> data) {
    // A register never written is created as 0 here, so the first selection is compared with no
    // unit selected.
    const uint8_t selectBefore = registers_[kUnitSelectRegister];
    for (std::size_t i = 0; i < data.size(); ++i)
        registers_[static_cast<uint16_t>(address + i)] = data[i];
    // Judged after the whole write, so a longer write that passes over register 3 switches units
    // too. The registers below act just when a write begins at them, with its first byte.
    unitSelectChanged(selectBefore, registers_[kUnitSelectRegister]);
    if (address == kSequenceRegister && !data.empty())
        takeRegister8(data[0]);
    if (address == kStreamControlRegister && !data.empty())
        streamControl_ = data[0];
    if (address == kAcquisitionControlRegister && !data.empty())
        return takeAcquisitionControl(data[0]);
    return std::nullopt;
}

// The block is kept and logged even when it cannot be read; the entry then carries the refusal.
// The result refers into the log, so the caller copies it while it still holds the board's lock.
const Vk8SetUpLogEntry& Vk8Board::takeSetUpBlock(std::span<const uint8_t> block) {
    setUpBlock_.assign(block.begin(), block.end());
    Vk8SetUpLogEntry entry;
    entry.reading = readSetUp(entry.refusal);
    setUpLog_.push_back(std::move(entry));
    return setUpLog_.back();
}

// Takes the clock, converter and front ends as they are at this moment. The same block can
// therefore read differently at its start than when it was written, which is why a start reads it
// again.
std::optional<Vk8SetUpReading> Vk8Board::readSetUp(std::string& refusal) const {
    Vk8SetUpInputs inputs;
    inputs.block = setUpBlock_;
    inputs.converterClock = clockChip_.converterClock(externalReference_);
    inputs.converterMode = converter_.mode();
    inputs.inputSelects = converter_.inputSelects();
    for (std::size_t c = 0; c < kVk8Channels; ++c)
        inputs.frontEnds[c] = channelUnits_[c]->frontEnd();
    const auto member = registers_.find(kCombinationMemberRegister);
    inputs.combinationMember = member != registers_.end() && member->second != 0;
    return readVk8SetUp(inputs, refusal);
}

// The bits choose the kind of start: 0x02 is a block start on its own, 0x0A a stream, 0x12 a
// combined slave's block and 0x32 the combined master's. A refused start still ends what ran
// before and is logged with its reason.
std::optional<Vk8SetUpLogEntry> Vk8Board::takeAcquisitionControl(uint8_t value) {
    const std::shared_ptr<CombinationLink> seated = seat_->link();
    // A stream it awaited before holds the others back no more.
    if (seated)
        seated->streamLeaves(*this);
    // A value without the start bit is a stop, whatever its other bits. It also ends a slave's
    // wait and leaves no log entry.
    if ((value & kAcquisitionStartBit) == 0) {
        slaveWait_.reset();
        acquisition_.stop();
        stream_.stop();
        return std::nullopt;
    }
    Vk8SetUpLogEntry entry;
    entry.start = true;
    entry.control = value;
    const bool stream = (value & kAcquisitionStreamBit) != 0;
    if (setUpBlock_.empty()) {
        entry.refusal = "no set-up to start";
    } else {
        entry.reading = readSetUp(entry.refusal);
        if (entry.reading && entry.reading->stream != stream)
            entry.refusal = stream ? "a stream start of a block set-up" : "a block start of a stream set-up";
        else if (entry.reading && stream && streamControl_ != kStreamControlEnabled)
            entry.refusal = "a stream start without the stream enabled";
        // A refusal drops the reading, and without a reading neither branch below starts anything.
        if (!entry.refusal.empty())
            entry.reading.reset();
    }
    // A start ends whatever ran before it.
    slaveWait_.reset();
    acquisition_.stopForStart();
    stream_.stop();
    // Without the combined bit or a link the board starts at once on its own, and the master bit
    // is not looked at.
    const std::shared_ptr<CombinationLink> link = (value & kAcquisitionCombinedBit) != 0 ? seated : nullptr;
    if (entry.reading && link && (value & kAcquisitionMasterBit) == 0) {
        // The number of the last master start is noted, so that a start from before this command
        // does not set the slave off: with 3 noted, it waits for 4.
        slaveWait_ = SlaveWait{*entry.reading, link->lastStart().number};
        // Its stream comes with the master's next start; the master's does not run ahead meanwhile.
        if (stream)
            link->streamJoins(*this, slaveWait_->startsBefore + 1);
    } else if (entry.reading) {
        double start = clock_->now();
        // The start is moved onto a whole sample of the set-up's frequency, as startWaitingSlave
        // does for a slave.
        if (link)
            start = static_cast<double>(gridSampleAt(start, entry.reading->sampleFrequency)) /
                    entry.reading->sampleFrequency;
        // The run is given the number its start is about to get, one above the last. The others
        // hear of the start after run has accepted it, so a refused master sets no slave off.
        if (!run(*entry.reading, start, link, link ? link->lastStart().number + 1 : 0, entry.refusal))
            entry.reading.reset();
        else if (link)
            link->masterStarts(start);
    }
    setUpLog_.push_back(entry);
    return entry;
}

// Starts either the stream or the block acquisition from a reading already accepted. The start
// number serves the pace of a combined stream and nothing else; without a link it is passed as 0.
bool Vk8Board::run(const Vk8SetUpReading& reading, double start, const std::shared_ptr<CombinationLink>& link,
                   uint64_t startNumber, std::string& refusal) {
    if (reading.stream) {
        Vk8AcquisitionPlan plan = planOf(reading, start, link);
        if (link)
            plan.streamPace = streamPaceOn(link, *this, startNumber);
        return stream_.start(plan, refusal);
    }
    std::array<bool, kVk8Channels> active{};
    for (std::size_t c = 0; c < kVk8Channels; ++c)
        active[c] = reading.channels[c].enabled;
    // The memory must be laid out before planOf, which takes the samples per channel from it. An
    // 8-bit sample takes one byte, a wider one two.
    memory_.configure(active, reading.resolutionBits == 8 ? 1 : 2);
    return acquisition_.start(planOf(reading, start, link), refusal);
}

// Sets off a slave whose master has started since its own start command. It does nothing while no
// slave waits, while the board has no link, or while the master's last start is the one noted or
// an earlier one.
void Vk8Board::startWaitingSlave() {
    const std::shared_ptr<CombinationLink> link = seat_->link();
    std::lock_guard lock(mutex_);
    if (!slaveWait_ || !link)
        return;
    const CombinationLink::Start master = link->lastStart();
    if (master.number <= slaveWait_->startsBefore)
        return;
    // The wait is taken away before the run, so one master start sets the slave off once, whether
    // or not the run is accepted.
    const SlaveWait wait = *std::exchange(slaveWait_, std::nullopt);
    const double frequency = wait.reading.sampleFrequency;
    std::string refusal;
    // The start lies at the master's time, put on the slave's own sample grid, and not at the
    // later moment at which advance() came to it.
    run(wait.reading, static_cast<double>(gridSampleAt(master.seconds, frequency)) / frequency, link,
        master.number, refusal);
}

// Does more than fill in a plan: it uses up each channel's armed drive and counts the measurement,
// so it is to be called once per start, with the memory already laid out.
Vk8AcquisitionPlan Vk8Board::planOf(const Vk8SetUpReading& reading, double start,
                                    const std::shared_ptr<CombinationLink>& link) {
    Vk8AcquisitionPlan plan;
    plan.reading = reading;
    plan.startTime = start;
    if (link)
        plan.combination = portOn(link, *this);
    // Its clock comes along the cables from the master, so it samples its inputs the cables' delay
    // later than the master does. The start, the combination trigger and the sync edge come along
    // with the clock: its sample counts, its stamps and the sync edge's sample agree with the
    // master's, and only the signal it samples is late. In a combination of both families the
    // pipelines' fixed leads stand for the whole path (combinationlink.h).
    double cableDelay = 0.0;
    // The delay grows with the member's position: position 2 samples its inputs two cable delays
    // late, position 0 none.
    if (link && !link->mixed())
        cableDelay = kCableDelaySeconds * static_cast<double>(link->positionOf(*this));
    std::optional<double> syncEdge;
    if (link && reading.combiSync)
        syncEdge = start + kSyncEdgeSamples / reading.sampleFrequency;
    plan.memorySamples = memory_.samplesPerChannel();
    for (uint8_t c = 0; c < kVk8Channels; ++c) {
        const Vk8ChannelReading& channel = reading.channels[c];
        // A start ends every drive armed before it, whether its channel measures or not.
        const std::optional<uint8_t> drive = channelUnits_[c]->takeDrive();
        if (!channel.enabled)
            continue;
        plan.stages[c] = stageOf(reading, c);
        // Each measurement takes four seeds of its own, so its noise repeats neither another
        // channel's nor the last measurement's: the third, with a count of 2, uses the seed plus 8
        // to 11.
        plan.stages[c].noiseSeed = noiseSeed_ + kVk8Channels * measurements_ + c;
        // The list of resistors may be shorter than the channels; those past its end have none.
        const std::optional<double> resistor = c < resistors_.size() ? resistors_[c] : std::nullopt;
        // Where the resistance network gives an input, that one is measured. Otherwise the channel
        // takes the circuit's signal, late by the cable delay and limited by its own bandwidth.
        auto held = vk8OhmChannelInput(model_.ohm, channel, channelUnits_[c]->ohmOffsetCode(), drive, resistor);
        plan.inputs[c] = held ? std::move(*held)
                              : inputOf(c, start + cableDelay, reading.sampleFrequency,
                                        model_.bandwidths[c][channel.bandwidthIndex]);
        if (syncEdge) {
            // The sync input: a step across nearly the whole span.
            InputStageSettings& stage = plan.stages[c];
            stage.rangeVolts = 1.0;
            stage.zeroShift = 0.0;
            // stageOf leaves a channel without a range at gain 0, which would flatten the step.
            // Gain 1 and no shift also keep the front end's errors out of it.
            std::fill(stage.coreGains.begin(), stage.coreGains.end(), 1.0);
            // Even channels step up and odd ones down.
            const bool rising = c % 2 == 0;
            const auto volts = [edge = *syncEdge, start, rising, frequency = reading.sampleFrequency](int64_t sample) {
                const bool after = start + static_cast<double>(sample) / frequency >= edge;
                // Before the edge a rising channel compares false with true and gives -0.9 V,
                // while a falling one compares false with false and gives 0.9 V; past the edge
                // both turn over.
                return after == rising ? kSyncVolts : -kSyncVolts;
            };
            // The empty optional says that this input has no single steady voltage.
            plan.inputs[c] = ChannelInput{volts, [] { return std::optional<double>(); }, {}};
        }
    }
    // Counted after the channels took their seeds, so that the next plan gets the following four.
    ++measurements_;
    return plan;
}

InputStageSettings Vk8Board::stageOf(const Vk8SetUpReading& reading, uint8_t c) const {
    const Vk8ChannelReading& channel = reading.channels[c];
    InputStageSettings stage;
    stage.sampleFrequency = reading.sampleFrequency;
    stage.ac = channel.coupling == Vk8Coupling::AC;
    stage.acCornerHz = acCornerHz_;
    stage.resolutionBits = reading.resolutionBits;
    const auto zero = static_cast<uint16_t>(1U << (reading.resolutionBits - 1));
    // The zero code lies at half scale: at 8 bits it is 128 with 255 as the top, at 12 bits 2048
    // with 4095.
    stage.codes = {0, zero, static_cast<uint16_t>(2U * zero - 1)};
    stage.noiseRms = noiseRms_;
    // The offset converter's 4096 codes span the converter's full scale; 2048 moves nothing.
    const double offsetShift = (static_cast<double>(channel.offset) - 2048.0) / 4096.0;
    double gain = 0.0;  // the synchronisation input carries no signal
    if (channel.rangeIndex) {
        stage.rangeVolts = *channel.rangeVolts;
        stage.zeroShift = model_.offset(c, *channel.rangeIndex) + offsetShift;
        // Sixteen averaged conversions count four times the codes of one.
        const double count = vk8IdealCodeCount(reading.mode) * (reading.conversionsPerSample > 1 ? 4.0 : 1.0);
        // Dividing by the codes between zero and top turns the code count into a factor: without
        // analogue errors, an ideal count of just that many codes gives a gain of 1.
        gain = model_.gain(c, *channel.rangeIndex, channel.bandwidthIndex, reading.mode) * count /
               (stage.codes.top() - stage.codes.zero);
    }
    // One gain per lane, all alike, and at least one, so that a channel without lanes still has a
    // gain to sample with.
    stage.coreGains.assign(std::max<std::size_t>(channel.lanes.size(), 1), gain);
    return stage;
}

// Builds the functions through which a measurement asks for a channel's low-passed voltage; origin
// is the time of its sample 0. All but steady keep a pointer to the board and call back into it,
// so they must not outlive it. steady shares ownership of the path instead.
ChannelInput Vk8Board::inputOf(uint8_t channel, double origin, double sampleFrequency, double cornerHz) const {
    // At a corner of 50 MHz tau is about 3.2 ns.
    const double tau = 1.0 / (2.0 * std::numbers::pi * cornerHz);
    const auto lowPassed = [this, channel, origin, sampleFrequency, tau] {
        // Under a level the input holds it.
        if (const auto reach = reachOf(channel); reach && reach->first == reach->second)
            return PinnedVolts{[volts = reach->first](int64_t) { return volts; }};
        std::array<PinnedVolts, kLowPassNodes.size()> taps;
        // Each tap runs further back in time: with a tau of 3.2 ns they lie about 1.3, 7.3 and 20
        // ns before the sample.
        for (std::size_t i = 0; i < taps.size(); ++i)
            taps[i] = path_->runSampler(channel, origin - tau * kLowPassNodes[i], sampleFrequency);
        // A run asks each tap for all its samples at once: asked a sample at a time in turn, the
        // taps' different instants would have the response work out a block of samples for each.
        return PinnedVolts{[taps](int64_t sample) {
                               double volts = 0.0;
                               for (std::size_t i = 0; i < taps.size(); ++i)
                                   volts += kLowPassWeights[i] * taps[i].each(sample);
                               return volts;
                           },
                           [taps](int64_t first, std::span<double> out) {
                               // The taps are added up in place, so the buffer must start from 0
                               // whatever the caller left in it.
                               std::fill(out.begin(), out.end(), 0.0);
                               std::vector<double> tap(out.size());
                               for (std::size_t i = 0; i < taps.size(); ++i) {
                                   // A tap without a function for whole runs is asked sample by
                                   // sample instead.
                                   if (taps[i].run)
                                       taps[i].run(first, tap);
                                   else
                                       for (std::size_t k = 0; k < tap.size(); ++k)
                                           tap[k] = taps[i].each(first + static_cast<int64_t>(k));
                                   for (std::size_t k = 0; k < out.size(); ++k)
                                       out[k] += kLowPassWeights[i] * tap[k];
                               }
                           }};
    };
    ChannelInput input;
    // This one sets up the taps anew for each sample. The pinned forms below set them up once per
    // call and then keep to them for the whole run.
    input.volts = [lowPassed](int64_t sample) { return lowPassed().each(sample); };
    input.pinned = [lowPassed] { return lowPassed().each; };
    input.pinnedRuns = lowPassed;
    input.steady = [path = path_, channel]() -> std::optional<double> {
        if (const auto voltages = path->steadyVoltages())
            return (*voltages)[channel];
        return std::nullopt;
    };
    // The low-pass averages: its output stays within what its input reaches.
    input.reach = [this, channel] { return reachOf(channel); };
    return input;
}

// Gives the lowest and highest voltage of the channel over one period of the source, widened by
// the margin, or nothing when the board has no source.
std::optional<std::pair<double, double>> Vk8Board::reachOf(uint8_t channel) const {
    std::optional<ScenarioSource> source;
    {
        // The source is copied so that its lock is not held while the path works out the voltages.
        std::lock_guard lock(sourceMutex_);
        source = source_;
    }
    if (!source)
        return std::nullopt;
    // The inputs' steady state repeats with the source's period; under a level it holds still.
    const bool level = source->wave == ScenarioSource::Wave::Dc;
    std::vector<double> times(level ? 1 : kReachPoints);
    // At 1 kHz the points lie 1 ms / 256, about 3.9 us, apart. The last stops one step short of
    // the full period, which would repeat the first.
    for (std::size_t i = 0; i < times.size(); ++i)
        times[i] = static_cast<double>(i) / (static_cast<double>(times.size()) * source->frequencyHz);
    double low = 0.0;
    double high = 0.0;
    const std::vector<InputVoltages> voltages = path_->voltagesAt(times);
    for (std::size_t i = 0; i < voltages.size(); ++i) {
        const double volts = voltages[i][channel];
        // The first point sets both ends. Starting from 0 V would pull that voltage into the reach
        // of a signal that stays well away from it.
        low = i == 0 ? volts : std::min(low, volts);
        high = i == 0 ? volts : std::max(high, volts);
    }
    // What lies between the points it looked at.
    const double margin = kReachMargin * (high - low);
    return std::pair(low - margin, high + margin);
}

// The path and the board's copy change under one lock, so that two callers at once cannot leave
// them with different sources.
void Vk8Board::setSource(const ScenarioSource& source) {
    std::lock_guard lock(sourceMutex_);
    path_->setSource(source);
    source_ = source;
}

// Without an answer the value is left as it was, so callers can set their default beforehand.
bool Vk8Board::answersFromAcquisition(uint16_t address, uint8_t& value) const {
    const auto answer = acquisition_.registerByte(address);
    if (answer)
        value = *answer;
    return answer.has_value();
}

bool Vk8Board::isPending() {
    {
        std::lock_guard lock(mutex_);
        // A waiting slave counts although nothing runs yet, because it takes an advance() to set
        // it off.
        if (slaveWait_)
            return true;
    }
    return acquisition_.pending() || stream_.running();
}

void Vk8Board::runOn(std::shared_ptr<ScenarioClock> clock, std::unique_ptr<ScenarioPacer> pacer) {
    {
        std::lock_guard lock(mutex_);
        // A clock that jumps must not wait for samples nobody has asked for yet.
        acquisition_.deferSamples(clock->jumps());
        // Moved last: the clock is asked above whether it jumps, and the parameter is empty after
        // this.
        clock_ = std::move(clock);
    }
    pacer_ = std::move(pacer);
}

double Vk8Board::now() const {
    std::lock_guard lock(mutex_);
    return clock_->now();
}

// Takes one step and tells whether anything came of it. A waiting slave is set off first, so that
// this same step already carries its measurement on.
bool Vk8Board::advance() {
    startWaitingSlave();
    Vk8Progress progress;
    double now = 0.0;
    bool stalled = false;
    std::function<void()> pause;
    {
        mutex_.lockAfterCallers();
        // The mutex is already held here; the guard adopts it and sees to its release. Locking a
        // second time would wait for itself.
        std::lock_guard lock(mutex_, std::adopt_lock);
        now = clock_->now();
        progress = acquisition_.advance(now);
        stalled = streamStalled_;
        // Copied under the lock, because takeRecord calls it after the lock has been given up.
        if (progress.record)
            pause = recordWorkPause_;
    }
    uint32_t statusChanges = progress.statusChanges;
    // One event per status change the acquisition reports. Events are raised outside the block
    // above, with the board's lock released.
    for (uint32_t i = 0; i < progress.statusChanges; ++i)
        raiseEvent(kVk8StatusEvent);
    // The completion has its own event, raised once the record is in the memory. A record that
    // came too late raises none and does not count as progress.
    if (progress.record && takeRecord(*progress.record, pause)) {
        raiseEvent(kVk8StatusEvent);
        ++statusChanges;
    }
    // The driver raises the data-ready events of the blocks it fills, and its own overflow event
    // when its ring is full.
    const Vk8StreamProgress streamed =
        stream_.advance(now, [this, stalled, epoch = streamEpoch()](std::span<const uint8_t> transfer) {
            // While the stream is stalled the transfer is turned down without being offered to
            // streamBytes.
            return !stalled && streamBytes(epoch, transfer);
        });
    if (streamed.refused)
        raiseEvent(kVk8StatusEvent);
    return statusChanges > 0 || streamed.transfers > 0 || streamed.refused;
}

bool Vk8Board::takeRecord(const Vk8RecordDue& due, const std::function<void()>& pause) {
    // Under no lock: the registers answer meanwhile, as a real instrument's do while it fills its
    // memory, however long a loaded machine takes over the samples.
    const std::vector<Vk8ChannelRecord> records = due.records();
    if (pause)
        pause();
    mutex_.lockAfterCallers();
    std::lock_guard lock(mutex_, std::adopt_lock);
    // Register reads and read-outs take the board's lock too: they find the status complete only
    // with the record in the memory.
    if (!acquisition_.complete(due))
        return false;
    // The acquisition has accepted the record by now. Writing it any earlier could put a stopped
    // measurement's samples into a memory already laid out for the next one.
    for (const Vk8ChannelRecord& record : records)
        memory_.write(record.channel, record.firstPosition, record.words);
    return true;
}

// The board's lock is not taken; the edge goes straight to the acquisition, which may get it ahead
// of its time.
void Vk8Board::fireExternal(int input, double seconds, bool rising) {
    acquisition_.fireExternal(input, seconds, rising);
}

// Answers when the control registers are set for a read-out and the buffer has just the length
// asked for; otherwise it returns false. Lanes and address come from registers written beforehand.
bool Vk8Board::readOut(std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    // Four registers from the address on make one word, lowest byte first; registers never written
    // count as 0.
    const auto word = [this](uint16_t address) {
        std::array<uint8_t, 4> bytes{};
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = registers_[static_cast<uint16_t>(address + i)];
        return readLE32(bytes);
    };
    if (streamControl_ != kStreamControlReadOut || registers_[kAcquisitionControlRegister] != kAcquisitionReadOut)
        return false;
    // The register counts units of four bytes, so 256 asks for 1024 bytes. Widening comes before
    // the multiplication, as 0x40000000 * 4 would wrap to 0 in 32 bits.
    if (out.size() != uint64_t{word(kReadOutLengthRegister)} * 4)
        return false;
    return memory_.readOut(word(kLaneSelectRegister), word(kReadOutAddressRegister), out);
}

bool Vk8Board::writeSampleMemory(uint8_t channel, uint64_t firstSample, std::span<const uint16_t> words) {
    std::lock_guard lock(mutex_);
    return memory_.write(channel, firstSample, words);
}

// The function is called by takeRecord between working out a record and storing it, under no board
// lock, so it may itself use the board.
void Vk8Board::pauseRecordWork(std::function<void()> pause) {
    std::lock_guard lock(mutex_);
    recordWorkPause_ = std::move(pause);
}

std::vector<Vk8SetUpLogEntry> Vk8Board::setUpLog() const {
    std::lock_guard lock(mutex_);
    return setUpLog_.entries();
}

// The window moves on by one with each value, so a sequence is recognised as soon as its eighth
// value arrives, whatever was written before it.
void Vk8Board::takeRegister8(uint8_t value) {
    register8_.push_back(value);
    if (register8_.size() < kSequenceB.size())
        return;
    const auto last = std::span(register8_).last(kSequenceB.size());
    if (std::equal(last.begin(), last.end(), kSequenceA.begin())) {
        ready_ = false;
    } else if (std::equal(last.begin(), last.end(), kSequenceB.begin())) {
        // The converter delivers what the FPGA expects only in the data format of its mode.
        const auto mode = converter_.mode();
        const auto format = registers_.find(kDataFormatRegister);
        // The data format is looked at now and not later, so it must be written before the
        // sequence. An invalid mode, a format never written or one of another mode leaves the
        // converter not ready.
        ready_ = !keepNotReady_ && mode && format != registers_.end() && format->second == mode->dataFormat;
    }
}

// Takes packets of eight bytes, with the chip chosen by byte 1. The clock chip has a 16-bit
// register number in bytes 5 and 6 and its value in byte 7; the converter has its register in byte
// 5 and a 16-bit value in bytes 6 and 7, high byte first. Anything else returns false and is not
// recorded.
bool Vk8Board::writeSpi(std::span<const uint8_t> packet) {
    std::unique_lock lock(mutex_);
    if (packet.size() != 8)
        return false;
    if (packet[1] == kClockChipSpi && packet[2] == 3 && packet[3] == 5 && packet[4] == 1) {
        clockChip_.write(readBE16(packet.subspan(5, 2)), packet[7]);
        spiPackets_.push_back({packet.begin(), packet.end()});
        // The lock has to go first, as the next call takes it again.
        lock.unlock();
        clockOutputMayHaveChanged();
        return true;
    } else if (packet[1] == kConverterSpi && packet[2] == 3 && packet[3] == 5 && packet[4] == 2) {
        if (refusedConverterPackets_ > 0) {
            // A refused packet reaches neither the converter nor the record of packets.
            --refusedConverterPackets_;
            return false;
        }
        converter_.write(packet[5], readBE16(packet.subspan(6, 2)));
    } else {
        return false;
    }
    spiPackets_.push_back({packet.begin(), packet.end()});
    return true;
}

// Reports changes of the clock output and no repeats: comparing and storing happen under one lock,
// so two callers cannot both report the same change. The seat is told after the lock is released.
void Vk8Board::clockOutputMayHaveChanged() {
    bool on = false;
    {
        std::lock_guard lock(mutex_);
        on = clockChip_.clockOutputOn();
        if (on == clockOutputOn_)
            return;
        clockOutputOn_ = on;
    }
    seat_->clockOutput(on ? std::optional(kClockOutputHz) : std::nullopt);
}

// Gives the units' places in rising order: register value 0x05 selects units 0 and 2, and 0x10 the
// main unit.
std::vector<std::size_t> Vk8Board::selectedUnits() {
    std::vector<std::size_t> selected;
    const auto found = registers_.find(kUnitSelectRegister);
    const uint8_t bits = found != registers_.end() ? found->second : 0;
    for (std::size_t i = 0; i < units_.size(); ++i)
        if ((bits & (1U << i)) != 0)
            selected.push_back(i);
    return selected;
}

// A unit hears of a change of its own bit: from 0x01 to 0x03 just unit 1 is told, and unit 0 stays
// selected undisturbed.
void Vk8Board::unitSelectChanged(uint8_t before, uint8_t after) {
    for (std::size_t i = 0; i < units_.size(); ++i) {
        const bool was = (before & (1U << i)) != 0;
        const bool is = (after & (1U << i)) != 0;
        if (was != is)
            units_[i]->selected(is);
    }
}

void Vk8Board::answer(uint8_t byte) {
    // A byte that enters an empty queue starts the busy wait. One that queues behind others gets
    // its wait when the byte before it is read.
    if (answers_.empty())
        busyLeft_ = busyPolls_;
    answers_.push_back(byte);
}

bool Vk8Board::writeByteChannel(std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    return takeItems(data);
}

// The programming interface's instructions: device reset, status, address write, data write, data
// read. A unit answers only while it alone is selected.
bool Vk8Board::takeItems(std::span<const uint8_t> items) {
    const std::vector<std::size_t> selected = selectedUnits();
    // With no unit or several selected this is null. The items are still stepped through, so that
    // the next one is found, but they reach no unit and bring no answer.
    Vk8C2Unit* const one = selected.size() == 1 ? units_[selected.front()].get() : nullptr;
    for (std::size_t at = 0; at < items.size();) {
        const uint8_t item = items[at++];
        switch (item) {
            case 0x04:
                // Unlike the other items a reset goes to every selected unit. The record counts
                // units from 1, so the main unit appears as 5.
                for (const std::size_t index : selected) {
                    units_[index]->reset();
                    resets_.push_back(static_cast<uint32_t>(index + 1));
                }
                break;
            case 0x02:
                if (one != nullptr)
                    answer(one->status());
                break;
            case 0x03:
                if (at >= items.size())
                    return false;
                if (one != nullptr)
                    one->selectRegister(items[at]);
                ++at;
                break;
            case 0x01: {
                // The length byte is one less than the count: 0x03 announces four data bytes. If
                // any are missing the item is turned down before a byte is written, though items
                // ahead of it have already taken effect.
                if (at >= items.size() || items.size() - at - 1 < items[at] + 1U)
                    return false;
                const std::size_t n = items[at] + 1U;
                for (std::size_t i = 1; i <= n && one != nullptr; ++i)
                    one->writeData(items[at + i]);
                // Steps over the length byte and the data, also when no unit took them.
                at += 1 + n;
                break;
            }
            case 0x00: {
                if (at >= items.size())
                    return false;
                // The count is again one more than the byte, so 0xFF asks for 256 reads, each
                // queued as its own answer.
                const std::size_t n = items[at++] + 1U;
                for (std::size_t i = 0; i < n && one != nullptr; ++i)
                    answer(one->readData());
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

uint8_t Vk8Board::fpgaRegister(uint16_t address) const {
    std::lock_guard lock(mutex_);
    // Looked up without creating an entry, so that asking changes nothing.
    const auto found = registers_.find(address);
    return found != registers_.end() ? found->second : 0;
}

uint8_t Vk8Board::clockChipRegister(uint16_t reg) const {
    std::lock_guard lock(mutex_);
    return clockChip_.registerAt(reg);
}

uint16_t Vk8Board::converterRegister(uint8_t reg) const {
    std::lock_guard lock(mutex_);
    return converter_.registerAt(reg);
}

std::optional<Vk8ConverterMode> Vk8Board::converterMode() const {
    std::lock_guard lock(mutex_);
    return converter_.mode();
}

std::optional<double> Vk8Board::converterClock() const {
    std::lock_guard lock(mutex_);
    return clockChip_.converterClock(externalReference_);
}

bool Vk8Board::converterReady() const {
    std::lock_guard lock(mutex_);
    return ready_;
}

std::vector<uint32_t> Vk8Board::unitResets() const {
    std::lock_guard lock(mutex_);
    return resets_;
}

std::vector<std::vector<uint8_t>> Vk8Board::spiPackets() const {
    std::lock_guard lock(mutex_);
    return spiPackets_.entries();
}

std::vector<uint8_t> Vk8Board::register8Values() const {
    std::lock_guard lock(mutex_);
    return register8_;
}

// Changes the clock worked out from here on, in converterClock and the next set-up reading. A plan
// already made keeps its frequency.
void Vk8Board::setExternalReference(bool present) {
    std::lock_guard lock(mutex_);
    externalReference_ = present;
}

bool Vk8Board::externalReference() const {
    std::lock_guard lock(mutex_);
    return externalReference_;
}

// The count replaces what was left of an earlier one, and 0 lets writes through again.
void Vk8Board::refuseRegisterWrites(uint16_t address, uint32_t count) {
    std::lock_guard lock(mutex_);
    refusedWrites_[address] = count;
}

void Vk8Board::refuseConverterPackets(uint32_t count) {
    std::lock_guard lock(mutex_);
    refusedConverterPackets_ = count;
}

// Holds from the next busy wait on; one already running keeps its count.
void Vk8Board::setBusyPolls(uint32_t polls) {
    std::lock_guard lock(mutex_);
    busyPolls_ = polls;
}

// Looked at when the second register 8 sequence arrives, so a converter that is ready already
// stays ready until then.
void Vk8Board::keepConverterNotReady(bool keep) {
    std::lock_guard lock(mutex_);
    keepNotReady_ = keep;
}

// advance() copies this at the start of its step, so a change holds from the next step on.
void Vk8Board::stallStream(bool stalled) {
    std::lock_guard lock(mutex_);
    streamStalled_ = stalled;
}

}  // namespace Marlix::Emulator
