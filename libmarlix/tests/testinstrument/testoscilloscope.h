#pragma once
// The test instrument's oscilloscopes. On the FX2 one the generic emulated instrument measures: its
// start reads the settings block as the models do and sends the generic set-up packet; on data ready
// it reads the trigger position as the models do. It takes part in a combination as the models do,
// through the instrument's combination-mode register and flag, and in a cabled chain as the family
// the instrument's register names, with its trigger stamp, granularity and sync signal. The FX3 one
// serves its layer's own checks.
#include <cstdint>
#include <vector>

#include "base/objectref.h"
#include "base/samplescaling.h"
#include "hardware/chainmemberhooks.h"
#include "usbhardware/hardwareoscilloscopefx2.h"
#include "usbhardware/hardwareoscilloscopefx3.h"

namespace Marlix::Testing {

inline constexpr uint16_t kTestScopeChannels = 4;
inline constexpr double kTestScopeFrequencyMax = 100e6;
inline constexpr uint64_t kTestScopeRecordLengthMax = uint64_t{1} << 16;
// Full-scale ranges of the DC coupling, volts.
inline const std::vector<double> kTestScopeRanges{0.2, 2.0, 20.0};

class TestOscilloscopeFX2 : public AbstractHardwareOscilloscopeFX2, public ChainMemberHooks {
  public:
    explicit TestOscilloscopeFX2(const ObjectRef<FX2>& controller);

    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;
    StreamScale streamScaleOf(const OscilloscopeSettings& settings) override;
    void notifyDataReady() override;
    std::uint64_t getDataRawValueMin(std::uint16_t) override { return 0; }
    std::uint64_t getDataRawValueZero(std::uint16_t) override { return 0x8000; }
    std::uint64_t getDataRawValueMax(std::uint16_t) override { return 0xFFFF; }
    void setCombiMode(bool combiMode) override;
    void setCombiSync(bool combiSync) override;
    bool isCombiTriggered() override;
    // The family is read once, when the oscilloscope is made.
    ChainFamily chainFamily() const override { return family_; }
    std::uint16_t getTriggerStamp() override;
    std::uint32_t getSampleGranularity() override;

    // A test may lower the highest sample frequency of both modes and resolutions.
    void setSampleFrequencyMax(double frequency);

    // What the checks of the layer reach below the front object.
    using AbstractHardwareOscilloscopeFX2::fetchData;
    using AbstractHardwareOscilloscopeFX2::holdOffCount;
    using AbstractHardwareOscilloscopeFX2::ignoreHoldOff;
    using AbstractHardwareOscilloscopeFX2::onIoEvent;
    using AbstractHardwareOscilloscopeFX2::postProcessData;
    using AbstractHardwareOscilloscopeFX2::preSampleCount;
    using AbstractHardwareOscilloscopeFX2::rangeIndexes;
    using AbstractHardwareOscilloscopeFX2::recordLength;
    using AbstractHardwareOscilloscopeFX2::scaleToMinimumBlockSize;
    using AbstractHardwareOscilloscopeFX2::sendMeasurementSetup;
    using AbstractHardwareOscilloscopeFX2::startLatency;
    using AbstractHardwareOscilloscopeFX2::startStreaming;
    using AbstractHardwareOscilloscopeFX2::triggerOffset;
    using AbstractHardwareOscilloscopeFX2::updateValidPreSampleCount;
    using AbstractHardwareOscilloscopeUSB::channelStates;
    using AbstractHardwareOscilloscopeUSB::decimationFactor;
    using AbstractHardwareOscilloscopeUSB::measureMode;
    using AbstractHardwareOscilloscopeUSB::setClip;
    using AbstractHardwareOscilloscopeUSB::setDecimationFactor;
    using AbstractHardwareOscilloscopeUSB::setMeasureMode;
    using AbstractHardwareOscilloscopeUSB::setRawType;
    using AbstractHardwareOscilloscopeUSB::setShift;

  protected:
    ~TestOscilloscopeFX2() override = default;

    // The raw type each start gives the fetched samples.
    std::uint32_t sampleRawType_ = Common::kRawTypeUInt16;

  private:
    // The register's little-endian value; 0 when the instrument does not answer.
    std::uint32_t readRegister(std::uint16_t address, std::size_t bytes);

    ChainFamily family_ = ChainFamily::neither;
};

// Streams only and delivers signed 16-bit codes (the instrument's words as two's complement): an
// oscilloscope that is opened with block mode emulated over its stream.
class TestStreamOscilloscopeFX2 : public TestOscilloscopeFX2 {
  public:
    explicit TestStreamOscilloscopeFX2(const ObjectRef<FX2>& controller);

    std::uint64_t getDataRawValueMin(std::uint16_t) override {
        return static_cast<std::uint64_t>(std::int64_t{rawMin_});
    }
    std::uint64_t getDataRawValueZero(std::uint16_t) override {
        return static_cast<std::uint64_t>(std::int64_t{rawZero_});
    }
    std::uint64_t getDataRawValueMax(std::uint16_t) override {
        return static_cast<std::uint64_t>(std::int64_t{rawMax_});
    }
    // Before the oscilloscope is used.
    void setRawLimits(std::int16_t min, std::int16_t zero, std::int16_t max) {
        rawMin_ = min;
        rawZero_ = zero;
        rawMax_ = max;
    }

  protected:
    ~TestStreamOscilloscopeFX2() override = default;

  private:
    std::int16_t rawMin_ = -32768;
    std::int16_t rawZero_ = 0;
    std::int16_t rawMax_ = 32767;
};

// Streams only: the FX3 layer has no block path of its own.
class TestOscilloscopeFX3 : public AbstractHardwareOscilloscopeFX3 {
  public:
    explicit TestOscilloscopeFX3(const ObjectRef<FX3>& controller);

    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;
    StreamScale streamScaleOf(const OscilloscopeSettings& settings) override;
    bool stop() override { return stopStreaming(); }
    bool forceTrigger() override { return false; }
    std::uint64_t getValidPreSampleCount() override { return 0; }
    std::uint64_t getDataRawValueMin(std::uint16_t) override { return 0; }
    std::uint64_t getDataRawValueZero(std::uint16_t) override { return 0x8000; }
    std::uint64_t getDataRawValueMax(std::uint16_t) override { return 0xFFFF; }
    bool isRangeMaxReachable(std::uint16_t) override { return false; }
    std::uint64_t getSampleMemorySize() override { return 0; }
    std::uint64_t getTriggerPosition() override { return 0; }
    void setTriggerPosition(std::uint64_t) override {}

  protected:
    ~TestOscilloscopeFX3() override = default;
};

}  // namespace Marlix::Testing
