#pragma once
// Block mode for an oscilloscope that can only stream. In block mode the wrapper streams from the
// wrapped hardware, keeps the newest samples of every enabled channel in a ring of one record,
// finds the trigger in software, gathers the post-trigger samples, then stops the stream and
// reports data ready. In stream mode, and for everything block mode does not change, it passes the
// call to the wrapped hardware.
//
// The block processing runs on the wrapped instrument's event thread; start, stop, forceTrigger and
// the reads run on callers' threads. One lock guards the emulation state; the listeners are told
// after it is released, so a listener may start the next measurement from the notification.
#include "base/objectref.h"
#include "hardware/hardwareoscilloscope.h"
#include "hardware/virtualblockmodetrigger.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Marlix {

class HardwareOscilloscopeVirtualBlockMode final : public AbstractHardwareOscilloscope {
  public:
    explicit HardwareOscilloscopeVirtualBlockMode(const ObjectRef<AbstractHardwareOscilloscope>& streamOnly);

    const ObjectRef<AbstractHardwareOscilloscope>& wrapped() const { return wrapped_; }

    // The block processing; in stream mode the wrapped stream's data ready passed on.
    void notifyDataReady() override;
    void notifyDataOverflow() override;
    bool takesStart(const OscilloscopeSettings& settings) override;
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;
    bool stop() override;
    bool forceTrigger() override;
    std::uint32_t getData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                          std::uint32_t count) override;
    std::uint64_t getValidPreSampleCount() override;
    // What set the record's trigger point: a channel's evaluator, the time-out (also the record taken
    // at once without any channel trigger) or a forced trigger.
    bool isTimeOutTriggered() override;
    bool isForceTriggered() override;
    bool isChannelTriggered(std::uint16_t channel) override;
    std::uint64_t getDataRawValueMin(std::uint16_t channel) override;
    std::uint64_t getDataRawValueZero(std::uint16_t channel) override;
    std::uint64_t getDataRawValueMax(std::uint16_t channel) override;
    bool isRangeMaxReachable(std::uint16_t channel) override;
    std::uint32_t getDataRawType(std::uint16_t channel) override;
    std::uint64_t getSampleMemorySize() override;
    std::uint64_t getTriggerPosition() override;
    void setTriggerPosition(std::uint64_t position) override;
    // Every device request is the wrapped instrument's, the verification queries among them.
    HardwareIoResult hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength, void* output,
                                std::uint32_t* outputLength) override;
    bool hasTextRecord() const override;
    bool readTextRecord(std::string& text) override;
    bool writeTextRecord(std::string_view text) override;

    // Builds the channel's evaluator from the trigger settings of the last block start, replacing
    // the one it holds. Throws std::runtime_error "Unknown DataType!" for a channel that does not
    // deliver signed 16-bit codes and "Trigger kind not supported!" for a kind above 3.
    void createTriggerDetector(std::uint16_t channel);
    // The channel's current evaluator, null when it has none; for inspection between blocks.
    const AbstractVirtualBlockModeTrigger* triggerDetector(std::uint16_t channel) const;

  protected:
    ~HardwareOscilloscopeVirtualBlockMode() override;

  private:
    struct ChannelEmulation {
        bool enabled = false;
        std::uint32_t rawSize = 0;       // bytes per sample, taken when the ring is made
        std::vector<std::uint8_t> ring;  // one record; empty until the first block after a start
        bool triggerOn = false;
        bool triggered = false;  // its evaluator met the condition at the record's trigger point
        VirtualBlockModeTriggerSettings trigger;
        std::unique_ptr<AbstractVirtualBlockModeTrigger> evaluator;
        std::vector<std::int16_t> block;  // the current stream block, reused from block to block
    };

    struct Emulation {
        bool firstBlock = false;
        bool emulating = false;
        bool anyChannelTrigger = false;
        double sampleFrequency = 0.0;
        std::uint64_t recordLength = 0;
        std::uint64_t preSampleCount = 0;
        bool hasTimeOut = false;
        std::uint64_t timeOutRemaining = 0;
        std::uint32_t streamBlockLength = 0;
        std::uint64_t holdOffRemaining = 0;
        std::uint64_t postRemaining = 0;
        std::uint64_t triggerRingIndex = 0;
        std::uint64_t writeIndex = 0;
        std::uint64_t validPreSampleCount = 0;
        bool stopRequested = false;
        bool wrappedStopped = false;
        bool triggered = false;
        // What triggered: the time-out or the forced trigger; else the channels whose evaluator hit.
        bool timedOut = false;
        bool forced = false;
        bool complete = false;
        // A block failed: the measurement cannot complete and waits for the next start.
        bool failed = false;
        // The wrapped start is running.
        bool starting = false;
    };

    static void onWrappedEvent(void* self, AbstractHardware* sender, std::uint32_t eventId,
                               std::uint32_t value);

    // Takes the lock: the wrapped start is back, blocks may be taken again.
    OscilloscopeSettings streamOf(const OscilloscopeSettings& block) const;
    void endStarting(bool started);
    // All below with the lock held. True when the block set the trigger point.
    bool processBlock();
    // The trigger index in a block of length samples, or length when there is none in it.
    std::uint64_t searchTrigger(std::uint64_t length);
    void createTriggerDetectorLocked(std::uint16_t channel);
    void deleteTriggerDetector(std::uint16_t channel);
    void requireSigned16(std::uint16_t channel);
    void copyToRings(std::uint64_t offset, std::uint64_t count);

    const ObjectRef<AbstractHardwareOscilloscope> wrapped_;
    mutable std::mutex mutex_;
    std::condition_variable startDone_;
    Emulation state_;
    std::vector<ChannelEmulation> channels_;
    std::atomic<bool> forceTriggerRequested_{false};
};

}  // namespace Marlix
