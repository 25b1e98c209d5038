/*
 * Combines fixed tables with the calibration's limits and the USB connection's rates into what the
 * oscilloscope reports it can do. Block rates come from the tables and the calibration; stream
 * rates are these, lowered to what the data rate carries. Range lists are handed over as pointers.
 * The calibrated rates also go to the verification data, through a separate function.
 */
#include "models/vk7/oscilloscopeinfovk7.h"

#include <algorithm>
#include <array>
#include <memory>

namespace Marlix {
namespace {

constexpr std::uint32_t kRecordLengthMaxDefault = 0x3FFFC00;
constexpr std::uint32_t kSegmentCountMax = 1024;
// 1e8 / (2^32 - 1): the slowest rate the 32-bit divider gives.
constexpr double kSampleFrequencyMin = 0.023283064370807974;
constexpr std::array<double, kResolutionsVK7> kBaseSampleFrequencyMax{500e6, 500e6, 100e6, 6.25e6};
constexpr std::array<double, kChannelsVK7> kBandwidths{250e6, 100e6};

struct TriggerInputVK7 {
    std::uint32_t id;
    const char* name;
    std::uint64_t kinds;
};
constexpr std::array<TriggerInputVK7, 6> kTriggerInputsVK7{{{0x300100, "EXT 1", 3},
                                                         {0x300200, "EXT 2", 3},
                                                         {0x300300, "EXT 3", 3},
                                                         {0x200000, "Generator start", 0},
                                                         {0x200001, "Generator stop", 0},
                                                         {0x200002, "Generator new period", 0}}};

// 8 and 12 bits share the first limit, and 16 bits get a sixteenth of the 14-bit one: 100e6 *
// 0.0625 = 6.25e6. The two-channel limit, entry 1, is not applied here; it goes to the
// verification data.
double calibratedLimit(const OscilloscopeCalibrationVK7& calibration, std::size_t resolutionIndex) {
    const auto& limits = calibration.maxSampleFrequencies;
    switch (resolutionIndex) {
        case 0:
        case 1:
            return limits[0];
        case 2:
            return limits[2];
        default:
            return limits[2] * 0.0625;
    }
}

void fillChannel(OscilloscopeChannelInfo& channel, std::size_t index, const std::vector<double>* ohmRanges,
                 bool hasConnectionTest) {
    channel.connectorType = 1;
    channel.couplings = 3;
    channel.isDifferential = false;
    channel.hasSafeGround = false;
    channel.impedance = 1e6;
    channel.bandwidths = {kBandwidths[index]};
    // Cleared first, so a refill without resistance leaves no old list behind. The slots are
    // indexed by coupling, and the first two share the volts list.
    channel.ranges = {};
    channel.ranges[0] = &inputRangesVK7();
    channel.ranges[1] = &inputRangesVK7();
    if (ohmRanges != nullptr) {
        // The coupling's code is both its bit number here and its slot in the ranges, so the two
        // must stay in step.
        channel.couplings |= 1u << kCouplingResistance;
        channel.ranges[kCouplingResistance] = ohmRanges;
    }
    channel.triggerKinds = 0x1FF;
    channel.triggerConditions = {0, 0, 5, 5, 0, 7, 7, 6, 6, 0, 0, 0, 0};
    channel.hasConnectionTest = hasConnectionTest;
}

}  // namespace

// Touches just the extra samples, so a change of combined mode needs no calibration at hand.
void setCombiModeVerificationVK7(VerificationDataVK7& data, bool combiMode) {
    data.setExtraMemorySamples(combiMode ? 398 : 248);
}

void fillVerificationDataVK7(VerificationDataVK7& data, const OscilloscopeCalibrationVK7& calibration, bool combiMode) {
    data.setSampleFrequencyMax(calibration.maxSampleFrequencies[0]);
    data.setSampleFrequencyMaxTwoChannels(calibration.maxSampleFrequencies[1]);
    data.setSampleFrequencyMax14Bit(calibration.maxSampleFrequencies[2]);
    setCombiModeVerificationVK7(data, combiMode);
}

const std::vector<double>& inputRangesVK7() {
    // Static because the channel records keep the vector's address; a local one would leave them
    // dangling.
    static const std::vector<double> ranges{0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};
    return ranges;
}

std::vector<double> ohmRangesVK7(std::uint16_t ohmOptionLevel) {
    static constexpr std::array<double, 14> kAll{100,   200,    500,    1000,   2000,    5000,    10000,
                                                 20000, 50000, 100000, 200000, 500000, 1000000, 2000000};
    // Level 1 ends at the tenth entry, 100 kohm; higher levels reach 2 Mohm. The longer list only
    // appends, so a range index means the same resistance at each level that has it.
    const std::size_t count = ohmOptionLevel == 0 ? 0 : ohmOptionLevel == 1 ? 10 : kAll.size();
    return {kAll.begin(), kAll.begin() + static_cast<std::ptrdiff_t>(count)};
}

void fillOscilloscopeInfoVK7(OscilloscopeInfo& info, const OscilloscopeCalibrationVK7& calibration,
                             const UsbLimitsVK7& usb, const std::vector<double>* ohmRanges, bool hasConnectionTest) {
    info.measureModes = 3;
    info.resolutions = {8, 12, 14, 16};
    info.resolutionEnhanced = {false, false, false, true};
    info.clockSources = 3;
    info.clockSourceFrequencies = {10e6, 16.369e6};
    info.clockOutputs = 5;
    info.clockOutputFrequencies = {10e6, 16.369e6};

    info.recordLengthMax[kMeasureModeBlock] = calibration.blockRecordLengthMax;
    // Two samples of the first resolution's single byte per record sample.
    info.recordLengthMax[kMeasureModeStream] = usb.driverInfoValue / 2;

    const double streamRate = std::min(usb.nominalTransferRate, calibration.streamRateLimit);
    // Gives each list its four entries, so the indexed writes below stay in bounds and a refill
    // starts fresh.
    for (auto& list : info.sampleFrequencyMax)
        list.assign(kResolutionsVK7, 0.0);
    for (std::size_t i = 0; i < kResolutionsVK7; ++i) {
        const double block = std::min(kBaseSampleFrequencyMax[i], calibratedLimit(calibration, i));
        // Above 8 bits a sample takes two bytes. With the default limits and 4e7 bytes per second,
        // streaming reaches 40 MHz at 8 bits and 20 MHz at 12 or 14, while 16 bits stay at their
        // block limit of 6.25 MHz.
        const double bytesPerSample = i == 0 ? 1.0 : 2.0;
        info.sampleFrequencyMax[kMeasureModeBlock][i] = block;
        info.sampleFrequencyMax[kMeasureModeStream][i] = std::min(block, streamRate / bytesPerSample);
    }
    for (auto& list : info.sampleFrequencyMin)
        list.assign(kResolutionsVK7, kSampleFrequencyMin);
    info.streamDataRateMax = streamRate;
    info.segmentCountMax = calibration.blockRecordLengthMax == kRecordLengthMaxDefault ? kSegmentCountMax : 1;
    info.triggerHoldOffCountMax = kRecordLengthMaxDefault;

    info.triggerInputs.clear();
    for (const auto& input : kTriggerInputsVK7)
        info.triggerInputs.push_back(std::make_unique<TriggerInputInfo>(TriggerInputInfo{input.id, input.name, input.kinds}));
    info.triggerOutputs.clear();
    // Both channel records must exist beforehand, as they are filled in place; at() throws when
    // one is missing.
    for (std::size_t c = 0; c < kChannelsVK7; ++c)
        fillChannel(*info.channels.at(c), c, ohmRanges, hasConnectionTest);
}

}  // namespace Marlix
