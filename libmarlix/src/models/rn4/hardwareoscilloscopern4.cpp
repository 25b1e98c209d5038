/*
 * Runs the one-channel RN4 in block and stream mode. The constructor reads the calibration and
 * publishes the instrument's limits from it. start() sets the front end, records the measurement's
 * values in the base class and sends the set-up packet; the two notification handlers then read
 * back what triggered and where before they pass the event on. startMutex_ keeps start() and the
 * reading of the trigger flags apart.
 */
#include "models/rn4/hardwareoscilloscopern4.h"

#include <cmath>
#include <cstddef>

#include "base/byteorder.h"
#include "base/samplescaling.h"
#include "models/rn4/frontendrn4.h"
#include "models/rn4/hardwareoscilloscopeverifyrn4.h"
#include "models/rn4/setuppacketrn4.h"
#include "models/triggertiming.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kChannels = 1;
constexpr std::uint8_t kResolutionBits = 10;
constexpr std::uint32_t kSampleBytes = (kResolutionBits + 7) / 8;
// Ten bits take two bytes, which leaves 16 - 10 = 6 unused low bits.
constexpr std::uint8_t kSampleShift = 8 * kSampleBytes - kResolutionBits;
constexpr std::uint32_t kStartLatency = 4;
constexpr std::uint16_t kVersionRegister = 1;
constexpr std::uint16_t kTriggerFlagsRegister = 4;
constexpr std::uint16_t kTriggerPositionRegister = 5;
constexpr std::uint32_t kTriggerPositionBytes = 3;
constexpr std::uint64_t kBlockRecordLengthMax = 1048576;
constexpr std::uint64_t kHoldOffCountMax = 4194303;
// As a hold-off count this value is a marker: start() then uses the pre-sample count instead.
constexpr std::uint64_t kHoldOffFromPreSamples = UINT64_MAX;
constexpr double kSampleFrequencyMin = 100e6 / 1073741824.0;  // 100 MHz / 2^30
constexpr double kStreamTime = 10.0;                          // seconds the stream ring holds
constexpr std::uint16_t kStreamBlocks = 32;

std::uint32_t readFpgaVersionRN4(AbstractFX& controller) {
    std::uint16_t version = 0;
    // A failed read is reported as version 0.
    return controller.readFpga16(kVersionRegister, &version) ? version : 0;
}

std::int32_t preSamplesOf(const OscilloscopeSettings& s) {
    const double r = std::round(static_cast<double>(s.recordLength) * s.preSampleRatio);
    // The negated comparison also catches NaN, which becomes 0. Values outside the 32-bit range
    // are held at its ends, because converting them directly would be undefined. 1001 samples at
    // ratio 0.5 give 501.
    if (!(r > INT32_MIN))
        return std::isnan(r) ? 0 : INT32_MIN;
    return r < INT32_MAX ? static_cast<std::int32_t>(r) : INT32_MAX;
}

}  // namespace

HardwareOscilloscopeRN4::HardwareOscilloscopeRN4(const ObjectRef<FX2>& controller, const EepromIFF& eeprom)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareOscilloscopeFX2(controller, kChannels) {
    setRawType(Common::kRawTypeUInt16);
    // Ten-bit codes arrive left-aligned in their 16-bit words.
    setShift(kSampleShift);
    deviceInfo().fpgaVersionHigh = readFpgaVersionRN4(this->controller());
    startLatency = kStartLatency;
    triggerFlagsRegisters = {kTriggerFlagsRegister};
    installVerify(new HardwareOscilloscopeVerifyRN4(&getOscilloscopeInfo()));
    // Has to run before fillInfo(), which takes the maximum sample frequencies from calibration_.
    readCalibration(eeprom);
    deviceInfo().name = "Corvetta RN4";
    deviceInfo().nameShort = "RN4";
    fillInfo();
}

HardwareOscilloscopeRN4::~HardwareOscilloscopeRN4() = default;

void HardwareOscilloscopeRN4::readCalibration(const EepromIFF& eeprom) {
    calibration_ = readCalibrationRN4(eeprom.root());
    // Without an identity record this passes a length of 0.
    setIdentity(calibration_.identity.data(), calibration_.identity.size());
}

void HardwareOscilloscopeRN4::fillInfo() {
    OscilloscopeInfo& info = oscilloscopeInfo();
    info.measureModes = 3;
    info.resolutions = {kResolutionBits};
    info.resolutionEnhanced = {false};
    info.clockSources = 2;
    info.clockSourceFrequencies.clear();
    info.clockOutputs = 1;
    info.clockOutputFrequencies.clear();
    info.segmentCountMax = 1;
    info.triggerHoldOffCountMax = kHoldOffCountMax;
    // Without an oscilloscope container in the EEPROM both maxima are 0, as the calibration's
    // defaults have it.
    info.sampleFrequencyMax[kMeasureModeBlock] = {calibration_.maxSampleFrequency};
    info.sampleFrequencyMax[kMeasureModeStream] = {calibration_.maxStreamSampleFrequency};
    // The same lower limit, about 0.093 Hz, goes to each list.
    for (auto& list : info.sampleFrequencyMin)
        list = {kSampleFrequencyMin};
    info.recordLengthMax[kMeasureModeBlock] = kBlockRecordLengthMax;
    // At two bytes a sample this divides the driver's value by 4: 1048576 would give 262144
    // samples.
    info.recordLengthMax[kMeasureModeStream] = usbIo().driverInfoValue() / (2 * kSampleBytes);
    info.triggerInputs.clear();

    OscilloscopeChannelInfo& channel = *info.channels.at(0);
    channel.connectorType = 2;
    channel.couplings = 3;
    channel.isDifferential = true;
    channel.impedance = 2.1e6;
    channel.bandwidths = {50e6};
    channel.ranges = {};
    // Both entries point to the same member list, so the channel's information must not be used
    // after this object is gone.
    channel.ranges[0] = &voltageRanges_;
    channel.ranges[1] = &voltageRanges_;
    channel.triggerKinds = 0xF;
    channel.triggerConditions = {};
}

// Switches the range through the port expander first, then writes both trims in a single
// transaction. The trims belong to the range, so the two steps have to be given values for the
// same range index.
void HardwareOscilloscopeRN4::setFrontEnd(std::uint8_t rangeCode, std::uint16_t offset, std::uint16_t gain) {
    FX2& fx2 = controller();
    fx2.i2cWriteRegister8(kExpanderAddressRN4, kRangeRegisterRN4, rangeCode);
    const auto packet = frontEndPacketRN4(offset, gain);
    std::uint8_t reply[kFrontEndReplySizeRN4] = {};
    fx2.transact(packet.data(), static_cast<std::uint32_t>(packet.size()), reply, sizeof reply);
}

auto HardwareOscilloscopeRN4::streamScaleOf(const OscilloscopeSettings& s) -> StreamScale {
    // The scaling works on copies, so the caller's settings stay as they were. Block mode keeps
    // the requested frequency and length along with the default factor.
    StreamScale scale{s.sampleFrequency, s.recordLength};
    if (s.measureMode == kMeasureModeStream)
        scale.factor = scaleToMinimumBlockSize(scale.sampleFrequency, scale.recordLength, kResolutionBits,
                                               {s.channelSettings.at(0)->enabled});
    return scale;
}

bool HardwareOscilloscopeRN4::start(const OscilloscopeSettings* settings, bool /*prepareOnly*/) {
    std::lock_guard lock(startMutex_);
    const OscilloscopeSettings& s = *settings;
    const StreamScale scale = streamScaleOf(s);
    // Refused before any state or hardware is touched, so the previous set-up stays in place.
    if (scale.factor == 0)
        return false;
    const OscilloscopeChannelSettings& channel = *s.channelSettings.at(0);
    UsbChannelState& state = channelStates().at(0);
    state.enabled = channel.enabled;
    // A disabled channel keeps the coupling, range index and front end of the last start that
    // enabled it.
    if (channel.enabled) {
        // Has to come before the table look-ups below: it throws for a range index past the twelve
        // ranges, which would otherwise read beyond the calibration arrays.
        const std::uint8_t code = rangeCodeRN4(channel.rangeIndex, channel.coupling);
        setFrontEnd(code, calibration_.offsetValues[channel.rangeIndex],
                    calibration_.gainValues[channel.rangeIndex]);
        state.coupling = channel.coupling;
        rangeIndexes.at(0) = channel.rangeIndex;
    }

    const std::uint64_t length = scale.recordLength;
    const std::int32_t preSamples = preSamplesOf(s);
    // With the marker, 1000 samples at ratio 0.25 give a hold-off of 250. A negative pre-sample
    // count is sign-extended, so -1 becomes the largest 64-bit value.
    const std::uint64_t holdOff = s.triggerHoldOffCount == kHoldOffFromPreSamples
                                      ? static_cast<std::uint64_t>(std::int64_t{preSamples})
                                      : s.triggerHoldOffCount;
    const bool stream = s.measureMode == kMeasureModeStream;
    // A NaN time-out is not 0.
    const bool ignoreLimit = !stream && !(s.triggerTimeOut == 0.0);
    const double frequency = scale.sampleFrequency;
    recordLength = length;
    preSampleCount = static_cast<std::uint64_t>(std::int64_t{preSamples});
    holdOffCount = holdOff;
    ignoreHoldOff = ignoreLimit;
    setDecimationFactor(scale.factor);

    SetUpRN4 setUp;
    setUp.stream = stream;
    setUp.ignoreHoldOff = ignoreLimit;
    // -1 means no time limit. The code below then stays 0, and the -1 is never converted to
    // samples as if it were a duration.
    setUp.timeOutLimited = s.triggerTimeOut != -1.0;
    // Uses the scaled frequency, as the time-out code does, so both match the clock the
    // measurement runs on and not the one asked for.
    setUp.divider = sampleDividerRN4(frequency);
    setUp.startLatency = startLatency;
    setUp.holdOffCount = holdOff;
    setUp.recordLength = length;
    setUp.preSampleCount = preSamples;
    setUp.timeOutCode = setUp.timeOutLimited ? quantizeTimeOutSamples(s.triggerTimeOut, frequency) : 0;
    setUp.usbVersion = usbIo().usbVersion();

    // Cleared under the lock that notifyTriggered() takes, so that flags of the previous
    // measurement do not pass for those of this one.
    channelTriggered_ = false;
    timeOutTriggered_ = false;
    forceTriggered_ = false;
    setUp.trigger = channel.triggerEnabled ? triggerLevelsRN4(channel) : kTriggerOffRN4;

    // The stream's host side is prepared before the set-up packet goes out, so that it is in place
    // when the instrument gets its settings.
    if (stream)
        startStreaming(frequency, length, kStreamTime, kStreamBlocks);
    const auto packet = setUpPacketRN4(setUp);
    // The result is that of the send alone; by then the front end and the recorded values have
    // already changed.
    return sendMeasurementSetup(packet.data(), static_cast<std::uint32_t>(packet.size()));
}

void HardwareOscilloscopeRN4::notifyTriggered() {
    {
        // The inner block releases the lock before the base class is notified, so startMutex_ is
        // not held during that call.
        std::lock_guard lock(startMutex_);
        std::uint8_t flags = 0;
        // Flags 0x41 mean that the channel and the time-out both triggered. When the read fails,
        // the three members keep their values.
        if (controller().readFpga8(kTriggerFlagsRegister, &flags)) {
            channelTriggered_ = (flags & 0x01) != 0;
            forceTriggered_ = (flags & 0x20) != 0;
            timeOutTriggered_ = (flags & 0x40) != 0;
        }
    }
    AbstractHardwareOscilloscopeFX2::notifyTriggered();
}

void HardwareOscilloscopeRN4::notifyDataReady() {
    if (measureMode() == kMeasureModeBlock) {
        std::uint8_t bytes[kTriggerPositionBytes] = {};
        // Three little-endian bytes, so 10 27 00 is position 10000; a failed read counts as
        // position 0. The largest value, 16777215, is well above the longest block record.
        const std::uint64_t position = controller().readFpga(kTriggerPositionRegister, bytes, sizeof bytes)
                                           ? ByteOrder::readLittle(bytes, kTriggerPositionBytes)
                                           : 0;
        // Done before the base class is notified, so that the valid pre-sample count is already up
        // to date at that point.
        updateValidPreSampleCount(position);
    }
    AbstractHardwareOscilloscopeFX2::notifyDataReady();
}

}  // namespace Marlix
