/*
 * Handles the data ready of a measurement and runs the connection test that may depend on it.
 * Outside a test the records are collected where needed and the event is passed on. In a test the
 * option level decides between two evaluated passes, the second started from here, and one
 * evaluation of a fetched record; the end clears the test's state and raises the base class's data
 * ready, even after an exception. The post-processing that turns codes into ohm values also lives
 * here.
 */
#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/rawsamples.h"
#include "models/vk7/frontendvk7.h"
#include "models/vk7/hardwareoscilloscopevk7.h"
#include "models/vk7/ohmconversionvk7.h"
#include "models/vk7/oscilloscopeinfovk7.h"

namespace Marlix {
namespace {

constexpr std::uint64_t kConnectionTestLengthMax = 0x3F800000;
constexpr double kConnectionTestTolerance = 0.1;

}  // namespace

void HardwareOscilloscopeVK7::notifyDataReady() {
    updateRawCodes();
    if (measureMode() != kMeasureModeBlock) {
        AbstractHardwareOscilloscopeFX2::notifyDataReady();
        return;
    }
    std::uint16_t segments = 1;
    {
        std::lock_guard lock(acquisitionMutex_);
        segments = acquired_.segments;
    }
    // A single awaited trigger was recorded at its own event.
    const bool triggerEventAsked = ignoreHoldOff.load() && segments == 1;
    // With the trigger event asked, notifyTriggered does the collecting. Otherwise it happens
    // here, before the events below, so that their listeners can find the record queued.
    if (!triggerEventAsked)
        collectMeasurementRecords();
    if (!connectionTestRunning()) {
        // Without an event of its own the trigger is told with the data: the record has its trigger
        // point (the time-out's or the first segment's), as every model reports it.
        if (!triggerEventAsked)
            AbstractHardwareOscilloscopeFX2::notifyTriggered();
        AbstractHardwareOscilloscopeFX2::notifyDataReady();
        return;
    }
    // Levels up to 2 need a second pass and come through here again at its data ready; higher
    // levels evaluate the one record and finish at once.
    if (calibration_.ohmOptionLevel <= 2) {
        continueConnectionTest();
        return;
    }
    try {
        FX2& fx2 = controller();
        for (std::size_t ch = 0; ch < kChannelsVK7; ++ch)
            fx2.i2cReadRegister8(kFrontEndAddressesVK7[ch], kFrontEndRegisterVK7, &frontEndBytes_[ch]);
        evaluateOhmConnectionTest();
    } catch (const std::exception&) {
        abandonConnectionTest();
        return;
    }
    finishConnectionTest();
}

bool HardwareOscilloscopeVK7::connectionTestRunning() {
    std::lock_guard lock(acquisitionMutex_);
    return connectionTestState_ != 0;
}

const Common::Buffer<MlTriState_t>& HardwareOscilloscopeVK7::getConnectionTestData() {
    return connectionTestResults_;
}

// Runs at the data ready of each pass: state 1 evaluates and starts the second pass, state 2
// evaluates and finishes.
void HardwareOscilloscopeVK7::continueConnectionTest() {
    const std::uint16_t level = calibration_.ohmOptionLevel;
    std::array<float, kChannelsVK7> expected{};
    for (std::size_t ch = 0; ch < kChannelsVK7; ++ch)
        expected[ch] = connectionTestExpectationVK7(level, calibration_.channels[ch].ohmCalibration);
    try {
        std::uint32_t state = 0;
        // The evaluation fetches, which takes the lock: it works on a copy of the verdicts.
        Common::Buffer<MlTriState_t> results(kChannelsVK7);
        {
            std::lock_guard lock(acquisitionMutex_);
            state = connectionTestState_;
            for (std::uint32_t ch = 0; ch < kChannelsVK7; ++ch)
                results[ch] = connectionTestResults_[ch];
        }
        evaluateConnectionTest(state, expected.data(), kConnectionTestTolerance, results, true);
        std::shared_ptr<KeptSettingsVK7> kept;
        {
            std::lock_guard lock(acquisitionMutex_);
            for (std::uint32_t ch = 0; ch < kChannelsVK7; ++ch)
                connectionTestResults_[ch] = results[ch];
            // kept shares ownership of the settings, so a stop that ends the test during the start
            // below cannot free them. If the state has already changed, kept stays null and the
            // test is abandoned.
            if (state == 1 && connectionTestState_ == 1) {
                connectionTestState_ = 2;
                kept = keptSettings_;
            }
        }
        if (state == 1) {
            // The second pass's data ready ends the test; a pass that does not start never brings one.
            if (kept == nullptr || !start(&kept->settings(), false))
                abandonConnectionTest();
            return;
        }
    } catch (const std::exception&) {
        abandonConnectionTest();
        return;
    }
    finishConnectionTest();
}

// Zeroes the verdicts so that no partial result is reported, and still raises the data ready that
// ends the wait for the test.
void HardwareOscilloscopeVK7::abandonConnectionTest() {
    {
        std::lock_guard lock(acquisitionMutex_);
        for (std::uint32_t ch = 0; ch < connectionTestResults_.count(); ++ch)
            connectionTestResults_[ch] = 0;
    }
    finishConnectionTest();
}

void HardwareOscilloscopeVK7::finishConnectionTest() {
    endConnectionTest();
    AbstractHardwareOscilloscopeFX2::notifyDataReady();
}

void HardwareOscilloscopeVK7::evaluateOhmConnectionTest() {
    const std::uint64_t length = recordLength.load();
    // The bound keeps the later cast to 32 bits lossless and limits the samples allocated for each
    // enabled channel.
    if (length > kConnectionTestLengthMax)
        throw std::length_error("connection test record");
    std::array<std::vector<std::uint16_t>, kChannelsVK7> samples;
    std::array<void*, kChannelsVK7> buffers{};
    {
        std::lock_guard lock(acquisitionMutex_);
        for (std::uint32_t ch = 0; ch < kChannelsVK7; ++ch) {
            if (!channelStates().at(ch).enabled)
                continue;
            // An enabled channel keeps this 0 if the fetch below comes up short. The lock is
            // released before getData, because fetching takes it too.
            connectionTestResults_[ch] = 0;
            samples[ch].resize(length);
            buffers[ch] = samples[ch].data();
        }
    }
    const auto count = static_cast<std::uint32_t>(length);
    if (getData(buffers.data(), kChannelsVK7, 0, count) != count)
        return;
    OhmConnectionTestVK7 test;
    // Channel 0 supplies the raw limits for both channels; range and calibration are set per
    // channel in the loop.
    test.rawMin = static_cast<double>(getDataRawValueMin(0));
    test.rawMax = static_cast<double>(getDataRawValueMax(0));
    test.rawZero = static_cast<double>(getDataRawValueZero(0));
    for (std::uint32_t ch = 0; ch < kChannelsVK7; ++ch) {
        if (buffers[ch] == nullptr)
            continue;
        test.voltsRange = inputRangesVK7().at(rangeIndexes.at(ch));
        test.calibration = calibration_.channels[ch].ohmCalibration;
        const MlTriState_t verdict = ohmConnectionVerdictVK7(samples[ch].data(), length, test);
        std::lock_guard lock(acquisitionMutex_);
        connectionTestResults_[ch] = verdict;
    }
}

// Converts in place, so the buffer of a resistance channel needs room for ohm values, not just for
// its codes. Level 0 leaves the samples as the base class made them.
std::uint32_t HardwareOscilloscopeVK7::postProcessData(void* const* buffers, std::uint16_t bufferCount,
                                                       std::uint32_t n) {
    n = AbstractHardwareOscilloscopeFX2::postProcessData(buffers, bufferCount, n);
    const std::uint16_t level = calibration_.ohmOptionLevel;
    if (n == 0 || buffers == nullptr || level == 0)
        return n;
    const auto codeSize = static_cast<std::uint32_t>(Common::dataRawTypeSize(rawType()));
    for (std::uint16_t ch = 0; ch < bufferCount && ch < kChannelsVK7; ++ch) {
        if (buffers[ch] == nullptr || channelStates().at(ch).coupling != kCouplingResistance)
            continue;
        const std::uint32_t range = rangeIndexes.at(ch);
        // With resistance coupling the range index selects an ohm range, and the mapping supplies
        // the volts range and source that go with it.
        const OhmRangeMappingVK7 mapping = ohmRangeMappingVK7(level, range);
        OhmConversionVK7 conversion;
        conversion.level = level;
        conversion.calibration = calibration_.channels[ch].ohmCalibration;
        conversion.source = mapping.source;
        conversion.voltsRange = inputRangesVK7().at(mapping.voltsRange);
        conversion.ohmRange = ohmRanges_.at(range);
        conversion.rawZero = static_cast<double>(getDataRawValueZero(ch));
        conversion.rawMax = static_cast<double>(getDataRawValueMax(ch));
        conversion.sourceVolts = ohmSourceVolts_[ch];
        convertOhmSamplesVK7(buffers[ch], n, codeSize, conversion);
    }
    return n;
}

}  // namespace Marlix
