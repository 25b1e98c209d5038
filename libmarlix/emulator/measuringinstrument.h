#pragma once
// The measuring side of an emulated instrument: a circular sample memory per channel filled from
// the channels' sample sources through the model's input stage, the trigger placed at a memory
// position, the events of a block measurement (6 then 4), and stream blocks with the enabled
// channels interleaved in channel order. A clock, or a test, moves it on one step at a time.
//
// Joined to others by cables and in combination, it is a member of their chain (chain.h): it
// samples on the master's clock, which reaches it the cables' delay (cabling.h) per cable from the
// master late, and the chain moves it on instead of its own step.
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
#include "emulator/steppable.h"

namespace Marlix::Emulator {

class Chain;

// What a set-up packet asks for.
struct Measurement {
    bool stream = false;
    std::vector<bool> channels;  // enabled, per channel
    uint64_t recordLength = 0;
    uint64_t preSamples = 0;
    double sampleFrequency = 0.0;
    // Seconds after the pre-samples until the instrument triggers itself; 0 at once, below 0 never.
    double triggerTimeOut = -1.0;
    // Distance from the master in a chain in combination; 0 is the master.
    uint16_t chainDistance = 0;
};

// What the chain adds to a member's block: the chain sample (fractional) its sync edge comes at.
struct ChainSignal {
    double syncEdge = 0.0;
};

class MeasuringInstrument : public InstrumentBehind, public Steppable {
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
    // The trigger condition never occurs: only the time-out or a forced trigger end the measurement.
    void triggerNever();
    // The stop command is refused.
    void refuseStop(bool refuse);
    // The stamp counter of the chain clock stands at this value at the chain's sample 0.
    void setStampStart(uint16_t start);
    // Samples are stored this many periods of the chain clock late; the trigger position stays the
    // exact sample of the trigger.
    void setRecordLatency(uint64_t periods);

    // Completes a pending block measurement, or writes the next stream block. False when there was
    // nothing to do, and always while the chain moves the instrument on.
    bool step() override;
    std::optional<double> secondsToNextStep() const override;
    void setArmedCallback(std::function<void()> armed) override;

    uint32_t firstValidPosition() const;
    uint64_t lastTriggerPosition() const;
    // The sample of the chain clock the last trigger came at; the memory position when on its own.
    uint64_t lastTriggerChainSample() const;
    // The last block was triggered by another member of the chain, not by its own trigger.
    bool isCombiTriggered() const;
    // The stamp counter, which runs modulo 65535, at the last trigger.
    uint16_t lastTriggerStamp() const;
    // While on, every enabled channel of a chained block shows the chain's sync edge.
    void setSyncSignal(bool on);

    // The cables make it a member of the chain, or of none (null).
    void joinChain(const std::shared_ptr<Chain>& chain);

    // What the chain reads and does, under the chain's lock. A view is of one measurement; the
    // chain's calls do nothing when the instrument has been set up again since.
    struct ChainView {
        enum class Running { Nothing, Block, Stream } running = Running::Nothing;
        uint64_t generation = 0;
        bool master = false;
        uint64_t origin = 0;                  // the chain sample its memory position 0 stands at
        std::optional<uint64_t> ownTrigger;   // memory position of its own trigger
        uint64_t postSamples = 0;
        uint64_t recordLength = 0;
        uint64_t streamed = 0;                // stream samples written so far
        double sampleFrequency = 0.0;
    };
    // Nothing unless it is in combination on this chain with a measurement running, and the chain's
    // master has started (the epoch is the master's latest start).
    std::optional<ChainView> chainView(const Chain& chain, uint64_t epoch) const;
    // True when the block was completed: its events are then to be raised by finishBlock.
    bool completeOnChain(const ChainView& view, uint64_t triggerPosition, bool throughCombination,
                         const ChainSignal& signal);
    void finishBlock();
    // The next stream block, or nothing.
    std::optional<std::vector<uint8_t>> streamOnChain(const ChainView& view);
    // Writes a block of the measurement of that generation to the driver's ring, unless the stream
    // has stopped or a new measurement has been set up since.
    void deliverStreamBlock(uint64_t generation, std::span<const uint8_t> block);

  protected:
    // Nothing when the packet is not understood.
    virtual std::optional<Measurement> measurementOf(std::span<const uint8_t> packet) const = 0;
    // The input stage: the code of a value on a channel.
    virtual uint16_t codeOf(uint8_t channel, double value) const = 0;
    // The combination-mode register of the model.
    void setCombination(bool on);

  private:
    enum class Running { Nothing, Block, Stream };
    // Where the measurement stands on the chain clock; set at its set-up in combination.
    struct ChainStart {
        uint64_t epoch = 0;
        uint64_t sample = 0;
        bool beforeMaster = true;
    };

    void armed();
    std::shared_ptr<Chain> drivingChain() const;
    // A master's stream ended: the chain hears of it outside the instrument's lock.
    void streamEnded(bool wasMasterStream);
    bool isChainMaster() const;
    std::optional<uint64_t> ownTriggerPosition() const;
    uint64_t postSamples() const;
    uint16_t sampleCode(uint8_t channel, uint64_t sample) const;
    uint16_t syncEdgeCode(uint8_t channel, uint64_t sample, double syncEdge) const;
    void completeBlock(uint64_t trigger, uint64_t origin, std::optional<double> syncEdge = std::nullopt);
    std::vector<uint8_t> nextStreamBlock(uint64_t origin);

    const uint32_t memorySamples_;

    // Held while a stream block is checked and written, and by stop and set-up: once they return,
    // no block of the measurement before reaches the driver's ring, not even the ring the library
    // sets up for the next stream. The stream sink must therefore take no lock that the controller
    // holds while the instrument obeys a command. Taken before mutex_.
    std::mutex deliveryMutex_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const SampleSource>> sources_;
    std::function<void()> armedCallback_;
    std::vector<std::vector<uint16_t>> memory_;
    Measurement measurement_;
    Running running_ = Running::Nothing;
    uint64_t generation_ = 0;
    uint32_t firstValid_ = 0;
    std::optional<uint64_t> triggerAt_ = 0;
    bool forced_ = false;
    bool refuseStop_ = false;
    uint64_t triggerPosition_ = 0;
    uint64_t triggerChainSample_ = 0;
    bool combiTriggered_ = false;
    uint64_t streamSample_ = 0;
    bool combination_ = false;
    bool syncSignal_ = false;
    uint16_t stampStart_ = 0;
    uint64_t recordLatency_ = 0;
    std::weak_ptr<Chain> chain_;
    ChainStart chainStart_;
};

}  // namespace Marlix::Emulator
