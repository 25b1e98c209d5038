#pragma once
// The measuring side of an emulated instrument: a circular sample memory per channel filled from
// the channels' sample sources through the model's input stage, the trigger placed at a memory
// position, the events of a block measurement (6 then 4), and stream blocks with the enabled
// channels interleaved in channel order. A clock, or a test, moves it on one step at a time.
//
// Models plug in their set-up packet and input stage; the register map stays theirs.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "emulator/behindcontroller.h"
#include "emulator/samplesource.h"

namespace Marlix::Emulator {

// What a set-up packet asks for.
struct Measurement {
    bool stream = false;
    std::vector<bool> channels;  // enabled, per channel
    uint64_t recordLength = 0;
    uint64_t preSamples = 0;
    double sampleFrequency = 0.0;
};

class MeasuringInstrument : public InstrumentBehind {
  public:
    // A memory of a power of two samples wraps with the 32-bit addresses.
    MeasuringInstrument(std::size_t channelCount, uint32_t memorySamples);

    bool setUp(std::span<const uint8_t> packet) override;
    bool stop() override;
    bool forceTrigger() override;
    bool isPending() override;
    bool readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample,
                     std::span<uint8_t> out) override;
    bool writeData(std::span<const uint8_t> begin, std::span<const uint8_t> data) override;
    bool writePeripheral(uint8_t target, std::span<const uint8_t> data) override;

    // The scenario's knobs; they apply from the next set-up on.
    void setSource(uint8_t channel, std::shared_ptr<const SampleSource> source);
    void setFirstValidPosition(uint32_t position);
    void triggerAt(uint64_t position);
    // The trigger condition never occurs: only a forced trigger ends the measurement.
    void triggerNever();
    // The stop command is refused.
    void refuseStop(bool refuse);

    // Completes a pending block measurement, or writes the next stream block. False when there was
    // nothing to do. Never call it from inside a controller request.
    bool step();
    // Instrument seconds until step has something to do; nothing while there is none.
    std::optional<double> secondsToNextStep() const;
    // Called, outside the instrument's lock, whenever secondsToNextStep may have changed.
    void setArmedCallback(std::function<void()> armed);

    uint32_t firstValidPosition() const;
    uint64_t lastTriggerPosition() const;

  protected:
    // Nothing when the packet is not understood.
    virtual std::optional<Measurement> measurementOf(std::span<const uint8_t> packet) const = 0;
    // The input stage: the code of a value on a channel.
    virtual uint16_t codeOf(uint8_t channel, double value) const = 0;

  private:
    enum class Running { Nothing, Block, Stream };

    void armed();
    uint16_t sampleCode(uint8_t channel, uint64_t sample) const;
    void completeBlock();
    std::vector<uint8_t> nextStreamBlock();

    const uint32_t memorySamples_;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const SampleSource>> sources_;
    std::function<void()> armedCallback_;
    std::vector<std::vector<uint16_t>> memory_;
    Measurement measurement_;
    Running running_ = Running::Nothing;
    uint32_t firstValid_ = 0;
    std::optional<uint64_t> triggerAt_ = 0;
    bool forced_ = false;
    bool refuseStop_ = false;
    uint64_t triggerPosition_ = 0;
    uint64_t streamSample_ = 0;
};

}  // namespace Marlix::Emulator
