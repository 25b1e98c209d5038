/*
 * Runs the one-channel LQ930 as a streaming instrument. Construction reads the FPGA versions and
 * the calibration and derives the published limits from them. A start turns the settings into a
 * divider, clock select and range set, starts the stream and sends the setup packet. It also
 * leaves clock select and range index in started_, from which notifyDataReady works out the raw
 * limits that the getDataRawValue methods return, so these limits change with the arriving data
 * and not already with the start.
 */
#include "models/lq930/hardwareoscilloscopelq930.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "base/samplescaling.h"
#include "hardware/oscilloscopesettings.h"
#include "models/lq930/hardwareoscilloscopeverifylq930.h"
#include "models/lq930/rawlimitslq930.h"
#include "models/lq930/samplefrequencylq930.h"
#include "models/lq930/setuppacketlq930.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kChannels = 1;
constexpr std::uint8_t kResolutionBits = 16;
constexpr std::uint32_t kSampleBytes = 2;
constexpr std::uint16_t kVersionHighRegister = 3;
constexpr std::uint16_t kVersionLowRegister = 1;
constexpr std::uint64_t kRecordLengthMax = 0x100000;
constexpr double kSampleFrequencyMin = 1.0;
constexpr double kFullTriggerMinimumFrequency = 250000.0;
constexpr double kBandwidth = 200000.0;
constexpr double kReducedBandwidth = 25000.0;
constexpr std::uint32_t kFullTriggerKinds = 0xF;
constexpr std::uint32_t kReducedTriggerKinds = 3;
constexpr std::uint32_t kWindowConditions = 5;
constexpr double kStreamTime = 180.0;  // seconds the stream ring holds
constexpr std::uint16_t kStreamBlocks = 128;

// A failed register read gives version 0 and does not stop the construction; the low half behaves
// the same.
std::uint32_t readVersionHigh(AbstractFX& controller) {
    std::uint16_t version = 0;
    return controller.readFpga16(kVersionHighRegister, &version) ? version : 0;
}

std::uint32_t readVersionLow(AbstractFX& controller) {
    std::uint8_t version = 0;
    return controller.readFpga8(kVersionLowRegister, &version) ? version : 0;
}

}  // namespace

// Until the first data arrives the raw limits are the nominal ones. A missing or invalid
// calibration makes the constructor throw.
HardwareOscilloscopeLQ930::HardwareOscilloscopeLQ930(const ObjectRef<FX2>& controller, const EepromIFF& eeprom)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareOscilloscopeFX2(controller, kChannels),
      ranges_(kRangesLQ930.begin(), kRangesLQ930.end()),
      rawMin_(-kNominalDataMaxLQ930),
      rawMax_(kNominalDataMaxLQ930) {
    // The verifier is given the address of the info, whose contents fillInfo writes only at the
    // end of this constructor.
    installVerify(new HardwareOscilloscopeVerifyLQ930(&getOscilloscopeInfo()));
    setRawType(Common::kRawTypeInt16);
    setClip(true);
    rangeMaxReachable = true;
    // The parameter hides the inherited controller(), hence the this->.
    deviceInfo().fpgaVersionHigh = readVersionHigh(this->controller());
    deviceInfo().fpgaVersionLow = readVersionLow(this->controller());
    // Has to come before fillInfo, which takes the maximum frequency and record length from
    // calibration_.
    readCalibration(eeprom);
    fillInfo();
}

HardwareOscilloscopeLQ930::~HardwareOscilloscopeLQ930() = default;

void HardwareOscilloscopeLQ930::readCalibration(const EepromIFF& eeprom) {
    calibration_ = readCalibrationLQ930(eeprom.root());
    DeviceInfo& info = deviceInfo();
    info.name = "LQ930";
    info.nameShort = "LQ930";
    info.serialNumber = calibration_.serialNumber;
    info.calibrationDate = calibration_.calibrationDate;
    info.vendorId = calibration_.vendorId;
    info.nameSuffix = calibration_.nameSuffix;
    info.pcbVersionMajor = calibration_.pcbVersionMajor;
    info.pcbVersionMinor = calibration_.pcbVersionMinor;
}

void HardwareOscilloscopeLQ930::fillInfo() {
    OscilloscopeInfo& info = oscilloscopeInfo();
    info.measureModes = 1;
    info.resolutions = {kResolutionBits};
    info.resolutionEnhanced = {false};
    info.clockSources = 2;
    info.clockSourceFrequencies.clear();
    info.clockOutputs = 1;
    info.clockOutputFrequencies.clear();
    // The driver's value is divided by 4, the two bytes of a sample times 2: 65536 would allow
    // 16384 samples. Both modes are capped at 0x100000.
    info.recordLengthMax[kMeasureModeStream] =
        std::min<std::uint64_t>(usbIo().driverInfoValue() / (2 * kSampleBytes), kRecordLengthMax);
    info.recordLengthMax[kMeasureModeBlock] = std::min<std::uint64_t>(calibration_.maxRecordLength, kRecordLengthMax);
    for (auto& list : info.sampleFrequencyMax)
        list = {calibration_.maxSampleFrequency};
    for (auto& list : info.sampleFrequencyMin)
        list = {kSampleFrequencyMin};
    info.segmentCountMax = 1;
    info.triggerHoldOffCountMax = 0;
    info.triggerInputs.clear();
    info.triggerOutputs.clear();

    const bool slow = calibration_.maxSampleFrequency < kFullTriggerMinimumFrequency;
    // Needs a calibrated maximum of at least 250 kHz and a record length of exactly 0x100000. At
    // 500 kHz, 0x100000 gives the full set of kinds and 0x80000 the reduced one; at 200 kHz the
    // set is reduced whatever the length, and so is the bandwidth.
    const bool fullTrigger = !slow && calibration_.maxRecordLength == kRecordLengthMax;
    OscilloscopeChannelInfo& channel = *info.channels.at(0);
    channel.connectorType = 3;
    channel.couplings = 1;
    channel.isDifferential = true;
    channel.impedance = 1e6;
    channel.bandwidths = {slow ? kReducedBandwidth : kBandwidth};
    channel.ranges = {};
    // The info keeps a pointer to the member, so ranges_ must stay in place as long as the info is
    // used.
    channel.ranges[0] = &ranges_;
    channel.triggerKinds = fullTrigger ? kFullTriggerKinds : kReducedTriggerKinds;
    channel.triggerConditions = {};
    // Only the full set of kinds has the bits 2 and 3 to which these conditions belong.
    if (fullTrigger) {
        channel.triggerConditions[2] = kWindowConditions;
        channel.triggerConditions[3] = kWindowConditions;
    }
}

// Block mode is the wrapper's: whatever the mode, the instrument streams.
auto HardwareOscilloscopeLQ930::streamScaleOf(const OscilloscopeSettings& s) -> StreamScale {
    // Scaling works on copies, so the caller's settings keep the requested frequency and length. A
    // factor of 0 makes start() refuse.
    StreamScale scale{s.sampleFrequency, s.recordLength};
    scale.factor = scaleToMinimumBlockSize(scale.sampleFrequency, scale.recordLength, s.resolution, {true});
    return scale;
}

// Reports failure only as false: the catch below also covers the exceptions of at() and of the
// range check. Members set before a throw keep their new values.
bool HardwareOscilloscopeLQ930::start(const OscilloscopeSettings* settings, bool /*prepareOnly*/) {
    try {
        const OscilloscopeSettings& s = *settings;
        const StreamScale scale = streamScaleOf(s);
        // Leaves before any member has changed.
        if (scale.factor == 0)
            return false;
        const OscilloscopeChannelSettings& channel = *s.channelSettings.at(0);
        UsbChannelState& state = channelStates().at(0);
        state.enabled = channel.enabled;
        // A disabled channel keeps the range index and range set of the previous start, and the
        // packet is still built with them.
        if (channel.enabled) {
            if (channel.rangeIndex >= ranges_.size())
                throw std::out_of_range("range index");
            state.coupling = channel.coupling;
            rangeIndexes.at(0) = channel.rangeIndex;
            rangeSet_ = rangeSetLQ930(channel.rangeIndex);
        }
        // Keeps the requested length, while the stream gets the scaled one; the decimation factor
        // accounts for the difference.
        recordLength = s.recordLength;
        preSampleCount = 0;
        holdOffCount = 0;
        ignoreHoldOff = false;

        double frequency = scale.sampleFrequency;
        const std::uint64_t length = scale.recordLength;
        setDecimationFactor(scale.factor);

        std::uint8_t clockSelect = 0;
        // Fills in clockSelect and can adjust frequency, so it has to run before the lines below
        // use either.
        const std::uint32_t divider = quantizeSampleFrequencyLQ930(frequency, clockSelect);
        modelWord = clockSelect;
        // Clock select goes above bit 8 and the range index into the low byte: 1 and 5 give 0x105.
        // One word keeps the pair together, so notifyDataReady cannot mix values of two starts.
        // The range index must therefore fit in 8 bits.
        started_.store(std::uint32_t{clockSelect} << 8 | rangeIndexes.at(0));

        const auto packet = setUpPacketLQ930(usbIo().maxPacketSize(), clockSelect, divider, rangeSet_);
        // Comes before the setup packet, so the stream is already under way when the instrument
        // gets its new setup.
        startStreaming(frequency, length, kStreamTime, kStreamBlocks);
        return sendMeasurementSetup(packet.data(), static_cast<std::uint32_t>(packet.size()));
    } catch (const std::exception&) {
        return false;
    }
}

void HardwareOscilloscopeLQ930::notifyDataReady() {
    const std::uint32_t started = started_.load();
    // Takes the word apart again: 0x105 gives clock select 1 and range index 5. The limits are
    // stored before the base is called, so that whatever it sets off finds them up to date.
    const RawLimitsLQ930 limits =
        rawLimitsLQ930(calibration_, static_cast<std::uint8_t>(started >> 8), started & 0xFF);
    rawMin_.store(limits.min);
    rawMax_.store(limits.max);
    // The base clears the valid pre-samples of a stream.
    AbstractHardwareOscilloscopeFX2::notifyDataReady();
}

// A negative limit is sign-extended into the unsigned result: -32767 becomes 0xFFFFFFFFFFFF8001,
// which the caller has to read as signed.
std::uint64_t HardwareOscilloscopeLQ930::getDataRawValueMin(std::uint16_t) {
    return static_cast<std::uint64_t>(rawMin_.load());
}

// The midpoint of the limits, with the division cutting toward zero: -32767 and 32767 give 0,
// -32000 and 32767 give 383.
std::uint64_t HardwareOscilloscopeLQ930::getDataRawValueZero(std::uint16_t) {
    return static_cast<std::uint64_t>((rawMin_.load() + rawMax_.load()) / 2);
}

std::uint64_t HardwareOscilloscopeLQ930::getDataRawValueMax(std::uint16_t) {
    return static_cast<std::uint64_t>(rawMax_.load());
}

// Passes the request on to the USB base by name, as the class has two bases.
HardwareIoResult HardwareOscilloscopeLQ930::hardwareIo(std::uint32_t id, const void* input,
                                                       std::uint32_t inputLength, void* output,
                                                       std::uint32_t* outputLength) {
    return AbstractHardwareUSB::hardwareIo(id, input, inputLength, output, outputLength);
}

}  // namespace Marlix
