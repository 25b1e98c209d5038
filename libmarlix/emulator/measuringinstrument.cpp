/*
 * Runs an emulated measurement from its set-up to the delivery of its samples. A set-up stores the
 * measurement under a new generation number and announces it through the armed callback and the
 * chain; then either step or the chain's calls fill the sample memory or produce a stream block.
 * Events, callbacks, ring writes and calls into the chain happen with mutex_ released, and the
 * generation tells afterwards whether the measurement is still the same one. Where both locks are
 * needed, deliveryMutex_ is taken before mutex_.
 */
#include "emulator/measuringinstrument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "emulator/byteorder.h"
#include "emulator/cabling.h"
#include "emulator/chain.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {

// At least one sample per channel, so that the modulo by memorySamples_ never divides by zero. The
// memory is sized from the corrected member, which is declared, and so initialised, before it.
MeasuringInstrument::MeasuringInstrument(std::size_t channelCount, uint32_t memorySamples)
    : memorySamples_(std::max<uint32_t>(memorySamples, 1)),
      sources_(channelCount),
      memory_(channelCount, std::vector<uint16_t>(memorySamples_)) {}

bool MeasuringInstrument::setUp(std::span<const uint8_t> packet) {
    const auto measurement = measurementOf(packet);
    // A refused packet returns before any state changes, so a measurement already running goes on.
    if (!measurement || measurement->channels.size() != memory_.size())
        return false;
    std::unique_lock delivery(deliveryMutex_);
    // The chain's lock is never taken under the instrument's own.
    ChainStart start;
    if (const auto chain = drivingChain()) {
        // The master takes the epoch its start returns and stands at chain sample 0. Another
        // member notes the chain clock's present sample: set up at sample 5000, its memory
        // position 0 is chain sample 5000. If the master is not running yet, beforeMaster makes
        // chainView use origin 0 instead.
        if (measurement->chainDistance == 0) {
            start = ChainStart{chain->masterStarts(), 0, false};
        } else {
            const Chain::Clock clock = chain->clock();
            start = ChainStart{clock.epoch, clock.sample, !clock.masterRuns};
        }
    }
    {
        std::lock_guard lock(mutex_);
        measurement_ = *measurement;
        running_ = measurement->stream ? Running::Stream : Running::Block;
        // Work prepared for the measurement before this one carries the old number, and
        // completeOnChain, streamOnChain and deliverStreamBlock drop it on the mismatch.
        ++generation_;
        forced_ = false;
        combiTriggered_ = false;
        streamSample_ = 0;
        chainStart_ = start;
        // Nothing of an earlier measurement stays readable.
        for (auto& channel : memory_)
            std::fill(channel.begin(), channel.end(), uint16_t{0});
    }
    // Released before armed, so that the callback and the chain run with neither of the
    // instrument's locks held and may call back into it.
    delivery.unlock();
    armed();
    return true;
}

bool MeasuringInstrument::stop() {
    bool masterStream = false;
    {
        std::lock_guard delivery(deliveryMutex_);
        std::lock_guard lock(mutex_);
        if (refuseStop_)
            return false;
        // A block measurement ends with its record; a stream ends at once.
        if (running_ == Running::Stream) {
            running_ = Running::Nothing;
            // Noted under the lock but acted on after it, because streamEnded takes mutex_ itself
            // and calls into the chain.
            masterStream = isChainMaster();
        }
    }
    streamEnded(masterStream);
    return true;
}

// The caller holds mutex_. Distance 0 alone does not make a master: an instrument out of
// combination may have it too.
bool MeasuringInstrument::isChainMaster() const {
    return combination_ && measurement_.chainDistance == 0;
}

void MeasuringInstrument::streamEnded(bool wasMasterStream) {
    if (!wasMasterStream)
        return;
    uint64_t epoch = 0;
    std::shared_ptr<Chain> chain;
    {
        std::lock_guard lock(mutex_);
        epoch = chainStart_.epoch;
        chain = chain_.lock();
    }
    if (chain)
        chain->masterStops(epoch);
}

// The flag is set for a pending block only, so a force during a stream or at rest leaves nothing
// behind for later. The command is acknowledged in either case.
bool MeasuringInstrument::forceTrigger() {
    {
        std::lock_guard lock(mutex_);
        if (running_ == Running::Block)
            forced_ = true;
    }
    armed();
    return true;
}

bool MeasuringInstrument::isPending() {
    std::lock_guard lock(mutex_);
    return running_ == Running::Block;
}

bool MeasuringInstrument::readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample,
                                      std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    if (channel >= memory_.size() || (bytesPerSample != 1 && bytesPerSample != 2) ||
        out.size() % bytesPerSample != 0)
        return false;
    const auto& memory = memory_[channel];
    // Addresses wrap twice, at 32 bits and at the memory size. With 1024 samples, a read from
    // 0xFFFFFFFF takes index 1023 and then index 0.
    for (std::size_t i = 0; i < out.size() / bytesPerSample; ++i)
        putSampleWord(out, i, bytesPerSample, memory[static_cast<uint32_t>(firstSample + i) % memorySamples_]);
    return true;
}

bool MeasuringInstrument::writeData(std::span<const uint8_t>, std::span<const uint8_t>) {
    return false;
}

bool MeasuringInstrument::writePeripheral(uint8_t, std::span<const uint8_t>) {
    return false;
}

void MeasuringInstrument::setSource(uint8_t channel, std::shared_ptr<const SampleSource> source) {
    std::lock_guard lock(mutex_);
    if (channel < sources_.size())
        sources_[channel] = std::move(source);
}

void MeasuringInstrument::setFirstValidPosition(uint32_t position) {
    std::lock_guard lock(mutex_);
    firstValid_ = position;
}

void MeasuringInstrument::triggerAt(uint64_t position) {
    {
        std::lock_guard lock(mutex_);
        triggerAt_ = position;
    }
    // A block that had no trigger to wait for may have one now, so whoever paces the instrument
    // must ask for the next step again.
    armed();
}

void MeasuringInstrument::triggerNever() {
    std::lock_guard lock(mutex_);
    triggerAt_.reset();
}

void MeasuringInstrument::refuseStop(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseStop_ = refuse;
}

void MeasuringInstrument::setStampStart(uint16_t start) {
    std::lock_guard lock(mutex_);
    stampStart_ = start;
}

void MeasuringInstrument::setRecordLatency(uint64_t periods) {
    std::lock_guard lock(mutex_);
    recordLatency_ = periods;
}

void MeasuringInstrument::setSyncSignal(bool on) {
    std::lock_guard lock(mutex_);
    syncSignal_ = on;
}

uint16_t MeasuringInstrument::lastTriggerStamp() const {
    constexpr uint64_t kStampPeriod = 65535;
    std::lock_guard lock(mutex_);
    // The sum is formed in 64 bits before the modulo: a start of 65530 and a trigger at chain
    // sample 10 give 65540, hence stamp 5. The result lies within 0 to 65534.
    return static_cast<uint16_t>((stampStart_ + triggerChainSample_) % kStampPeriod);
}

void MeasuringInstrument::setArmedCallback(std::function<void()> armed) {
    std::lock_guard lock(mutex_);
    armedCallback_ = std::move(armed);
}

void MeasuringInstrument::setCombination(bool on) {
    {
        std::lock_guard lock(mutex_);
        combination_ = on;
    }
    armed();
}

void MeasuringInstrument::joinChain(const std::shared_ptr<Chain>& chain) {
    {
        std::lock_guard lock(mutex_);
        chain_ = chain;
    }
    armed();
}

// Copies the callback and locks the chain under mutex_, then calls both without it. The mutex is
// not recursive, so a callback that asked for secondsToNextStep would otherwise deadlock.
void MeasuringInstrument::armed() {
    std::function<void()> callback;
    std::shared_ptr<Chain> chain;
    {
        std::lock_guard lock(mutex_);
        callback = armedCallback_;
        chain = chain_.lock();
    }
    if (callback)
        callback();
    if (chain)
        chain->armed();
}

// Null while combination is off, even with the cables joined: the instrument then steps by itself.
// It takes mutex_, so callers must not hold it.
std::shared_ptr<Chain> MeasuringInstrument::drivingChain() const {
    std::lock_guard lock(mutex_);
    return combination_ ? chain_.lock() : nullptr;
}

uint32_t MeasuringInstrument::firstValidPosition() const {
    std::lock_guard lock(mutex_);
    return firstValid_;
}

uint64_t MeasuringInstrument::lastTriggerPosition() const {
    std::lock_guard lock(mutex_);
    return triggerPosition_;
}

uint64_t MeasuringInstrument::lastTriggerChainSample() const {
    std::lock_guard lock(mutex_);
    return triggerChainSample_;
}

bool MeasuringInstrument::isCombiTriggered() const {
    std::lock_guard lock(mutex_);
    return combiTriggered_;
}

// A forced trigger comes once the pre-samples are in; else the earlier of the trigger condition
// and the time-out.
std::optional<uint64_t> MeasuringInstrument::ownTriggerPosition() const {
    // The caller holds mutex_. The pre-samples count from the first valid position: 0 and 100
    // pre-samples give position 100.
    const uint64_t armedAt = uint64_t{firstValid_} + measurement_.preSamples;
    if (forced_)
        return armedAt;
    std::optional<uint64_t> position = triggerAt_;
    if (measurement_.triggerTimeOut >= 0.0) {
        const auto timeOut = static_cast<uint64_t>(
            std::llround(measurement_.triggerTimeOut * measurement_.sampleFrequency));
        // An absent trigger condition counts as UINT64_MAX, so the time-out wins. With armedAt
        // 100, a time-out of 0.01 s at 10 kHz adds 100 samples and gives position 200, unless the
        // condition comes earlier, say at 150.
        position = std::min(position.value_or(UINT64_MAX), armedAt + timeOut);
    }
    return position;
}

uint64_t MeasuringInstrument::postSamples() const {
    // The minimum keeps the unsigned subtraction from wrapping: a record of 1000 with 1200
    // pre-samples has 0 post-samples.
    return measurement_.recordLength - std::min(measurement_.preSamples, measurement_.recordLength);
}

std::optional<double> MeasuringInstrument::secondsToNextStep() const {
    // Asked before mutex_ is taken, as drivingChain locks it too. No value here means that the
    // chain does the pacing.
    if (drivingChain())
        return std::nullopt;
    std::lock_guard lock(mutex_);
    const double frequency = measurement_.sampleFrequency > 0.0 ? measurement_.sampleFrequency : 1.0;
    switch (running_) {
        case Running::Block: {
            const auto trigger = ownTriggerPosition();
            if (!trigger)
                return std::nullopt;
            // Counted from memory position 0: a trigger at 200 with 900 post-samples at 10 kHz
            // gives 0.11 s. Without a trigger there is no time to tell, and triggerAt or
            // forceTrigger announces one later through armed.
            return static_cast<double>(*trigger + postSamples()) / frequency;
        }
        case Running::Stream:
            return static_cast<double>(measurement_.recordLength) / frequency;
        default:
            return std::nullopt;
    }
}

// Sources see the samples of the chain clock, so chained members see the same signal at the same
// moment but for the cables' delay of that clock: each cable from the master on makes a member
// sample later, here by the whole samples nearest to it.
uint16_t MeasuringInstrument::sampleCode(uint8_t channel, uint64_t sample) const {
    const auto& source = sources_[channel];
    const double frequency = measurement_.sampleFrequency;
    const auto cableDelay = combination_ ? static_cast<uint64_t>(std::llround(
                                               kCableDelaySeconds * measurement_.chainDistance * frequency))
                                         : 0;
    // A channel without a source reads as value 0.0, which still passes through the model's input
    // stage.
    return codeOf(channel, source ? source->valueAt(sample + cableDelay, frequency) : 0.0);
}

// From near the bottom to near the top of the codes on even channels, the other way on odd ones.
uint16_t MeasuringInstrument::syncEdgeCode(uint8_t channel, uint64_t sample, double syncEdge) const {
    constexpr uint16_t kLow = 0x1000;
    constexpr uint16_t kHigh = 0xF000;
    // The edge may fall between two samples: at 10.4, sample 10 is still before it and sample 11
    // after. An even channel then goes from low to high, an odd one from high to low.
    const bool after = static_cast<double>(sample) >= syncEdge;
    const bool rising = channel % 2 == 0;
    return after == rising ? kHigh : kLow;
}

void MeasuringInstrument::completeBlock(uint64_t trigger, uint64_t origin, std::optional<double> syncEdge) {
    // A member of a combination samples on a while after its record, so that a record moved by the
    // alignment of the members finds samples there too.
    constexpr uint64_t kCombinationMargin = 256;
    const uint64_t end = trigger + postSamples() + (combination_ ? kCombinationMargin : 0);
    // Only the last memorySamples_ positions can survive in the circular memory, so earlier ones
    // are skipped: with 1024 samples and an end at 1500, filling starts at 476. Positions before
    // the first valid one are not written.
    const uint64_t from = std::max<uint64_t>(firstValid_, end > memorySamples_ ? end - memorySamples_ : 0);
    const bool sync = syncSignal_ && syncEdge.has_value();
    for (uint8_t channel = 0; channel < memory_.size(); ++channel) {
        // A disabled channel keeps the zeros that the set-up wrote.
        if (!measurement_.channels[channel])
            continue;
        for (uint64_t position = from; position < end; ++position) {
            // What the memory holds at a position came in the record latency earlier.
            const uint64_t at = origin + position;
            // Positions from before the latency has passed take sample 0, as the unsigned
            // subtraction would wrap there.
            const uint64_t sample = at > recordLatency_ ? at - recordLatency_ : 0;
            memory_[channel][position % memorySamples_] =
                sync ? syncEdgeCode(channel, sample, *syncEdge) : sampleCode(channel, sample);
        }
    }
    triggerPosition_ = trigger;
    triggerChainSample_ = origin + trigger;
    // Cleared under the caller's lock, before finishBlock raises the events, so that a driver
    // reacting to them finds the block no longer pending.
    running_ = Running::Nothing;
}

// The caller holds mutex_. One 16-bit code per enabled channel goes into each group: 3 groups of 2
// channels make 12 bytes. The reservation counts disabled channels too and is an upper bound.
std::vector<uint8_t> MeasuringInstrument::nextStreamBlock(uint64_t origin) {
    std::vector<uint8_t> block;
    block.reserve(measurement_.recordLength * memory_.size() * 2);
    for (uint64_t group = 0; group < measurement_.recordLength; ++group) {
        for (uint8_t channel = 0; channel < memory_.size(); ++channel) {
            if (!measurement_.channels[channel])
                continue;
            const uint16_t code = sampleCode(channel, origin + streamSample_ + group);
            block.resize(block.size() + 2);
            writeLE16(std::span(block).last(2), code);
        }
    }
    // Advances even when no channel is enabled and the block is empty, so the stream's position
    // follows its clock.
    streamSample_ += measurement_.recordLength;
    return block;
}

// Called once mutex_ is released and the samples are in memory; the trigger is reported before the
// data.
void MeasuringInstrument::finishBlock() {
    constexpr std::array<uint8_t, 2> kEnded{IO_EVENT_TRIGGERED, IO_EVENT_DATA_READY};
    raiseEvents(kEnded);
}

void MeasuringInstrument::deliverStreamBlock(uint64_t generation, std::span<const uint8_t> block) {
    // A stream of no channel carries nothing, but its clock runs on (a chain's master may have none).
    if (block.empty())
        return;
    bool filled = false;
    {
        std::lock_guard delivery(deliveryMutex_);
        {
            std::lock_guard lock(mutex_);
            if (generation_ != generation || running_ != Running::Stream)
                return;
        }
        // Written with deliveryMutex_ held but mutex_ free: stop and setUp wait for the write to
        // end, while calls that need mutex_ alone, such as isPending, go on.
        filled = fillStream(block);
    }
    if (filled)
        return;
    // The ring is full (the driver reports the overflow) or gone: the instrument stops streaming.
    bool masterStream = false;
    {
        std::lock_guard lock(mutex_);
        // Both locks were free for a moment, so a new set-up may have come in between; its stream
        // must not be ended for a failure of the old one.
        if (generation_ == generation && running_ == Running::Stream) {
            running_ = Running::Nothing;
            masterStream = isChainMaster();
        }
    }
    streamEnded(masterStream);
}

bool MeasuringInstrument::step() {
    if (drivingChain())
        return false;
    std::unique_lock lock(mutex_);
    if (running_ == Running::Block) {
        const auto trigger = ownTriggerPosition();
        if (!trigger)
            return false;
        // On its own the instrument has origin 0, so memory positions and chain samples are the
        // same numbers.
        completeBlock(*trigger, 0);
        lock.unlock();
        finishBlock();
        return true;
    }
    if (running_ != Running::Stream)
        return false;
    // Read under the same lock that covers building the block, so that number and samples belong
    // to one measurement.
    const uint64_t generation = generation_;
    const std::vector<uint8_t> block = nextStreamBlock(0);
    lock.unlock();
    deliverStreamBlock(generation, block);
    return true;
}

std::optional<MeasuringInstrument::ChainView> MeasuringInstrument::chainView(const Chain& chain,
                                                                             uint64_t epoch) const {
    std::lock_guard lock(mutex_);
    // The chain passes itself in because the instrument may have been joined to another one since;
    // the pointers then differ and it gives no view.
    if (!combination_ || chain_.lock().get() != &chain || running_ == Running::Nothing)
        return std::nullopt;
    ChainView view;
    view.running = running_ == Running::Block ? ChainView::Running::Block : ChainView::Running::Stream;
    view.generation = generation_;
    view.master = isChainMaster();
    // The noted start sample counts only within the epoch it was taken in. A member set up before
    // the master started, or in an earlier epoch, starts together with the master at sample 0.
    view.origin = chainStart_.epoch == epoch && !chainStart_.beforeMaster ? chainStart_.sample : 0;
    view.ownTrigger = ownTriggerPosition();
    view.postSamples = postSamples();
    view.recordLength = measurement_.recordLength;
    view.streamed = streamSample_;
    view.sampleFrequency = measurement_.sampleFrequency;
    return view;
}

bool MeasuringInstrument::completeOnChain(const ChainView& view, uint64_t triggerPosition,
                                          bool throughCombination, const ChainSignal& signal) {
    std::lock_guard lock(mutex_);
    // The chain decided on a view taken earlier, with mutex_ released since. If a new set-up or a
    // stop of the stream came in between, nothing is written and the caller must raise no events.
    if (generation_ != view.generation || running_ != Running::Block)
        return false;
    completeBlock(triggerPosition, view.origin, signal.syncEdge);
    combiTriggered_ = throughCombination;
    return true;
}

std::optional<std::vector<uint8_t>> MeasuringInstrument::streamOnChain(const ChainView& view) {
    std::lock_guard lock(mutex_);
    if (generation_ != view.generation || running_ != Running::Stream)
        return std::nullopt;
    // The stream position moves on here, before delivery, so a block that is dropped later is not
    // produced again.
    return nextStreamBlock(view.origin);
}

}  // namespace Marlix::Emulator
