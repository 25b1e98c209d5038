#include "emulator/measuringinstrument.h"

#include <algorithm>
#include <utility>

#include "emulator/byteorder.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {

MeasuringInstrument::MeasuringInstrument(std::size_t channelCount, uint32_t memorySamples)
    : memorySamples_(std::max<uint32_t>(memorySamples, 1)),
      sources_(channelCount),
      memory_(channelCount, std::vector<uint16_t>(memorySamples_)) {}

bool MeasuringInstrument::setUp(std::span<const uint8_t> packet) {
    const auto measurement = measurementOf(packet);
    if (!measurement || measurement->channels.size() != memory_.size())
        return false;
    {
        std::lock_guard lock(mutex_);
        measurement_ = *measurement;
        running_ = measurement->stream ? Running::Stream : Running::Block;
        forced_ = false;
        streamSample_ = 0;
        // Nothing of an earlier measurement stays readable.
        for (auto& channel : memory_)
            std::fill(channel.begin(), channel.end(), uint16_t{0});
    }
    armed();
    return true;
}

bool MeasuringInstrument::stop() {
    std::lock_guard lock(mutex_);
    if (refuseStop_)
        return false;
    // A block measurement ends with its record; a stream ends at once.
    if (running_ == Running::Stream)
        running_ = Running::Nothing;
    return true;
}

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

void MeasuringInstrument::setArmedCallback(std::function<void()> armed) {
    std::lock_guard lock(mutex_);
    armedCallback_ = std::move(armed);
}

void MeasuringInstrument::armed() {
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex_);
        callback = armedCallback_;
    }
    if (callback)
        callback();
}

uint32_t MeasuringInstrument::firstValidPosition() const {
    std::lock_guard lock(mutex_);
    return firstValid_;
}

uint64_t MeasuringInstrument::lastTriggerPosition() const {
    std::lock_guard lock(mutex_);
    return triggerPosition_;
}

std::optional<double> MeasuringInstrument::secondsToNextStep() const {
    std::lock_guard lock(mutex_);
    const double frequency = measurement_.sampleFrequency > 0.0 ? measurement_.sampleFrequency : 1.0;
    switch (running_) {
        case Running::Block: {
            if (!forced_ && !triggerAt_)
                return std::nullopt;
            const uint64_t trigger = forced_ ? firstValid_ + measurement_.preSamples : *triggerAt_;
            const uint64_t post =
                measurement_.recordLength - std::min(measurement_.preSamples, measurement_.recordLength);
            return static_cast<double>(trigger + post) / frequency;
        }
        case Running::Stream:
            return static_cast<double>(measurement_.recordLength) / frequency;
        default:
            return std::nullopt;
    }
}

uint16_t MeasuringInstrument::sampleCode(uint8_t channel, uint64_t sample) const {
    const auto& source = sources_[channel];
    return codeOf(channel, source ? source->valueAt(sample, measurement_.sampleFrequency) : 0.0);
}

void MeasuringInstrument::completeBlock() {
    const uint64_t trigger = forced_ ? firstValid_ + measurement_.preSamples : *triggerAt_;
    const uint64_t post =
        measurement_.recordLength - std::min(measurement_.preSamples, measurement_.recordLength);
    const uint64_t end = trigger + post;
    const uint64_t from = std::max<uint64_t>(firstValid_, end > memorySamples_ ? end - memorySamples_ : 0);
    for (uint8_t channel = 0; channel < memory_.size(); ++channel) {
        if (!measurement_.channels[channel])
            continue;
        for (uint64_t position = from; position < end; ++position)
            memory_[channel][position % memorySamples_] = sampleCode(channel, position);
    }
    triggerPosition_ = trigger;
    running_ = Running::Nothing;
}

std::vector<uint8_t> MeasuringInstrument::nextStreamBlock() {
    std::vector<uint8_t> block;
    block.reserve(measurement_.recordLength * memory_.size() * 2);
    for (uint64_t group = 0; group < measurement_.recordLength; ++group) {
        for (uint8_t channel = 0; channel < memory_.size(); ++channel) {
            if (!measurement_.channels[channel])
                continue;
            const uint16_t code = sampleCode(channel, streamSample_ + group);
            block.resize(block.size() + 2);
            writeLE16(std::span(block).last(2), code);
        }
    }
    streamSample_ += measurement_.recordLength;
    return block;
}

bool MeasuringInstrument::step() {
    std::unique_lock lock(mutex_);
    if (running_ == Running::Block) {
        if (!forced_ && !triggerAt_)
            return false;
        completeBlock();
        lock.unlock();
        raiseEvent(IO_EVENT_TRIGGERED);
        raiseEvent(IO_EVENT_DATA_READY);
        return true;
    }
    if (running_ != Running::Stream)
        return false;
    const std::vector<uint8_t> block = nextStreamBlock();
    lock.unlock();
    if (fillStream(block)) {
        raiseEvent(IO_EVENT_DATA_READY);
        return true;
    }
    // The ring is full (the driver reports the overflow) or gone: the instrument stops streaming.
    lock.lock();
    if (running_ == Running::Stream)
        running_ = Running::Nothing;
    return true;
}

}  // namespace Marlix::Emulator
