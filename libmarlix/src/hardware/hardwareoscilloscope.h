#pragma once
// The contract between the oscilloscope front object and every piece of oscilloscope hardware.
// The notify operations run on the instrument's event thread, everything else on the caller's.
#include "base/buffer.h"
#include "base/samplescaling.h"
#include "hardware/combidetect.h"
#include "hardware/hardware.h"
#include "hardware/hardwareoscilloscopeverify.h"
#include "hardware/oscilloscopeinfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Per-channel connection-test result: 0 undefined, 1 false, 2 true.
using MlTriState_t = std::uint32_t;

namespace Marlix {

struct OscilloscopeSettings;

// Takes each channel's samples of a fetch in pieces, in any order, as getData would have written them;
// first counts from the fetch's start.
class RawSampleSink {
  public:
    virtual void take(std::uint16_t channel, std::uint64_t first, const void* samples, std::uint32_t count) = 0;
    // The buffer of count 32-bit values that the channel's pieces end in, when the instrument may use
    // it until then; the bytes of a piece are then read before its values are written.
    virtual float* values(std::uint16_t channel, std::uint32_t count) = 0;
    // A piece as the 16-bit words that hold the codes take would be given, read, as take's samples are,
    // before the piece's values are written. False, with nothing taken, for codes of a type other
    // than 6 or 7.
    virtual bool takeWords(std::uint16_t channel, std::uint64_t first, const void* words,
                           const Common::WordCodes& codes, std::uint32_t count);

  protected:
    ~RawSampleSink() = default;
};

class AbstractHardwareOscilloscope : public virtual AbstractHardware {
  public:
    const OscilloscopeInfo& getOscilloscopeInfo() const { return info_; }
    AbstractHardwareOscilloscopeVerify* getOscilloscopeVerify() const {
        return static_cast<AbstractHardwareOscilloscopeVerify*>(getVerify());
    }
    // Null for instruments without combination lines.
    AbstractCombiDetect* getCombiDetect() const { return combiDetect_.get(); }
    void setCombiPosition(std::uint16_t position) { combiPosition_ = position; }

    // A member serves the combined instrument that took it last. One that goes while a newer one
    // takes its members (a chain rebuilt after a cable was cut) must not reset what the newer one
    // set: it resets under the same lock, and only while the member is still its own.
    void takeForCombination(const AbstractHardwareOscilloscope* owner);
    // Runs reset when owner still holds the member; releasing lets the member go as well.
    void whileCombinedBy(const AbstractHardwareOscilloscope* owner, const std::function<void()>& reset);
    void releaseFromCombination(const AbstractHardwareOscilloscope* owner, const std::function<void()>& reset);

    virtual void notifyDataReady();
    virtual void notifyDataOverflow();
    virtual void notifyTriggered();
    virtual void notifySafeGroundError(std::uint16_t channel);

    // Throws std::runtime_error "Not supported".
    virtual void deviceOperation(OscilloscopeSettings* settings);
    virtual bool isTimeOutTriggered();
    virtual bool isForceTriggered();
    virtual bool isChannelTriggered(std::uint16_t channel);
    virtual bool isTriggerInputTriggered(std::uint32_t inputId);
    // False for settings the instrument cannot start with. Asked before a start changes anything,
    // so that a refused start leaves the last record to be fetched.
    virtual bool takesStart(const OscilloscopeSettings& settings);
    // prepareOnly programs everything but does not start (the master of a combined instrument).
    // The settings block may be a temporary: keep nothing that points into it.
    virtual bool start(const OscilloscopeSettings* settings, bool prepareOnly) = 0;
    virtual bool stop() = 0;
    virtual bool forceTrigger() = 0;
    // One buffer per channel, null to skip that channel; returns the samples copied per channel.
    virtual std::uint32_t getData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                                  std::uint32_t count) = 0;
    // getData's samples of the wanted channels handed to the sink in pieces small enough to stay in
    // the processor's cache; nothing when the instrument has no such path, and getData serves.
    virtual std::optional<std::uint32_t> getDataInPieces(const std::vector<bool>& wanted, std::uint32_t start,
                                                         std::uint32_t count, RawSampleSink& sink);
    virtual const Common::Buffer<MlTriState_t>& getConnectionTestData();
    virtual std::uint32_t getCompletedSegmentCount();
    virtual std::uint64_t getValidPreSampleCount() = 0;
    virtual std::uint64_t getDataRawValueMin(std::uint16_t channel) = 0;
    virtual std::uint64_t getDataRawValueZero(std::uint16_t channel) = 0;
    virtual std::uint64_t getDataRawValueMax(std::uint16_t channel) = 0;
    virtual bool isRangeMaxReachable(std::uint16_t channel) = 0;
    virtual std::uint32_t getDataRawType(std::uint16_t channel) = 0;
    virtual bool setSafeGroundEnabled(std::uint16_t channel, bool enabled);
    virtual bool setSafeGroundThreshold(std::uint16_t channel, double threshold);
    virtual void setCombiMode(bool combiMode);
    virtual void setCombiSync(bool combiSync);
    virtual std::uint64_t getSampleMemorySize() = 0;
    virtual std::uint64_t getTriggerPosition() = 0;
    virtual void setTriggerPosition(std::uint64_t position) = 0;
    virtual bool isCombiTriggered();

  protected:
    // Appends channelCount empty channel records for the model to fill.
    explicit AbstractHardwareOscilloscope(std::uint16_t channelCount);
    ~AbstractHardwareOscilloscope() override;

    OscilloscopeInfo& oscilloscopeInfo() { return info_; }
    bool getCombiMode() const { return combiMode_; }
    bool getCombiSync() const { return combiSync_; }
    std::uint16_t getCombiPosition() const { return combiPosition_; }
    void installVerify(AbstractHardwareOscilloscopeVerify* verify) {
        AbstractHardware::installVerify(verify);
    }
    void setCombiDetect(std::unique_ptr<AbstractCombiDetect> combiDetect) {
        combiDetect_ = std::move(combiDetect);
    }

  private:
    OscilloscopeInfo info_;
    std::unique_ptr<AbstractCombiDetect> combiDetect_;
    std::mutex combinationOwnerMutex_;
    const AbstractHardwareOscilloscope* combinationOwner_ = nullptr;  // under combinationOwnerMutex_
    bool combiMode_ = false;
    bool combiSync_ = false;
    std::uint16_t combiPosition_ = 0;
};

}  // namespace Marlix
