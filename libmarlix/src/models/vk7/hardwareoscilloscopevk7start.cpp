/*
 * Carries a start from the settings to the running measurement. What has to be written is computed
 * first; then clock, resolution, front ends, gain and counts are applied, and only a full start
 * goes on to the set-up registers, the reset of the acquisition state and the sending of the
 * set-up packet. The reset copies the settings in force into the acquired members, which
 * collection and fetches later read under acquisitionMutex_. The state of a connection test, which
 * can span two starts, is begun and ended here too.
 */
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "models/vk7/adcvk7.h"
#include "models/vk7/clockchipvk7.h"
#include "models/vk7/combidetectvk7.h"
#include "models/vk7/hardwareoscilloscopevk7.h"
#include "models/vk7/startsetupvk7.h"

namespace Marlix {
namespace {

constexpr std::uint32_t kClockOutputFixedFrequency = 2;
constexpr std::uint32_t kStartInternalClockSource = 1;
constexpr double kStreamTime = 10.0;  // seconds the stream ring holds
constexpr std::uint16_t kStreamBlocks = 32;

void writeFpga(FX2& fx2, const FpgaWriteVK7& write) {
    switch (write.width) {
        case 32:
            fx2.writeFpga32(write.reg, write.value);
            break;
        case 16:
            fx2.writeFpga16(write.reg, static_cast<std::uint16_t>(write.value));
            break;
        // Any width other than 32 or 16 is written as 8 bits, keeping the low byte: 0x1FF writes
        // 0xFF.
        default:
            fx2.writeFpga8(write.reg, static_cast<std::uint8_t>(write.value));
    }
}

}  // namespace

void HardwareOscilloscopeVK7::endConnectionTest() {
    std::lock_guard lock(acquisitionMutex_);
    connectionTestState_ = 0;
    keptSettings_.reset();
}

void HardwareOscilloscopeVK7::beginConnectionTest(const OscilloscopeSettings& settings) {
    std::lock_guard lock(acquisitionMutex_);
    // Only the first pass clears the verdicts. The start of the second comes with state 2 and must
    // keep what the first one found.
    if (connectionTestState_ == 0) {
        keptSettings_.reset();
        connectionTestState_ = 1;
        for (std::uint32_t ch = 0; ch < connectionTestResults_.count(); ++ch)
            connectionTestResults_[ch] = 0;
    }
    // The second pass runs from the kept block itself, which must outlive that start.
    if (calibration_.ohmOptionLevel <= 2 && (keptSettings_ == nullptr || &keptSettings_->settings() != &settings))
        keptSettings_ = std::make_shared<KeptSettingsVK7>(settings);
}

const KeptSettingsVK7* HardwareOscilloscopeVK7::keptSettings() const {
    std::lock_guard lock(acquisitionMutex_);
    return keptSettings_.get();
}

void HardwareOscilloscopeVK7::resetAcquisition() {
    std::lock_guard lock(acquisitionMutex_);
    // Collections and fetches under way compare this number before they store, so raising it makes
    // them discard their results. The waiters are woken at the end because Pending lets one of
    // them collect anew.
    ++measurement_;
    records_.clear();
    fetched_.reset();
    for (BlockCache& cache : caches_)
        cache.empty();
    collection_ = Collection::Pending;
    acquired_ = memory_;
    segmentCount_ = memory_.segments;
    acquiredClockMode_ = clockMode_;
    acquiredClockDivider_ = clockDivider_;
    for (std::size_t ch = 0; ch < kChannelsVK7; ++ch)
        acquiredChannels_[ch] = channelStates().at(ch).enabled;
    acquiredCombiMode_ = getCombiMode();
    collected_.notify_all();
}

void HardwareOscilloscopeVK7::switchClockOutput(const OscilloscopeSettings& settings) {
    const bool wanted = settings.clockOutput == kClockOutputFixedFrequency &&
                        settings.clockSource == kStartInternalClockSource;
    // The flag follows the chip only: a refused write is tried again by the next start.
    if (wanted != clockOutputEnabled_ && ClockChipVK7(controller()).setClockOutput(wanted))
        clockOutputEnabled_ = wanted;
    if (auto* lines = dynamic_cast<CombiDetectVK7*>(getCombiDetect())) {
        lines->setClockLine(wanted);
        lines->setMasterLine(getCombiMode() && getCombiPosition() == 0);
    }
}

bool HardwareOscilloscopeVK7::applyClock(const OscilloscopeSettings& settings, std::uint32_t clockMode,
                                         std::uint32_t resolutionIndex) {
    FX2& fx2 = controller();
    const ClockChoice wanted{clockMode, settings.clockSource, settings.clockSourceFrequencyIndex,
                             settings.clockOutputFrequencyIndex, getCombiMode()};
    // An unchanged choice skips the reprogramming. clockChoice_ is stored after the writes, so if
    // one of them throws, the next start still sees a difference and tries again.
    const bool reprogram = wanted != clockChoice_;
    if (reprogram) {
        ClockChipVK7(fx2).program(wanted.clockMode, wanted.clockSource, wanted.externalIndex, wanted.outputIndex);
        if (wanted.clockMode != clockChoice_.clockMode)
            AdcVK7(fx2).init(wanted.clockMode);
        clockChoice_ = wanted;
        clockMode_ = clockMode;
    }
    // A new resolution also needs the clock mode registers written again. start therefore asks
    // here before it calls useResolution, while resolutionIndex_ still describes the previous
    // start.
    return reprogram || resolutionIndex != resolutionIndex_;
}

PreparedStartVK7 HardwareOscilloscopeVK7::prepareStart(const OscilloscopeSettings& s) {
    std::uint32_t testState = 0;
    {
        std::lock_guard lock(acquisitionMutex_);
        testState = connectionTestState_;
    }
    return prepareStartVK7(s, {&calibration_, clockMode_, testState, frontEndBytes_});
}

auto HardwareOscilloscopeVK7::streamScaleFor(const OscilloscopeSettings& s, const PreparedStartVK7& prepared)
    -> StreamScale {
    StreamScale scale{startSampleFrequencyVK7(s), prepared.counts.recordLength};
    if (s.measureMode == kMeasureModeStream) {
        const std::vector<bool> enabled{prepared.channels[0].enabled, prepared.channels[1].enabled};
        scale.factor = scaleToMinimumBlockSize(scale.sampleFrequency, scale.recordLength,
                                               prepared.resolutionBits, enabled);
    }
    return scale;
}

auto HardwareOscilloscopeVK7::streamScaleOf(const OscilloscopeSettings& s) -> StreamScale {
    return streamScaleFor(s, prepareStart(s));
}

// settings is dereferenced at once and must not be null. A connection test is begun before
// prepareStart because that reads connectionTestState_. A scale factor of 0 returns false before
// anything is written to the instrument.
bool HardwareOscilloscopeVK7::start(const OscilloscopeSettings* settings, bool prepareOnly) {
    const OscilloscopeSettings& s = *settings;
    FX2& fx2 = controller();
    if (s.connectionTest)
        beginConnectionTest(s);

    // Everything the start writes is computed first, so that settings the instrument cannot take
    // leave it as it was.
    const PreparedStartVK7 prepared = prepareStart(s);
    const StreamScale scale = streamScaleFor(s, prepared);
    if (scale.factor == 0)
        return false;

    switchClockOutput(s);
    if (applyClock(s, prepared.clockMode, prepared.resolutionIndex)) {
        for (const FpgaWriteVK7& write : prepared.clockModeRegisters)
            writeFpga(fx2, write);
        restoreLinkedGeneratorDacClock();
    }

    useResolution(prepared.resolutionIndex);

    std::array<double, 2> factors{1.0, 1.0};
    // INT16_MIN marks a calibration without a temperature: the factors stay at 1.0 and the
    // temperature is not read.
    if (calibration_.calibrationTemperature != INT16_MIN)
        factors = temperatureFactorsVK7(calibration_, clockMode_, readTemperature());

    auto& states = channelStates();
    for (std::uint16_t ch = 0; ch < kChannelsVK7; ++ch) {
        const ChannelStartVK7& channel = prepared.channels[ch];
        states.at(ch).enabled = channel.enabled;
        if (!channel.enabled)
            continue;
        setFrontEnd(ch, channel.frontEnd.control, channel.offsetCode);
        if (channel.ohmSourceVolts)
            ohmSourceVolts_[ch] = setOhmSource(ch, *channel.ohmSourceVolts);
        states[ch].coupling = channel.couplingWord;
        rangeIndexes.at(ch) = channel.rangeIndex;
    }
    // The input discharges after its resistance source went off.
    if (prepared.settleMicroseconds != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(prepared.settleMicroseconds / 1000));
    // Uses the clockMode_ that applyClock may just have changed, so the gain has to be set after
    // it.
    AdcVK7(fx2).setGain(clockMode_, calibration_.coarseGainByClockMode.at(clockMode_), prepared.gainWords, &factors);

    const CountsVK7& counts = prepared.counts;
    recordLength = counts.recordLength;
    preSampleCount = static_cast<std::uint64_t>(counts.preSampleCount);
    holdOffCount = counts.holdOffCount;
    triggerOffset = static_cast<std::uint64_t>(counts.triggerOffset);
    ignoreHoldOff = counts.ignoreHoldOff;
    // A prepare ends here: clock, front ends and counts are in place, but no set-up registers are
    // written and the records of the last measurement stay queued.
    if (prepareOnly)
        return true;

    const double frequency = scale.sampleFrequency;
    const std::uint64_t length = scale.recordLength;
    // Replaces the length stored above, since streaming may run with a scaled one.
    recordLength = length;
    setDecimationFactor(scale.factor);

    const SetUpVK7 setUp = finishStartVK7(
        s, prepared,
        {frequency, length, verifyData_->extraMemorySamples(), getCombiMode(), getCombiPosition(), ohmSourceVolts_,
         usbIo().maxPacketSize()});
    for (const FpgaWriteVK7& write : setUp.registers)
        writeFpga(fx2, write);
    if (s.measureMode == kMeasureModeStream)
        startStreaming(frequency, length, kStreamTime, kStreamBlocks);
    // A set-up without a divider leaves the former one in force.
    if (setUp.clockDivider)
        clockDivider_ = *setUp.clockDivider;
    memory_ = setUp.memory;
    // Has to follow the updates of memory_, clockDivider_ and the channel states, which it copies,
    // and to precede the sending: an event of the new measurement could otherwise meet the old
    // state, and its records would be cleared.
    resetAcquisition();
    return sendMeasurementSetup(setUp.packet.data(), static_cast<std::uint32_t>(setUp.packet.size()),
                                setUp.triggerEvent);
}

}  // namespace Marlix
