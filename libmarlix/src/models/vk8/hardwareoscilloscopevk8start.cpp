// The VK8's measurement start: clock and converter for the sample frequency, the front ends, the
// lengths, the set-up block and the start command.
#include <exception>
#include <stdexcept>

#include "base/samplescaling.h"
#include "hardware/oscilloscopeinfo.h"
#include "hardware/triggersettings.h"
#include "models/vk8/busybeebus.h"
#include "models/vk8/clockbandvk8.h"
#include "models/vk8/combidetectvk8.h"
#include "models/vk8/hardwareoscilloscopevk8.h"

namespace Marlix {
namespace {

// Takes a settings object to a running measurement, or only to a prepared one. startMeasurement
// works out the stream scaling, clears the previous run's state, sets clock and converter, then
// the channels, and last writes the set-up block and sends the start command. The order matters:
// the converter mode decides the channel trims, and setUpChannels fills channelStarts_, from which
// triggerRequest takes its values. Exceptions from these steps end in start as a false return.
// Counts and raw codes are written under acquisitionMutex_.
constexpr std::uint8_t kConnectionTestDriveRegister = 31;
constexpr std::uint8_t kNoFullScaleTrim = 32;
constexpr std::uint32_t kNoMode = 6;
constexpr double kStreamTime = 10.0;  // seconds the stream ring holds
constexpr std::uint16_t kStreamBlocks = 32;
constexpr std::uint32_t kTransferBytesMax = 0xC000;

// Null stands both for a list too short for this channel and for an empty entry; isEnabled takes
// either as switched off.
const OscilloscopeChannelSettings* channelOf(const OscilloscopeSettings& settings, std::size_t channel) {
    return channel < settings.channelSettings.size() ? settings.channelSettings[channel] : nullptr;
}

bool isEnabled(const OscilloscopeSettings& settings, std::size_t channel) {
    const auto* c = channelOf(settings, channel);
    return c != nullptr && c->enabled;
}

// A connection test runs at its own rate, never with 8 or 16 bits.
struct MeasuredWithVK8 {
    std::uint8_t resolution = 0;
    std::uint32_t resolutionIndex = 0;
    double sampleFrequency = 0.0;
};

MeasuredWithVK8 measuredWith(const OscilloscopeSettings& settings) {
    MeasuredWithVK8 out{settings.resolution, settings.resolutionIndex, settings.sampleFrequency};
    if (settings.connectionTest) {
        out.sampleFrequency = kConnectionTestFrequencyVK8;
        // Other resolutions pass unchanged. Index 2 goes with 14 bits, which later gives 16-bit
        // raw samples and a shift of 16 - 14 = 2.
        if (out.resolution == 8 || out.resolution == 16) {
            out.resolution = 14;
            out.resolutionIndex = 2;
        }
    }
    return out;
}

}  // namespace

auto HardwareOscilloscopeVK8::streamScaleOf(const OscilloscopeSettings& settings) -> StreamScale {
    const MeasuredWithVK8 with = measuredWith(settings);
    StreamScale scale{with.sampleFrequency, countsVK8(settings, with.sampleFrequency).recordLength};
    // A block measurement is not scaled and its factor keeps the initial value. For a stream, the
    // frequency and length held here later replace the plain ones in startMeasurement.
    if (settings.measureMode != kMeasureModeBlock) {
        std::vector<bool> channels(kChannelsVK8);
        for (std::uint32_t c = 0; c < kChannelsVK8; ++c)
            channels[c] = isEnabled(settings, c);
        scale.factor =
            scaleToMinimumBlockSize(scale.sampleFrequency, scale.recordLength, with.resolution, channels);
    }
    return scale;
}

bool HardwareOscilloscopeVK8::start(const OscilloscopeSettings* settings, bool prepareOnly) {
    try {
        return settings != nullptr && startMeasurement(*settings, prepareOnly);
    } catch (const std::exception&) {
        return false;
    }
}

void HardwareOscilloscopeVK8::clearMeasurementState(const OscilloscopeSettings& settings) {
    // The gate closes before the fields are reset and opens again with the start command at the
    // end of startMeasurement.
    statusGate_.close();
    activeChannelCount_ = 0;
    triggerAddress_ = 0;
    triggerStamp_ = 0;
    triggered_ = false;
    triggeredEventSeen_ = false;
    {
        std::lock_guard lock(acquisitionMutex_);
        triggerChannelBits_ = 0;
        triggerFlags_ = {};
        inputLatencies_ = {};
        validPreSamples_ = 0;
    }
    if (settings.connectionTest)
        connectionTestPending_ = true;
}

bool HardwareOscilloscopeVK8::startMeasurement(const OscilloscopeSettings& settings, bool prepareOnly) {
    const StreamScale scale = streamScaleOf(settings);
    // Checked before the old state is cleared and the hardware is set, so a stream that cannot be
    // scaled changes neither.
    if (scale.factor == 0)
        return false;
    clearMeasurementState(settings);
    const bool test = settings.connectionTest;

    ActiveChannels active;
    for (std::uint32_t c = 0; c < kChannelsVK8; ++c)
        if (isEnabled(settings, c)) {
            // Indices come out in ascending order and bit c of the mask matches index c: channels
            // 0 and 2 give {0, 2} and mask 5.
            active.indices.push_back(c);
            active.mask |= 1U << c;
        }
    // The cast gives null when there is no detector or one of another type, and the line is then
    // left alone. It is set only for position 0 of a combination, and not during a connection
    // test.
    if (auto* lines = dynamic_cast<CombiDetectVK8*>(getCombiDetect()))
        lines->setMasterLine(getCombiMode() && getCombiPosition() == 0 && !test);

    const MeasuredWithVK8 with = measuredWith(settings);
    const std::uint8_t resolution = with.resolution;
    const std::uint32_t resolutionIndex = with.resolutionIndex;
    double frequency = with.sampleFrequency;

    bool reconfigured = false;
    const std::uint32_t mode = setUpClockAndConverter(settings, resolution, frequency, active, reconfigured);

    resolutionIndex_ = resolutionIndex;
    // Index 0 keeps samples as bytes without a shift. The others use 16-bit words, shifted by the
    // bits the resolution leaves over: 2 at 14 bits, 4 at 12.
    setRawType(resolutionIndex == 0 ? Common::kRawTypeUInt8 : Common::kRawTypeUInt16);
    setShift(static_cast<std::uint8_t>(resolutionIndex == 0 ? 0 : 16 - resolution));
    const std::optional<std::uint8_t> trim = setUpChannels(settings, mode, resolution, active);
    // With no channel enabled there is no trim, and kNoFullScaleTrim is written instead.
    setAdcFullScale(trim.value_or(kNoFullScaleTrim), reconfigured);

    // Lengths.
    const bool block = settings.measureMode == kMeasureModeBlock;
    const bool armed = !test && block && settings.triggerTimeOut != 0;
    triggerArmed_ = armed;
    // A preparation ends here with clock, converter and front ends set, but with counts_ and the
    // set-up block untouched and no start command sent.
    if (prepareOnly)
        return true;
    setMeasureMode(settings.measureMode);
    CountsVK8 counts = countsVK8(settings, frequency);

    std::uint32_t transferSamples = 0;
    if (!block) {
        // From here on a stream uses the scaled frequency and length. Clock and converter were set
        // above with the unscaled frequency, so this must not move ahead of them.
        frequency = scale.sampleFrequency;
        counts.recordLength = scale.recordLength;
        setDecimationFactor(scale.factor);
    }
    {
        std::lock_guard lock(acquisitionMutex_);
        counts_ = counts;
    }

    const PhaseRoutingVK8 routing = phaseRoutingVK8({mode, frequency, active.indices, !block});
    totalDecimation_ = routing.totalDecimation;
    smallestPhaseCount_ = routing.smallestPhaseCount;

    // Inputs without settings are stored as kind 0, so that no kind from an earlier start remains.
    for (std::size_t i = 0; i < triggerInputKinds_.size(); ++i) {
        const auto* input = i < settings.triggerInputSettings.size() ? settings.triggerInputSettings[i] : nullptr;
        triggerInputKinds_[i] = input != nullptr ? input->kind : 0;
    }
    measureFlags_ = measureFlagsVK8(settings, armed, frequency, counts.recordLength);
    if (!block)
        transferSamples = streamTransferSamples(frequency, counts.recordLength, resolution);

    SetUpBlockRequestVK8 request;
    request.stream = !block;
    request.transferSamples = transferSamples;
    request.resolutionCode = resolutionCodeVK8(mode, resolution);
    request.measureFlags = measureFlags_;
    request.triggerOutputs = triggerOutputByteVK8(settings.triggerOutputSettings);
    request.triggerInputs = triggerInputByteVK8(settings.triggerInputSettings);
    request.combiSync = getCombiSync();
    request.routing = routing;
    request.counts = counts;
    request.trigger = triggerRequest(settings, active.indices, resolution);
    // triggerRequest gets neither the final frequency nor the arming, so these fields are filled
    // in before the block is built.
    request.trigger.sampleFrequency = frequency;
    request.trigger.granularity = granularityVK8(active.indices.size());
    request.trigger.armed = armed;
    writeSetUpBlock(setUpBlockVK8(request));

    const bool combined = getCombiMode();
    const auto command = startCommandVK8(!block, combined, combined && getCombiPosition() == 0);
    // A start command the instrument never got starts nothing.
    const bool started = statusGate_.openWith(
        [&] { return controller().bulkWrite(command.data(), static_cast<std::uint32_t>(command.size())); });
    // The driver's ring would refuse every later start while nothing fills it.
    if (!started && !block)
        stopStreaming();
    return started;
}

std::uint32_t HardwareOscilloscopeVK8::setUpClockAndConverter(const OscilloscopeSettings& settings,
                                                              std::uint8_t resolution, double sampleFrequency,
                                                              const ActiveChannels& active, bool& reconfigured) {
    // kNoMode has two uses: it is the value left over when clockBandVK8 sets no mode, and, as a
    // cached mode that equals no real one, it makes configureAdc run again after a clock change.
    std::uint32_t mode = kNoMode;
    std::uint32_t clockType = 0;
    clockBandVK8(*verifyData_, mode, clockType, resolution, sampleFrequency, true);
    if (programClockChip(clockType, settings.clockSource, settings.clockSourceFrequencyIndex, settings.clockOutput))
        adcMode_ = kNoMode;
    if (mode >= kNoMode)
        throw std::runtime_error("Should not happen!");
    reconfigured = configureAdc(mode, active.mask);
    mode_ = mode;
    readTemperature();

    setAdcFineGain(fineGainBytesVK8(calibration_, mode, active.indices));
    const bool fourRanges = mode == 1 || mode == 4;
    const bool eightRanges = mode == 0 || mode == 3;
    // Modes 0 and 3 give 16 and 8, modes 1 and 4 give 8 and 4, and the remaining modes give 0 for
    // both. hardwareIo passes the two values on.
    rangeCount_ = eightRanges ? 16 : fourRanges ? 8 : 0;
    gainCode_ = eightRanges ? 8 : fourRanges ? 4 : 0;
    return mode;
}

std::optional<std::uint8_t> HardwareOscilloscopeVK8::setUpChannels(const OscilloscopeSettings& settings,
                                                                   std::uint32_t mode, std::uint8_t resolution,
                                                                   const ActiveChannels& active) {
    const bool test = settings.connectionTest;
    const bool sync = getCombiSync();
    // The code in the middle of the range, 1 << 13 = 8192 at 14 bits. The raw limits lie evenly
    // around it: a full scale count of 6000 gives 2192, 8192 and 14192.
    const std::int64_t zero = std::int64_t{1} << (resolution - 1);
    std::optional<std::uint8_t> trim;
    activeChannelCount_ = static_cast<std::uint16_t>(active.indices.size());
    activeChannelMask_ = active.mask;
    auto& states = channelStates();
    for (std::uint16_t c = 0; c < kChannelsVK8; ++c) {
        const OscilloscopeChannelSettings* s = channelOf(settings, c);
        states.at(c).enabled = s != nullptr && s->enabled;
        if (!states[c].enabled) {
            // A disabled channel still has its front end set, with the synchronisation offset
            // while a chain synchronises. Its entry in channelStarts_ stays as it was.
            setChannelFrontEnd(c, sync ? combiSyncOffsetVK8(c) : kDisabledFrontEndOffsetVK8, kDisabledFrontEndWordVK8);
            continue;
        }
        const bool resistance = s->coupling == kCouplingResistance;
        // A connection test uses volts range 8 whatever the settings say. For resistance the range
        // index selects an ohm range, which the mapping turns into a volts range and a sub-range.
        OhmRangeMappingVK8 mapping{test ? 8U : s->rangeIndex, 0};
        if (resistance && !test)
            mapping = ohmRangeMappingVK8(s->rangeIndex);
        const std::uint32_t word = frontEndWordVK8(
            {mapping.voltsRange, s->bandwidthIndex, s->coupling, mapping.subRange, s->safeGroundEnabled, test});
        ChannelStart& kept = channelStarts_[c];
        kept = {test ? 8U : s->rangeIndex, 0, s->safeGroundEnabled, ohmOffsets_[c]};
        if (resistance && !test) {
            // The network is worked out with the offset code in force so far. setOhmOffset then
            // returns the new code, which is kept for the conversion to ohms and for the trigger.
            const OhmNetworkVK8 network = OhmNetworkVK8::of(calibration_.ohmRecords[c], mapping.subRange, ohmOffsets_[c]);
            kept.ohmOffsetCode = setOhmOffset(
                c, ohmOffsetVoltsVK8(network, ohmRangesVK8().at(s->rangeIndex), voltRangesVK8().at(mapping.voltsRange),
                                     s->safeGroundEnabled));
        }
        const ChannelTrimVK8 t =
            channelTrimVK8(calibration_, {mode, c, s->bandwidthIndex, mapping.voltsRange, resolution, active.indices});
        kept.fullScaleCount = t.fullScaleCount;
        // The converter takes a single full scale value, so the trim of the last enabled channel
        // is the one returned.
        trim = t.fullScale;
        {
            // ohmConversion reads these codes under the same mutex, so it gets zero and maximum
            // from the same start.
            std::lock_guard lock(acquisitionMutex_);
            rawCodes_[c] = {zero - t.fullScaleCount, zero, zero + t.fullScaleCount};
        }
        // In a connection test and in a chain's synchronisation the front end does not measure the
        // resistance: the samples are volts, and stay raw codes.
        states[c].coupling = resistance && (test || sync) ? 0 : s->coupling;
        setChannelFrontEnd(c, sync ? combiSyncOffsetVK8(c) : t.offset, sync ? kCombiSyncFrontEndWordVK8 : word);
        if (test)
            controller().i2cWriteRegister8(static_cast<std::uint16_t>(kChannelUnitAddressVK8 + c),
                                           kConnectionTestDriveRegister, s->safeGroundEnabled ? 1 : 3);
    }
    return trim;
}

TriggerSetUpRequestVK8 HardwareOscilloscopeVK8::triggerRequest(const OscilloscopeSettings& settings,
                                                               std::span<const std::uint32_t> active,
                                                               std::uint8_t resolution) const {
    TriggerSetUpRequestVK8 request;
    request.active = active;
    request.zeroCode = std::int64_t{1} << (resolution - 1);
    request.timeOut = settings.triggerTimeOut;
    request.connectionTest = settings.connectionTest;
    for (const std::uint32_t c : active) {
        // The indices in active come from isEnabled, so the settings of these channels are not
        // null here.
        const OscilloscopeChannelSettings* s = channelOf(settings, c);
        const ChannelStart& kept = channelStarts_[c];
        TriggerChannelVK8& channel = request.channels[c];
        channel.settings = s;
        channel.fullScaleCount = kept.fullScaleCount;
        if (s->coupling == kCouplingResistance && !settings.connectionTest) {
            const OhmRangeMappingVK8 mapping = ohmRangeMappingVK8(s->rangeIndex);
            // The network uses the offset code that setUpChannels kept for this start, which is
            // why that method has to run before the trigger request is made.
            channel.ohm = OhmTriggerVK8{
                OhmNetworkVK8::of(calibration_.ohmRecords[c], mapping.subRange, kept.ohmOffsetCode),
                ohmRangesVK8().at(s->rangeIndex), voltRangesVK8().at(mapping.voltsRange), kept.safeGround};
        }
    }
    return request;
}

std::uint32_t HardwareOscilloscopeVK8::streamTransferSamples(double sampleFrequency, std::uint64_t recordLength,
                                                             std::uint8_t resolution) {
    const std::uint32_t blockBytes = startStreaming(sampleFrequency, recordLength, kStreamTime, kStreamBlocks);
    const std::uint32_t packet = std::max<std::uint32_t>(usbIo().maxPacketSize(), 1);
    // Half a block, rounded up to whole USB packets, since the sum adds packet - 1 before
    // dividing. With 30000 block bytes and packets of 512, 15000 becomes 30 * 512 = 15360 bytes,
    // which gives 7680 samples, or 3840 at 8 bits. The result is capped at kTransferBytesMax, and
    // a packet size of 0 was raised to 1 to keep the division valid.
    const std::uint32_t half = (blockBytes / 2 + packet - 1) / packet * packet;
    return std::min(half, kTransferBytesMax) / (resolution == 8 ? 4 : 2);
}

void HardwareOscilloscopeVK8::writeSetUpBlock(const SetUpBlockVK8& block) {
    // An identical block is not sent again, so code that changes these FPGA registers by another
    // route must also see to lastBlock_.
    if (lastBlock_ == block)
        return;
    // Kept only once the FPGA has it, so that a failed write is repeated by the next start.
    if (controller().writeFpga(kSetUpBlockRegisterVK8, block.data(), static_cast<std::uint32_t>(block.size())))
        lastBlock_ = block;
}

}  // namespace Marlix
