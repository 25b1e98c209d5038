/*
 * Implements the test oscilloscopes, which turn a settings block into stored layer state, one
 * set-up packet and, for a stream with channels, a running transfer. The constructors publish the
 * capabilities first. On the FX2 start scales the stream, stores channels and raw type, and sends
 * the packet last, because the instrument may deliver as soon as it has it. In block mode
 * notifyDataReady then fetches the trigger position before the base class handles the event. The
 * stream-only variant reuses this whole path with other capabilities and another raw type, while
 * the FX3 one sends no packet.
 */
#include "testinstrument/testoscilloscope.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/samplescaling.h"
#include "emulator/genericlayout.h"
#include "hardware/oscilloscopesettings.h"
#include "models/vk7/combidetectvk7.h"

namespace Marlix::Testing {

namespace {

constexpr std::uint32_t kCouplingDc = 0;
constexpr double kStreamTime = 10.0;
constexpr std::uint16_t kStreamBlocksMax = 32;

// Sets both mode bits; the stream-only constructors narrow the mask afterwards, so this has to run
// before they do. The two entries in each frequency list go with the two resolutions.
void fillCapabilities(OscilloscopeInfo& info) {
    info.measureModes = 0b11;
    info.resolutions = {8, 16};
    info.resolutionEnhanced = {false, false};
    for (std::uint32_t mode = 0; mode < kMeasureModeCount; ++mode) {
        info.recordLengthMax[mode] = kTestScopeRecordLengthMax;
        info.sampleFrequencyMax[mode] = {kTestScopeFrequencyMax, kTestScopeFrequencyMax};
        info.sampleFrequencyMin[mode] = {1.0, 1.0};
    }
    info.segmentCountMax = 1;
    info.triggerHoldOffCountMax = kTestScopeRecordLengthMax;
    for (const auto& channel : info.channels) {
        channel->hasConnectionTest = true;
        channel->couplings = 1u << kCouplingDc;
        channel->impedance = 1e6;
        // Only the address is stored, so the vector must outlive the channel; the namespace-scope
        // constant does.
        channel->ranges[kCouplingDc] = &kTestScopeRanges;
    }
}

// The channel states and the bit vector of enabled channels from the settings block.
std::vector<bool> readChannels(const OscilloscopeSettings& settings, std::vector<UsbChannelState>& states) {
    // One entry for each state. If the settings block has fewer channels, the rest stay false here
    // and their stored states are not touched.
    std::vector<bool> enabled(states.size(), false);
    for (std::size_t i = 0; i < states.size() && i < settings.channelSettings.size(); ++i) {
        const OscilloscopeChannelSettings& channel = *settings.channelSettings[i];
        states[i].enabled = channel.enabled;
        states[i].coupling = channel.coupling;
        enabled[i] = channel.enabled;
    }
    return enabled;
}

}  // namespace

TestOscilloscopeFX2::TestOscilloscopeFX2(const ObjectRef<FX2>& controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareOscilloscopeFX2(controller, kTestScopeChannels) {
    fillCapabilities(oscilloscopeInfo());
    // The VK7's combination lines, whatever family it stands in for.
    setCombiDetect(CombiDetectVK7::tryCreate(ObjectRef<AbstractFX>(controller)));
    switch (readRegister(Emulator::Generic::kFamilyRegister, 1)) {
        case Emulator::Generic::kFamilyVK7:
            family_ = ChainFamily::vk7;
            break;
        case Emulator::Generic::kFamilyVK8:
            family_ = ChainFamily::vk8;
            break;
        // An unknown value keeps the initial ChainFamily::neither.
        default:
            break;
    }
}

// More than four bytes are refused without a read. A result of 0 can mean a failed read or a
// register that holds 0.
std::uint32_t TestOscilloscopeFX2::readRegister(std::uint16_t address, std::size_t bytes) {
    std::uint8_t value[4] = {};
    if (bytes > sizeof value || !AbstractHardwareFX2::controller().readFpga(address, value, static_cast<std::uint32_t>(bytes)))
        return 0;
    std::uint32_t result = 0;
    // Builds the value from the highest byte down: bytes 34 12 give 0x12 first and then 0x1234.
    // Testing before the decrement lets the unsigned index end at 0.
    for (std::size_t i = bytes; i-- > 0;)
        result = result << 8 | value[i];
    return result;
}

std::uint16_t TestOscilloscopeFX2::getTriggerStamp() {
    return static_cast<std::uint16_t>(readRegister(Emulator::Generic::kTriggerStampRegister, 2));
}

std::uint32_t TestOscilloscopeFX2::getSampleGranularity() {
    return readRegister(Emulator::Generic::kGranularityRegister, 4);
}

void TestOscilloscopeFX2::setSampleFrequencyMax(double frequency) {
    // Replaces the values but keeps the number of entries, one for each resolution.
    for (auto& maxima : oscilloscopeInfo().sampleFrequencyMax)
        maxima.assign(maxima.size(), frequency);
}

// A stream of no channel has no blocks: the instrument only runs its clock, as a combination member
// without a channel of the measurement does.
auto TestOscilloscopeFX2::streamScaleOf(const OscilloscopeSettings& settings) -> StreamScale {
    StreamScale scale{settings.sampleFrequency, settings.recordLength};
    std::vector<bool> enabled;
    // Takes the flags straight from the settings, so that asking for a scale leaves the channel
    // states alone; start stores them through readChannels.
    for (std::size_t i = 0; i < channelStates().size() && i < settings.channelSettings.size(); ++i)
        enabled.push_back(settings.channelSettings[i]->enabled);
    if (settings.measureMode == kMeasureModeStream &&
        std::find(enabled.begin(), enabled.end(), true) != enabled.end())
        scale.factor =
            scaleToMinimumBlockSize(scale.sampleFrequency, scale.recordLength, settings.resolution, enabled);
    return scale;
}

bool TestOscilloscopeFX2::start(const OscilloscopeSettings* settings, bool prepareOnly) {
    namespace Generic = Emulator::Generic;
    const StreamScale scale = streamScaleOf(*settings);
    // A factor of 0 means that no usable scale was found, and start gives up before it stores
    // anything.
    if (scale.factor == 0)
        return false;
    const bool stream = settings->measureMode == kMeasureModeStream;
    // Rounds to the nearest sample, halves upwards: 1001 samples at a ratio of 0.5 give 500.5 and
    // so 501.
    const auto preSamples = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(settings->recordLength) * settings->preSampleRatio));
    recordLength = settings->recordLength;
    preSampleCount = preSamples;
    // The highest 64-bit value stands for a hold-off as long as the pre-samples. With 250
    // pre-samples it gives 250, while an explicit 0 stays 0.
    holdOffCount = settings->triggerHoldOffCount == std::numeric_limits<std::uint64_t>::max()
                       ? preSamples
                       : settings->triggerHoldOffCount;
    const std::vector<bool> enabled = readChannels(*settings, channelStates());
    for (std::size_t i = 0; i < rangeIndexes.size() && i < settings->channelSettings.size(); ++i)
        rangeIndexes[i] = settings->channelSettings[i]->rangeIndex;
    // The member is set by the constructors, so this one start serves both the unsigned and the
    // signed variant.
    setRawType(sampleRawType_);
    std::uint8_t firstValid[4] = {};
    if (!AbstractHardwareFX2::controller().readFpga(Generic::kFirstValidRegister, firstValid,
                                                    sizeof firstValid))
        return false;
    // Little-endian: bytes 10 27 00 00 give 0x2710, which is 10000. The last byte is widened to
    // unsigned first, since a shift by 24 could reach the sign bit of an int.
    startLatency = static_cast<std::uint32_t>(firstValid[0] | firstValid[1] << 8 | firstValid[2] << 16 |
                                              std::uint32_t{firstValid[3]} << 24);

    // From here on the scaled frequency and length count, not those of the settings, so that
    // packet and stream agree.
    const double frequency = scale.sampleFrequency;
    const std::uint64_t length = scale.recordLength;
    setDecimationFactor(scale.factor);
    const bool anyChannel = std::find(enabled.begin(), enabled.end(), true) != enabled.end();
    std::uint8_t channels = 0;
    // Bit i stands for channel i: channels 0 and 2 give 0b101. The byte has room for the four
    // channels.
    for (std::size_t i = 0; i < enabled.size(); ++i)
        channels |= static_cast<std::uint8_t>(enabled[i] ? 1u << i : 0u);
    const std::vector<std::uint8_t> packet = Generic::setUpPacket(
        stream, channels, length, stream ? 0 : preSamples, frequency, settings->triggerTimeOut, getCombiPosition());
    // Everything above is computed and stored, but no stream runs and no packet has gone out.
    if (prepareOnly)
        return true;
    // The ring is there before the instrument's first block.
    if (stream && anyChannel && startStreaming(frequency, length, kStreamTime, kStreamBlocksMax) == 0)
        return false;
    if (sendMeasurementSetup(packet.data(), static_cast<std::uint32_t>(packet.size())))
        return true;
    // The stream was started before the packet, so a failed set-up has to take it down again.
    // Without an enabled channel none was started.
    if (stream && anyChannel)
        stopStreaming();
    return false;
}

void TestOscilloscopeFX2::notifyDataReady() {
    // Only a block has a trigger position to fetch. If the read fails, the count stays as it was
    // and the event is still passed on.
    if (measureMode() == kMeasureModeBlock) {
        std::uint8_t position[8] = {};
        if (AbstractHardwareFX2::controller().readFpga(Emulator::Generic::kTriggerPositionRegister, position,
                                                       sizeof position)) {
            std::uint64_t value = 0;
            for (int i = 7; i >= 0; --i)
                value = value << 8 | position[i];
            updateValidPreSampleCount(value);
        }
    }
    // Comes last, so that whatever the base class does with the event already finds the updated
    // count.
    AbstractHardwareOscilloscopeFX2::notifyDataReady();
}

void TestOscilloscopeFX2::setCombiMode(bool combiMode) {
    AbstractHardwareOscilloscopeFX2::setCombiMode(combiMode);
    // An instrument already gone keeps nothing to program.
    const std::uint8_t mode = combiMode ? 1 : 0;
    AbstractHardwareFX2::controller().writeFpga(Emulator::Generic::kCombinationModeRegister, &mode, sizeof mode);
}

void TestOscilloscopeFX2::setCombiSync(bool combiSync) {
    AbstractHardwareOscilloscopeFX2::setCombiSync(combiSync);
    const std::uint8_t signal = combiSync ? 1 : 0;
    AbstractHardwareFX2::controller().writeFpga(Emulator::Generic::kCombiSyncRegister, &signal, sizeof signal);
}

bool TestOscilloscopeFX2::isCombiTriggered() {
    std::uint8_t flag = 0;
    // Only bit 0 counts: 3 means triggered, 2 does not. A failed read counts as not triggered.
    return AbstractHardwareFX2::controller().readFpga(Emulator::Generic::kCombiTriggeredRegister, &flag,
                                                      sizeof flag) &&
           (flag & 1) != 0;
}

// AbstractHardwareUSB is a virtual base, so the most derived class has to initialise it; the
// initialiser in TestOscilloscopeFX2 is ignored for this object.
TestStreamOscilloscopeFX2::TestStreamOscilloscopeFX2(const ObjectRef<FX2>& controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())), TestOscilloscopeFX2(controller) {
    oscilloscopeInfo().measureModes = 1u << kMeasureModeStream;
    // The kinds a software trigger finds in the stream: both edges and both windows, the windows
    // also for a time.
    for (const auto& channel : oscilloscopeInfo().channels) {
        channel->triggerKinds = 0xF;
        channel->triggerConditions[2] = 0b101;
        channel->triggerConditions[3] = 0b101;
    }
    // The base constructor has already run with the unsigned default; start reads the member each
    // time, so the signed type holds from the first start.
    sampleRawType_ = Common::kRawTypeInt16;
}

TestOscilloscopeFX3::TestOscilloscopeFX3(const ObjectRef<FX3>& controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareOscilloscopeFX3(controller, kTestScopeChannels) {
    fillCapabilities(oscilloscopeInfo());
    oscilloscopeInfo().measureModes = 1u << kMeasureModeStream;
}

auto TestOscilloscopeFX3::streamScaleOf(const OscilloscopeSettings& settings) -> StreamScale {
    return {settings.sampleFrequency, settings.recordLength};
}

bool TestOscilloscopeFX3::start(const OscilloscopeSettings* settings, bool prepareOnly) {
    // Refuses other modes before any state changes.
    if (settings->measureMode != kMeasureModeStream)
        return false;
    readChannels(*settings, channelStates());
    setRawType(Common::kRawTypeUInt16);
    setMeasureMode(kMeasureModeStream);
    // With prepareOnly the right-hand side is not evaluated, so no stream starts. Otherwise a
    // result of 0 from startStreaming means failure.
    return prepareOnly || startStreaming(settings->sampleFrequency, settings->recordLength, kStreamTime,
                                         kStreamBlocksMax) != 0;
}

}  // namespace Marlix::Testing
