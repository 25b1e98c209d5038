/*
 * Behaves as the whole instrument behind its driver: register access, set-ups, sample reads and
 * raw commands come in here and are passed to the generator, converter, acquisition or stream. A
 * set-up goes through setUp(), begin(), run() and planOf(); a combined slave stops at begin() and
 * is started by startWaitingSlave() once the master has started. stepMutex_ keeps set-up, stop and
 * advance apart, while mutex_ guards the plain fields for short moments and is taken inside
 * stepMutex_. advance() has to be called repeatedly, since it carries measurements, events and
 * stream blocks forward.
 */
#include "emulator/vk7/vk7instrument.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "emulator/channelinputs.h"
#include "emulator/vk7/vk7ohmnetwork.h"
#include "emulator/vk7/vk7setuplogfile.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

constexpr uint16_t kVersionHigh = 8;
constexpr uint16_t kVersionLow = 21;
constexpr uint16_t kTemperature = 76;

std::shared_ptr<RegisterChip> wordChip(RegisterChip::Layout layout) {
    return std::make_shared<RegisterChip>(layout);
}

constexpr RegisterChip::Layout kFrontEndLayout{true, 1, false};
constexpr RegisterChip::Layout kOffsetLayout{false, 2, true};
constexpr RegisterChip::Layout kOhmSourceLayout{true, 2, true};
constexpr uint8_t kFrontEndRegister = 2;
// Packet byte 18: the combined trigger is listened to.
constexpr uint8_t kCombinationTriggerSource = 0x10;

}  // namespace

// Members are initialised in the order of their declaration, so scope_ has to be declared before
// converter_, which reads it, and now_ before generator_, which moves the time source away.
EmulatedVk7::EmulatedVk7(Vk7GeneratorModel model, EmulatedVk7Generator::TimeSource now, Vk7ScopeModel scope)
    : scope_(std::move(scope)),
      now_(now),
      generator_(std::make_shared<EmulatedVk7Generator>(model, std::move(now))),
      converter_(scope_.converter, clockChip_),
      frontEnds_{wordChip(kFrontEndLayout), wordChip(kFrontEndLayout)},
      offsetConverters_{wordChip(kOffsetLayout), wordChip(kOffsetLayout)},
      ohmSource_(wordChip(kOhmSourceLayout)) {
    // The listener holds the generator weakly because the bus shares the clock chip, which may
    // outlive this instrument; a clock change then finds nothing to tell.
    clockChip_->setGeneratorClockListener([weak = std::weak_ptr(generator_)](std::optional<double> hertz) {
        if (const auto generator = weak.lock())
            generator->clockChanged(hertz);
    });
    // Goes through the setter so that the converter and the temperature register start from the
    // same value.
    setTemperature(scope_.converter.calibrationTemperature);
    clockChip_->setClockOutputListener([seat = std::weak_ptr(seat_)](std::optional<double> hertz) {
        if (const auto held = seat.lock())
            held->clockOutput(hertz);
    });
}

void EmulatedVk7::fpgaConfigured(const StandIn::FpgaHeader& image) {
    std::lock_guard lock(mutex_);
    readView_[kVersionHigh] = static_cast<uint8_t>(image.version0);
    readView_[kVersionLow] = static_cast<uint8_t>(image.version1);
}

bool EmulatedVk7::readRegisters(uint16_t address, std::span<uint8_t> out) {
    // Each byte is looked up by itself, so one read may mix sources. The order is the generator's
    // state, the read view, the acquisition, then the last value written; a register found nowhere
    // reads 0.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto reg = static_cast<uint16_t>(address + i);
        if (const auto state = generator_->readRegister(reg)) {
            out[i] = *state;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            if (const auto view = readView_.find(reg); view != readView_.end()) {
                out[i] = view->second;
                continue;
            }
        }
        if (const auto found = acquisition_.registerByte(reg)) {
            out[i] = *found;
            continue;
        }
        std::lock_guard lock(mutex_);
        const auto written = written_.find(reg);
        out[i] = written != written_.end() ? written->second : 0;
    }
    // Told after the loop, so whatever the read changes in the acquisition shows from the next
    // read on.
    acquisition_.registersRead(address, out.size());
    return true;
}

bool EmulatedVk7::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    {
        std::lock_guard lock(mutex_);
        // Every byte is remembered, the generator's too, since setUp() and readRegisters() look
        // registers up here.
        for (std::size_t i = 0; i < data.size(); ++i)
            written_[static_cast<uint16_t>(address + i)] = data[i];
    }
    generator_->writeRegisters(address, data);
    return true;
}

void EmulatedVk7::raiseHeldEvents() {
    // The caller holds stepMutex_. The list is emptied before the events go out, so none is raised
    // twice.
    raiseEvents(std::exchange(heldEvents_, {}));
}

bool EmulatedVk7::setUp(std::span<const uint8_t> packet) {
    const std::lock_guard step(stepMutex_);
    // Events of the measurement before go out first; raised later they would look like the new
    // measurement's.
    raiseHeldEvents();
    std::map<uint16_t, uint8_t> registers;
    {
        std::lock_guard lock(mutex_);
        // A copy, so the packet is read against one consistent state without holding mutex_.
        registers = written_;
    }
    const double now = now_();
    const std::array<uint8_t, 2> frontEndBytes = {frontEnd(0).control, frontEnd(1).control};
    SetUpLogEntry entry;
    entry.time = now;
    if (const auto timing = generator_->timing(); timing && timing->period > 0.0)
        entry.generatorHertz = 1.0 / timing->period;
    entry.packet.assign(packet.begin(), packet.end());
    entry.reading = readVk7SetUp({packet, &registers, clockChip_->lock(), frontEndBytes}, entry.refusal);
    bool refused = false;
    {
        std::lock_guard lock(mutex_);
        refused = std::exchange(refuseNextSetUp_, false);
    }
    const std::string noSamples = converter_.whyNoSamples();
    // A refusal asked for replaces one from the reading; the converter's is considered only for a
    // set-up that could be read.
    if (refused)
        entry.refusal = "refused as asked";
    else if (entry.reading && !noSamples.empty())
        entry.refusal = "the converter gives no samples: " + noSamples;
    bool started = false;
    if (entry.reading && entry.refusal.empty()) {
        // A new set-up ends what ran before, whichever mode it ran in.
        acquisition_.stop();
        stream_.stop();
        started = begin(*entry.reading, now, entry.notes, entry.refusal);
    }
    entry.accepted = started;
    // The file gets the entry before it is moved into setUpLog_, and outside mutex_, so writing it
    // holds up nobody who needs that lock.
    if (const auto file = logFile())
        file->append(entry);
    std::lock_guard lock(mutex_);
    setUpLog_.push_back(std::move(entry));
    return started;
}

bool EmulatedVk7::begin(const Vk7SetUpReading& reading, double now, std::vector<std::string>& notes,
                        std::string& refusal) {
    // A stream starts once its inputs' steady state is worked out: it would owe the time that takes
    // from its start on, and a slave, whose stream starts with the master's, would owe it from the
    // master's start, as a backlog that can fill the driver's ring before the reader gets to it.
    if (reading.measurement.stream) {
        settleInputs(reading, now);
        now = now_();
    }
    const std::shared_ptr<CombinationLink> seated = seat_->link();
    // A stream it awaited before holds the others back no more.
    if (seated)
        seated->streamLeaves(*this);
    // An empty link means a measurement of its own: a combined set-up without a seated link runs
    // alone too.
    const std::shared_ptr<CombinationLink> link = reading.combiMember ? seated : nullptr;
    {
        std::lock_guard lock(mutex_);
        slaveWait_.reset();
        if (link && !reading.combiMaster) {
            // The wait remembers the number of the last start: if that is 4, the slave starts with
            // 5 or later, so a master already running does not set it off.
            slaveWait_ = SlaveWait{reading, link->lastStart().number};
            // Its stream comes with the master's next start; the master's does not run ahead meanwhile.
            if (reading.measurement.stream)
                link->streamJoins(*this, slaveWait_->startsBefore + 1);
            // Accepted without running; isPending() reports the wait until the master starts.
            return true;
        }
    }
    if (!link)
        return run(reading, now, nullptr, 0, notes, refusal);
    const double frequency = reading.measurement.sampleFrequency;
    // The start is moved onto the grid of whole samples at this frequency. startWaitingSlave()
    // does the same with the master's time, so at equal frequencies both count samples on a common
    // grid.
    const double start = static_cast<double>(gridSampleAt(now, frequency)) / frequency;
    if (!run(reading, start, link, link->lastStart().number + 1, notes, refusal))
        return false;
    // Announced after the master's own start has succeeded: a failed one leaves the number as it
    // was, and the slaves keep waiting.
    link->masterStarts(start);
    return true;
}

bool EmulatedVk7::run(const Vk7SetUpReading& reading, double start,
                      const std::shared_ptr<CombinationLink>& link, uint64_t startNumber,
                      std::vector<std::string>& notes, std::string& refusal) {
    Vk7AcquisitionPlan plan = planOf(reading, start);
    if (link) {
        // A combined measurement gets a port for the combined trigger only when the set-up listens
        // for it.
        if ((reading.triggerSources & kCombinationTriggerSource) != 0)
            plan.combination = portOn(link, *this);
    }
    if (reading.measurement.stream) {
        if (link)
            plan.streamPace = streamPaceOn(link, *this, startNumber);
        return stream_.start(plan, refusal);
    }
    return acquisition_.start(std::move(plan), notes, refusal);
}

std::optional<CombinationLink::Start> EmulatedVk7::awaitedMasterStartLocked(
    const std::shared_ptr<CombinationLink>& link) const {
    // The caller holds mutex_. The result is empty without a wait, without a link, or while the
    // master's last start is no newer than the one noted when the wait began.
    if (!slaveWait_ || !link)
        return std::nullopt;
    const CombinationLink::Start master = link->lastStart();
    if (master.number <= slaveWait_->startsBefore)
        return std::nullopt;
    return master;
}

void EmulatedVk7::startWaitingSlave() {
    const std::shared_ptr<CombinationLink> link = seat_->link();
    {
        std::lock_guard lock(mutex_);
        // A first look under mutex_ alone, so that an advance without a slave to start does not
        // queue for stepMutex_ here.
        if (!awaitedMasterStartLocked(link))
            return;
    }
    // Taken as a set-up or a stop takes it: a stop that comes while the start is worked out ends
    // the measurement it starts, where a wait it had cancelled would start after it.
    stepMutex_.lockAfterCallers();
    std::lock_guard step(stepMutex_, std::adopt_lock);
    std::optional<SlaveWait> wait;
    CombinationLink::Start master;
    {
        std::lock_guard lock(mutex_);
        // Looked up again, since a set-up or stop may have ended or replaced the wait before
        // stepMutex_ was gained.
        const std::optional<CombinationLink::Start> awaited = awaitedMasterStartLocked(link);
        if (!awaited)
            return;
        master = *awaited;
        // Taking the wait out makes sure the slave starts once for it.
        wait = std::exchange(slaveWait_, std::nullopt);
    }
    const double frequency = wait->reading.measurement.sampleFrequency;
    const double start = static_cast<double>(gridSampleAt(master.seconds, frequency)) / frequency;
    std::vector<std::string> notes;
    std::string refusal;
    run(wait->reading, start, link, master.number, notes, refusal);
}

Vk7AcquisitionPlan EmulatedVk7::planOf(const Vk7SetUpReading& reading, double now) {
    Vk7AcquisitionPlan plan;
    plan.reading = reading;
    plan.startTime = now;
    std::vector<int> cores;
    // The channel then samples through the cores of both, channel 0's first, and the list of core
    // gains follows that order.
    if (reading.singleChannelInterleave) {
        cores = converter_.coresOf(0);
        const std::vector<int> second = converter_.coresOf(1);
        cores.insert(cores.end(), second.begin(), second.end());
    }
    double noiseRms = 0.0;
    uint64_t seed = 0;
    {
        std::lock_guard lock(mutex_);
        noiseRms = noiseRms_;
        // Two seeds per measurement, one for each channel: with seed 100 the first measurement
        // uses 100 and 101, the next 102 and 103, so the noise differs between them yet can be
        // repeated.
        seed = noiseSeed_ + 2 * measurements_++;
    }
    for (int ch = 0; ch < 2; ++ch) {
        const Vk7ChannelReading& channel = reading.channels[ch];
        if (!channel.enabled)
            continue;
        // The reading of an enabled channel has to carry a volts range, which picks the table
        // entries below.
        const int range = *channel.frontEnd.voltsRange;
        Vk7InputStageSettings& stage = plan.stages[ch];
        stage.rangeVolts = kVk7VoltsRangeValues[range];
        stage.ac = !channel.frontEnd.dc;
        stage.sampleFrequency = reading.measurement.sampleFrequency;
        stage.zeroShift = scope_.zeroError[ch][range] + Vk7ScopeModel::offsetShift(offsetConverters_[ch]->value());
        stage.coreGains.clear();
        for (const int core : reading.singleChannelInterleave ? cores : converter_.coresOf(ch))
            stage.coreGains.push_back(converter_.coreGain(core, range));
        stage.resolutionBits = reading.resolutionBits;
        stage.codes = scope_.rawCodes(reading.resolutionBits);
        stage.noiseRms = noiseRms;
        stage.noiseSeed = seed + static_cast<uint64_t>(ch);
        plan.inputs[ch] = inputOf(reading, ch, now);
    }
    std::lock_guard lock(mutex_);
    for (auto& stage : plan.stages)
        stage.acCornerHz = acCorner_;
    return plan;
}

void EmulatedVk7::settleInputs(const Vk7SetUpReading& reading, double now) {
    // The returned inputs are dropped: the call is made for the steady state that inputOf() has
    // the source work out ahead of the start.
    for (int ch = 0; ch < 2; ++ch)
        if (reading.channels[ch].enabled)
            inputOf(reading, ch, now);
}

ChannelInput EmulatedVk7::inputOf(const Vk7SetUpReading& reading, int channel, double now) {
    std::shared_ptr<InputSource> source;
    std::optional<double> resistor;
    int level = 0;
    {
        std::lock_guard lock(mutex_);
        source = inputs_[channel];
        resistor = resistors_[channel];
        level = ohmOptionLevel_;
    }
    const Vk7FrontEndState& frontEnd = reading.channels[channel].frontEnd;
    const Vk7OhmParts parts = scope_.ohm[channel];
    // With the resistance option present and a front-end source chosen, the input is the voltage
    // at the option's node, and a connected signal source is ignored.
    if (level != 0 && frontEnd.source != 0) {
        if (level == 3 && reading.ohmConnectionTest) {
            // The test's steps start when the hold-off has passed.
            const auto start = static_cast<int64_t>(24 + reading.measurement.preSamples);
            // With 1000 pre-samples start is 1024: earlier samples see 0 V from the source, and
            // sample 1024 is the test's sample 0. The comparison also keeps a negative difference
            // out of the unsigned cast. The captures are copies, as the input outlives this call.
            return {[parts, resistor, start, source = frontEnd.source](int64_t sample) {
                        const double volts =
                            sample < start ? 0.0 : vk7OhmTestSourceVolts(parts, static_cast<uint64_t>(sample - start));
                        return vk7OhmNodeVolts(3, parts, source, volts, resistor);
                    },
                    [] { return std::optional<double>(); }, {}};
        }
        const double sourceVolts =
            vk7OhmConverterVolts(parts, ohmSource_->value(kVk7OhmSourceRegisters[channel]));
        const double node = vk7OhmNodeVolts(level, parts, frontEnd.source, sourceVolts, resistor);
        return constantInput(node);
    }
    // Without the option's source driving it a resistor gives 0 V, as does an input with nothing
    // connected.
    if (resistor || !source)
        return constantInput(0.0);
    const double frequency = reading.measurement.sampleFrequency;
    ChannelInput input = sourceInput(source, now, frequency);
    // The steady state of a new generator setting is worked out here, in the set-up, rather than
    // while the measurement runs: the library's wait for data ready does not count it.
    source->pinned(frequency)(0);
    return input;
}

bool EmulatedVk7::stop() {
    const std::lock_guard step(stepMutex_);
    raiseHeldEvents();
    {
        std::lock_guard lock(mutex_);
        // A waiting slave has nothing running yet, so dropping the wait is what stops it.
        slaveWait_.reset();
    }
    if (const std::shared_ptr<CombinationLink> link = seat_->link())
        link->streamLeaves(*this);
    acquisition_.stop();
    stream_.stop();
    return true;
}

bool EmulatedVk7::forceTrigger() {
    return acquisition_.force(now_(), generator_->timing());
}

bool EmulatedVk7::isPending() {
    {
        std::lock_guard lock(mutex_);
        // A slave waiting for its master counts as pending though neither acquisition nor stream
        // runs for it.
        if (slaveWait_)
            return true;
    }
    return acquisition_.pending() || stream_.running();
}

bool EmulatedVk7::readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample, std::span<uint8_t> out) {
    return readSampleMemory(channel, firstSample, 0, bytesPerSample, out);
}

bool EmulatedVk7::readSampleMemory(uint8_t selector, uint32_t address, uint32_t offset, uint8_t bytesPerSample,
                                   std::span<uint8_t> out) {
    {
        std::lock_guard lock(mutex_);
        // Logged as a count of samples; a width of 0 is logged as 0 to avoid the division.
        memoryReads_.push_back({selector, address, bytesPerSample == 0 ? 0 : out.size() / bytesPerSample});
    }
    return acquisition_.readMemory(selector, address, offset, bytesPerSample, out);
}

std::vector<EmulatedVk7::MemoryRead> EmulatedVk7::memoryReads() const {
    std::lock_guard lock(mutex_);
    return memoryReads_.entries();
}

bool EmulatedVk7::writeData(std::span<const uint8_t> begin, std::span<const uint8_t> data) {
    return generator_->writeMemory(begin, data);
}

bool EmulatedVk7::writePeripheral(uint8_t target, std::span<const uint8_t> data) {
    return target == kVk7ConverterTarget && converter_.write(data);
}

bool EmulatedVk7::rawCommand(std::span<const uint8_t> command, std::span<uint8_t> reply, std::string& why) {
    constexpr uint8_t kOhmOptionCommand = 0xF3;
    if (command[0] != kOhmOptionCommand)
        return InstrumentBehind::rawCommand(command, reply, why);
    if (command.size() != 11 || reply.size() != 2) {
        why = "resistance option: bad packet";
        return false;
    }
    std::fill(reply.begin(), reply.end(), 0);
    // A refused configuration is still a complete exchange: the call returns true and reply[1]
    // carries 1.
    reply[1] = configureOhmOption(command.subspan(1)) ? 0 : 1;
    return true;
}

bool EmulatedVk7::configureOhmOption(std::span<const uint8_t> words) {
    std::lock_guard lock(mutex_);
    if (!ohmOptionAcknowledged_)
        return false;
    std::array<uint16_t, 5> config{};
    // High byte first: 0x12, 0x34 gives 0x1234.
    for (std::size_t i = 0; i < config.size(); ++i)
        config[i] = static_cast<uint16_t>(words[2 * i] << 8 | words[2 * i + 1]);
    ohmOptionConfig_ = config;
    return true;
}

void EmulatedVk7::plugChips(I2cBus& bus) {
    generator_->plugInto(bus);
    // The bus and this class share the chips, so what is written over I2C is what frontEnd(),
    // planOf() and inputOf() read here.
    bus.plug(kVk7ClockChipAddress, clockChip_);
    for (int channel = 0; channel < 2; ++channel) {
        bus.plug(kVk7FrontEndAddresses[channel], frontEnds_[channel]);
        bus.plug(kVk7OffsetConverterAddresses[channel], offsetConverters_[channel]);
    }
    bus.plug(kVk7OhmSourceAddress, ohmSource_);
    bus.plug(kVk7CombiExpanderAddress, combiExpander_);
}

Vk7FrontEndState EmulatedVk7::frontEnd(int channel) const {
    return decodeVk7FrontEnd(static_cast<uint8_t>(frontEnds_.at(channel)->value(kFrontEndRegister)));
}

void EmulatedVk7::setTemperature(double celsius) {
    converter_.setTemperature(celsius);
    // The register's 16 bits hold -128 to just under 128 °C.
    const double steps = std::clamp(std::nearbyint(celsius * 256.0), -32768.0, 32767.0);
    // Steps of 1/256 °C, stored low byte first: 25.5 °C is 6528, 0x1980, kept as 0x80 and 0x19.
    // Going through int16_t gives two's complement, so -1 °C becomes 0xFF00.
    const auto raw = static_cast<uint16_t>(static_cast<int16_t>(steps));
    std::lock_guard lock(mutex_);
    readView_[kTemperature] = static_cast<uint8_t>(raw);
    readView_[kTemperature + 1] = static_cast<uint8_t>(raw >> 8);
}

void EmulatedVk7::setOhmOptionAcknowledged(bool acknowledged) {
    std::lock_guard lock(mutex_);
    ohmOptionAcknowledged_ = acknowledged;
}

void EmulatedVk7::logSetUpsTo(const std::string& path) {
    // Built before the lock is taken. A set-up that already holds the old file keeps it alive
    // through its shared pointer.
    auto file = std::make_shared<Vk7SetUpLogFile>(path);
    std::lock_guard lock(mutex_);
    setUpLogFile_ = std::move(file);
}

std::shared_ptr<Vk7SetUpLogFile> EmulatedVk7::logFile() const {
    std::lock_guard lock(mutex_);
    return setUpLogFile_;
}

std::vector<EmulatedVk7::SetUpLogEntry> EmulatedVk7::setUpLog() const {
    std::lock_guard lock(mutex_);
    return setUpLog_.entries();
}

std::optional<std::array<uint16_t, 5>> EmulatedVk7::ohmOptionConfig() const {
    std::lock_guard lock(mutex_);
    return ohmOptionConfig_;
}

bool EmulatedVk7::advanceHoldingEvents() {
    // Called before the lock because it takes stepMutex_ itself.
    startWaitingSlave();
    std::lock_guard lock(stepMutex_);
    const std::vector<uint8_t> events = acquisition_.advance(now_(), generator_->timing());
    // Kept back until advance(), setUp() or stop() raises them, in the order they came.
    heldEvents_.insert(heldEvents_.end(), events.begin(), events.end());
    return !events.empty();
}

bool EmulatedVk7::advance() {
    startWaitingSlave();
    std::vector<uint8_t> events;
    {
        // The held events and these in the order the measurement went through them.
        stepMutex_.lockAfterCallers();
        std::lock_guard lock(stepMutex_, std::adopt_lock);
        events.swap(heldEvents_);
        const std::vector<uint8_t> more = acquisition_.advance(now_(), generator_->timing());
        events.insert(events.end(), more.begin(), more.end());
        // Raised while stepMutex_ is held, so a set-up or stop cannot slip in between the
        // measurement and its events.
        raiseEvents(events);
    }
    // After the events: the file's writes would hold up the data ready of a real-time measurement.
    const std::vector<Vk7TriggerInstant> triggers = acquisition_.takeTriggerInstants();
    if (const auto file = triggers.empty() ? nullptr : logFile())
        for (const Vk7TriggerInstant& trigger : triggers)
            file->appendTrigger(trigger);
    const double now = now_();
    uint64_t stream = 0;  // of the block worked out last
    const auto next = [&]() -> std::optional<std::vector<uint8_t>> {
        std::optional<Vk7Stream::Block> block = stream_.nextBlock(now);
        if (!block)
            return std::nullopt;
        // deliver passes this number on with the bytes, so a block is tied to the stream it came
        // from even if another has started since.
        stream = block->stream;
        return std::move(block->bytes);
    };
    const auto deliver = [&](std::span<const uint8_t> bytes) {
        return stream_.deliver(stream, bytes, [this](std::span<const uint8_t> block) { return fillStream(block); });
    };
    // The refused block ended its stream already.
    const std::size_t blocks = sendOwnBlocks(next, deliver, [] {});
    const bool burstEnded = generator_->takeEndedBurst();
    if (burstEnded)
        raiseEvent(IO_EVENT_BURST_COMPLETED);
    return burstEnded || !events.empty() || blocks != 0;
}

void EmulatedVk7::setInputSource(uint8_t channel, std::shared_ptr<InputSource> source) {
    std::lock_guard lock(mutex_);
    inputs_.at(channel) = std::move(source);
}

void EmulatedVk7::setNoise(double rmsVolts, uint64_t seed) {
    std::lock_guard lock(mutex_);
    noiseRms_ = rmsVolts;
    noiseSeed_ = seed;
    // Starting the count over makes the same seed give the same noise again.
    measurements_ = 0;
}

void EmulatedVk7::setAcCorner(double hertz) {
    std::lock_guard lock(mutex_);
    acCorner_ = hertz;
}

void EmulatedVk7::setOhmOptionLevel(int level) {
    std::lock_guard lock(mutex_);
    ohmOptionLevel_ = level;
}

void EmulatedVk7::setResistor(uint8_t channel, std::optional<double> ohms) {
    std::lock_guard lock(mutex_);
    resistors_.at(channel) = ohms;
}

void EmulatedVk7::refuseNextSetUp() {
    std::lock_guard lock(mutex_);
    refuseNextSetUp_ = true;
}

void EmulatedVk7::fireExternal(int input, double seconds, bool rising) {
    acquisition_.fireExternal(input, seconds, rising);
}

void EmulatedVk7::setReadView(uint16_t address, uint8_t value) {
    std::lock_guard lock(mutex_);
    // Outranks the acquisition and the last written value on reads, but not the generator's state
    // register.
    readView_[address] = value;
}

uint8_t EmulatedVk7::writtenRegister(uint16_t address) const {
    std::lock_guard lock(mutex_);
    const auto written = written_.find(address);
    // A register never written gives 0, as it does in readRegisters().
    return written == written_.end() ? 0 : written->second;
}

}  // namespace Marlix::Emulator
