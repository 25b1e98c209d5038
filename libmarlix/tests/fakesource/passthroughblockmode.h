#pragma once
// Stands in for the block-mode emulation of stream-only oscilloscopes: it offers block mode besides
// the wrapped instrument's modes and passes every request and event through unchanged.
#include <cstdint>
#include <functional>

#include "base/objectref.h"
#include "hardware/hardwareoscilloscope.h"

namespace Marlix::Fakes {

class PassThroughBlockMode final : public AbstractHardwareOscilloscope {
  public:
    // describe fills the wrapper's own capability record, block mode is added afterwards, and installs
    // its verification.
    PassThroughBlockMode(const ObjectRef<AbstractHardwareOscilloscope>& streamOnly,
                         const std::function<void(PassThroughBlockMode&)>& describe);

    // Says that this is the wrapper, and around what.
    const AbstractHardwareOscilloscope& wrapped() const { return *inner_; }
    OscilloscopeInfo& info() { return oscilloscopeInfo(); }
    void useVerify(AbstractHardwareOscilloscopeVerify* verify) { installVerify(verify); }

    bool isTimeOutTriggered() override;
    bool isForceTriggered() override;
    bool isChannelTriggered(std::uint16_t channel) override;
    bool isTriggerInputTriggered(std::uint32_t inputId) override;
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;
    bool stop() override;
    bool forceTrigger() override;
    std::uint32_t getData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                          std::uint32_t count) override;
    const Common::Buffer<MlTriState_t>& getConnectionTestData() override;
    std::uint32_t getCompletedSegmentCount() override;
    std::uint64_t getValidPreSampleCount() override;
    std::uint64_t getDataRawValueMin(std::uint16_t channel) override;
    std::uint64_t getDataRawValueZero(std::uint16_t channel) override;
    std::uint64_t getDataRawValueMax(std::uint16_t channel) override;
    bool isRangeMaxReachable(std::uint16_t channel) override;
    std::uint32_t getDataRawType(std::uint16_t channel) override;
    bool setSafeGroundEnabled(std::uint16_t channel, bool enabled) override;
    bool setSafeGroundThreshold(std::uint16_t channel, double threshold) override;
    std::uint64_t getSampleMemorySize() override;
    std::uint64_t getTriggerPosition() override;
    void setTriggerPosition(std::uint64_t position) override;
    bool isCombiTriggered() override;

  protected:
    ~PassThroughBlockMode() override;

  private:
    static void forwardEvent(void* self, AbstractHardware* sender, std::uint32_t eventId, std::uint32_t value);

    ObjectRef<AbstractHardwareOscilloscope> inner_;
};

}  // namespace Marlix::Fakes
