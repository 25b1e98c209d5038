/*
 * Starts and stops measurements and carries a connection test through the enabled channels, one
 * pass per channel. A caller's start and a test's own restart both run through startMeasurement,
 * which joins or begins the sequence, scales the stream, loads the FPGA image, sets the front ends
 * and sends one set-up packet. When a pass's data is ready, judgeReport decides whether it counts;
 * continueConnectionTest then evaluates it and starts the next pass or ends the test. Callers and
 * the event thread agree through sequence_, whose id changes whenever a test begins or ends. Where
 * both locks are needed, startMutex_ is taken before sequenceMutex_.
 */
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "models/triggertiming.h"
#include "models/vk2/frontendvk2.h"
#include "models/vk2/hardwareoscilloscopevk2.h"
#include "models/vk2/samplefrequencyvk2.h"
#include "models/vk2/setuppacketvk2.h"
#include "usb/embeddedimages.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kStartModeRegister = 1;
constexpr std::uint8_t kStartModeValue = 0xC0;
// The clock source numbers double as values of imageIndex_, which is initialised to 1: a first
// start on the internal clock therefore loads no image.
constexpr std::uint32_t kExternalClock = 0;
constexpr std::uint32_t kInternalClock = 1;
// Held by imageIndex after a failed load: no clock source has it, so the next start loads again.
constexpr std::uint32_t kNoImage = UINT32_MAX;
constexpr std::uint64_t kHoldOffFromPreSamples = UINT64_MAX;
// A test pass uses these three values in place of the caller's: 1000 samples at 50 MHz span 20
// microseconds.
constexpr std::uint64_t kTestRecordLength = 1000;
constexpr double kTestSampleFrequency = 50e6;
constexpr std::uint8_t kTestResolution = 12;
constexpr std::uint64_t kCombinedHoldOffExtra = 20;
constexpr double kStreamTime = 10.0;  // seconds the stream ring holds
constexpr std::uint16_t kStreamBlocks = 32;
// One past the last index, 4 for four channels, so that comparing with kChannelsVK2 also tells
// whether there is a channel at all.
constexpr std::uint16_t kNoChannel = kChannelsVK2;
constexpr double kConnectionTestTolerance = 0.27;  // volts from the open input's level
constexpr std::uint32_t kConnectionTestAgainstExpected = 1;
// The bound of a stop's wait for the pass the event thread is handling.
constexpr std::chrono::seconds kReportWait{2};

std::uint64_t preSamplesOf(const OscilloscopeSettings& s) {
    const double r = std::nearbyint(static_cast<double>(s.recordLength) * s.preSampleRatio);
    return r > 0 ? static_cast<std::uint64_t>(std::min(r, static_cast<double>(s.recordLength))) : 0;
}

// A settings list shorter than the channel count, or a null entry in it, counts as a disabled
// channel.
bool channelEnabled(const OscilloscopeSettings& s, std::size_t ch) {
    return ch < s.channelSettings.size() && s.channelSettings[ch] != nullptr && s.channelSettings[ch]->enabled;
}

// The first channel from `from` on whose setting is enabled; kNoChannel when none is.
std::uint16_t nextEnabled(const OscilloscopeSettings& s, std::size_t from) {
    // A start index at or beyond the channel count is allowed and finds nothing.
    for (std::size_t ch = from; ch < kChannelsVK2; ++ch)
        if (channelEnabled(s, ch))
            return static_cast<std::uint16_t>(ch);
    return kNoChannel;
}

}  // namespace

bool HardwareOscilloscopeVK2::start(const OscilloscopeSettings* settings, bool prepareOnly) {
    return startMeasurement(*settings, prepareOnly, std::nullopt);
}

// The sequence ends before the stop command goes out: the event thread may be restarting its next
// pass, and a pass set up after the command would run on until the next set-up.
bool HardwareOscilloscopeVK2::stop() {
    endConnectionTest();
    // A restart that has already passed admitReports may still be sending its set-up. Waiting for
    // the event thread puts the stop command after it, as long as the wait does not run out.
    waitForReport();
    return AbstractHardwareOscilloscopeFX2::stop();
}

bool HardwareOscilloscopeVK2::endConnectionTest(std::optional<std::uint64_t> only) {
    std::lock_guard lock(sequenceMutex_);
    // Of several callers that try to end the same sequence only the first gets true, so the end of
    // a test is reported at most once.
    if (!sequence_.pending || (only && sequence_.id != *only))
        return false;
    sequence_.pending = false;
    sequence_.channel = kNoChannel;
    sequence_.settings.reset();
    // The new id makes every copy of the old one fail its comparison, even if another test is
    // pending by then.
    ++sequence_.id;
    reportsStale_ = true;
    return true;
}

// A report of the ended sequence, half handled, would otherwise end the caller's next test. On
// the event thread itself (a listener that stops) there is nothing to wait for.
void HardwareOscilloscopeVK2::waitForReport() {
    std::unique_lock lock(sequenceMutex_);
    // The result of the wait is not looked at: after kReportWait a stop goes on even if the pass
    // is still being handled.
    reportFinished_.wait_until(lock, std::chrono::steady_clock::now() + kReportWait, [this] {
        return !reporter_ || *reporter_ == std::this_thread::get_id();
    });
}

void HardwareOscilloscopeVK2::finishReport() {
    {
        std::lock_guard lock(sequenceMutex_);
        reporter_.reset();
    }
    reportFinished_.notify_all();
}

HardwareOscilloscopeVK2::Report HardwareOscilloscopeVK2::judgeReport() {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(sequenceMutex_);
        if (reportsStale_)
            return {true, std::nullopt};
        // With no test pending this is an ordinary data ready: neither stale nor tied to a
        // sequence.
        if (!sequence_.pending)
            return {};
        // The id is kept because the lock is released for the controller query below; the state is
        // checked again afterwards.
        id = sequence_.id;
    }
    // The data ready of a stopped pass can come after the next pass began: only an ended block
    // measurement has a record to evaluate. A stream runs on by design.
    if (measureMode() == kMeasureModeBlock && controller().isMeasurementPending())
        return {true, std::nullopt};
    std::lock_guard lock(sequenceMutex_);
    if (reportsStale_ || !sequence_.pending || sequence_.id != id)
        return {true, std::nullopt};
    // Set under the same lock as the check above: a stop either ends the sequence first and makes
    // this report stale, or finds the reporter and waits for it.
    reporter_ = std::this_thread::get_id();
    return {false, id};
}

// Just before a set-up goes out: from here on its data ready counts. A restart whose sequence
// ended meanwhile sends nothing.
bool HardwareOscilloscopeVK2::admitReports(std::optional<std::uint64_t> restartOf) {
    std::lock_guard lock(sequenceMutex_);
    if (restartOf && (!sequence_.pending || sequence_.id != *restartOf))
        return false;
    reportsStale_ = false;
    return true;
}

std::optional<HardwareOscilloscopeVK2::Sequence> HardwareOscilloscopeVK2::beginSequence(
    const OscilloscopeSettings& settings, std::optional<std::uint64_t> restartOf) {
    std::lock_guard lock(sequenceMutex_);
    if (restartOf) {
        // A stop or a new sequence came between the data ready and this pass.
        if (!sequence_.pending || sequence_.id != *restartOf)
            return std::nullopt;
        return sequence_;
    }
    // A start that finds a test pending joins it instead of beginning another. That way a start
    // which only prepared the test and the one that follows share a sequence.
    if (settings.connectionTest && !sequence_.pending) {
        ++sequence_.id;
        sequence_.pending = true;
        sequence_.settings = std::make_shared<const KeptSettingsVK2>(settings);
        // Verdicts are cleared only here, not per pass, so that they add up over the channels of
        // one test.
        for (std::uint32_t ch = 0; ch < connectionTestResult_.count(); ++ch)
            connectionTestResult_[ch] = 0;
        sequence_.channel = nextEnabled(sequence_.settings->settings(), 0);
    }
    return sequence_;
}

void HardwareOscilloscopeVK2::loadImageFor(std::uint32_t clockSource) {
    if (clockSource == imageIndex_)
        return;
    const ImageRecord* image = nullptr;
    if (clockSource == kInternalClock)
        image = &FpgaVK2i;
    else if (clockSource == kExternalClock)
        image = &FpgaVK2e;
    else
        throw std::out_of_range("Clock source without an image");
    // Set before the load, so that an exception leaves it marked as well as a refusal. An unknown
    // clock source has thrown before this point and leaves the index as it was.
    imageIndex_ = kNoImage;
    const char* name = clockSource == kInternalClock ? "FpgaVK2i" : "FpgaVK2e";
    if (!controller().loadFpgaImage(*image) || !controller().writeFpga8(kStartModeRegister, kStartModeValue))
        throw std::runtime_error(std::string("Failed loading: ") + name);
    imageIndex_ = clockSource;
}

auto HardwareOscilloscopeVK2::streamScaleFor(const OscilloscopeSettings& s,
                                             std::optional<std::uint16_t> testChannel) -> StreamScale {
    const bool test = testChannel.has_value();
    StreamScale scale{test ? kTestSampleFrequency : s.sampleFrequency,
                      test ? kTestRecordLength : s.recordLength};
    if (s.measureMode != kMeasureModeStream)
        return scale;
    std::vector<bool> enabled;
    for (std::uint16_t ch = 0; ch < kChannelsVK2; ++ch)
        enabled.push_back(test ? ch == *testChannel : channelEnabled(s, ch));
    // A test is scaled for its single channel at 12 bits, whatever channels and resolution the
    // settings ask for. A factor of 0 makes startMeasurement refuse the start.
    scale.factor = scaleToMinimumBlockSize(scale.sampleFrequency, scale.recordLength,
                                           test ? kTestResolution : s.resolution, enabled);
    return scale;
}

auto HardwareOscilloscopeVK2::streamScaleOf(const OscilloscopeSettings& s) -> StreamScale {
    return streamScaleFor(s, std::nullopt);
}

bool HardwareOscilloscopeVK2::startMeasurement(const OscilloscopeSettings& s, bool prepareOnly,
                                               std::optional<std::uint64_t> restartOf) {
    std::lock_guard startLock(startMutex_);
    // Helpers report failure by throwing; the handler at the end turns each standard exception
    // into false.
    try {
        const std::optional<Sequence> sequence = beginSequence(s, restartOf);
        if (!sequence)
            return false;
        // Taken from the sequence, not from the settings, because a start may have joined a test
        // that was already pending.
        const bool test = sequence->pending;
        const std::uint16_t testChannel = sequence->channel;
        const StreamScale scale = streamScaleFor(s, test ? std::optional(testChannel) : std::nullopt);
        if (scale.factor == 0)
            return false;

        loadImageFor(s.clockSource);

        for (std::uint16_t ch = 0; ch < kChannelsVK2; ++ch) {
            UsbChannelState& state = channelStates().at(ch);
            if (test) {
                state.enabled = ch == testChannel;
                state.coupling = 0;
                rangeIndexes.at(ch) = kConnectionTestPositionVK2;
                if (state.enabled) {
                    // Copied before the next two calls set the test position;
                    // continueConnectionTest sends these values after the pass.
                    savedFrontEnd_[ch] = frontEndCache_[ch];
                    setFrontEndSwitch(ch, kConnectionTestSwitchVK2);
                    setOffset(ch, calibration_.offsetValues[ch][kConnectionTestPositionVK2]);
                }
                continue;
            }
            state.enabled = channelEnabled(s, ch);
            // A disabled channel is sent nothing and keeps its former coupling and range index.
            if (state.enabled) {
                const OscilloscopeChannelSettings& channel = *s.channelSettings[ch];
                const std::uint8_t switchByte = switchByteVK2(channel.coupling, channel.rangeIndex);
                const std::uint32_t position = rangePositionVK2(channel.coupling, channel.rangeIndex);
                setFrontEndSwitch(ch, switchByte);
                setOffset(ch, calibration_.offsetValues[ch].at(position));
                state.coupling = channel.coupling;
                rangeIndexes.at(ch) = channel.rangeIndex;
            }
        }
        // A prepared start has set the image and front ends but leaves the trigger flags alone and
        // does not admit reports.
        if (prepareOnly)
            return true;

        for (std::atomic<bool>& flag : channelTriggered_)
            flag = false;
        externalTriggered_ = false;
        timeOutTriggered_ = false;
        forceTriggered_ = false;

        const bool stream = s.measureMode == kMeasureModeStream;
        const std::uint8_t resolution = test ? kTestResolution : s.resolution;
        const std::uint64_t length = scale.recordLength;
        double frequency = scale.sampleFrequency;
        const std::uint64_t preSamples = test ? 0 : preSamplesOf(s);
        std::uint64_t holdOff = 0;
        // With the special value, a record of 1000 samples and a ratio of 0.25 hold off 250
        // samples, which combined mode raises to 270 below. A hold-off of 0 stays 0 there.
        if (!test)
            holdOff = s.triggerHoldOffCount == kHoldOffFromPreSamples ? preSamples : s.triggerHoldOffCount;
        std::vector<bool> enabled;
        for (std::uint16_t ch = 0; ch < kChannelsVK2; ++ch)
            enabled.push_back(channelStates()[ch].enabled);

        SetUpVK2 setUp;
        setUp.connectionTest = test;
        setUp.stream = stream;
        setUp.combined = getCombiMode();
        // 12, 14 and 16 bits become codes 0, 1 and 2.
        setUp.resolutionCode = static_cast<std::uint8_t>((resolution - 12) / 2);
        setUp.sampleFrequencyCode = quantizeSampleFrequencyVK2(frequency, resolution);
        if (getCombiMode() && holdOff != 0)
            holdOff += kCombinedHoldOffExtra;
        // A NaN time-out is not 0.
        const bool triggered = !stream && !(s.triggerTimeOut == 0.0) && !test;
        setUp.triggered = triggered;
        // A time-out of -1 clears this flag and gets no code. A time-out of 0 gets no code either,
        // but has already made the measurement untriggered.
        setUp.timeOutLimited = s.triggerTimeOut != -1.0;
        if (!test && !(s.triggerTimeOut == 0.0) && s.triggerTimeOut != -1.0) {
            setUp.hasTimeOutCode = true;
            setUp.timeOutCode = quantizeTimeOutSamples(s.triggerTimeOut, s.sampleFrequency);
        }
        // The scaled length can differ from the one the pre-samples were computed from. Without
        // the minimum, 250 pre-samples in a length of 200 would wrap around instead of giving 0.
        setUp.postSamples = length - std::min(preSamples, length);
        setUp.holdOffCount = holdOff;
        setUp.usbVersion = usbIo().usbVersion();
        if (triggered) {
            for (std::uint16_t ch = 0; ch < kChannelsVK2; ++ch) {
                if (!channelEnabled(s, ch) || !s.channelSettings[ch]->triggerEnabled)
                    continue;
                const OscilloscopeChannelSettings& channel = *s.channelSettings[ch];
                // Same coupling and range index as for the front end above, so the trigger uses
                // the gain of the range that was set.
                const std::uint32_t position = rangePositionVK2(channel.coupling, channel.rangeIndex);
                setUp.channels[ch] = channelTriggerVK2(channel, calibration_.gainValues[ch].at(position),
                                                       resistanceRange(ch, channel.coupling, channel.rangeIndex));
            }
            if (!s.triggerInputSettings.empty() && s.triggerInputSettings[0] != nullptr &&
                s.triggerInputSettings[0]->enabled) {
                setUp.externalEnabled = true;
                setUp.externalFalling = s.triggerInputSettings[0]->kind == 1;
            }
            // Ten samples at 50 MHz, scaled with the frequency and negative: -10 at 50 MHz, -5 at
            // 25 MHz, and 0 at 1 MHz, where 0.2 rounds down.
            if (getCombiMode())
                combiPositionOffset_ = -static_cast<std::int32_t>(std::nearbyint(10 * frequency / 50e6));
        }
        if (stream)
            setUp.streamChannels = enabled;

        // The unused low bits of a 16-bit sample: 4, 2 or 0 for 12, 14 or 16 bits.
        shift_ = static_cast<std::uint8_t>(16 - resolution);
        setShift(shift_.load());
        recordLength = length;
        preSampleCount = preSamples;
        holdOffCount = holdOff;
        ignoreHoldOff = triggered;
        setDecimationFactor(scale.factor);
        if (!admitReports(restartOf))
            return false;
        // Comes before the set-up command, so the stream is ready when the first data arrives. A
        // test pass does not open it, even in stream mode.
        if (stream && !test)
            startStreaming(frequency, length, kStreamTime, kStreamBlocks);
        const auto packet = setUpPacketVK2(setUp);
        return sendMeasurementSetup(packet.data(), static_cast<std::uint32_t>(packet.size()));
    } catch (const std::exception&) {
        return false;
    }
}

// Must be called without the start lock, which it takes itself in short sections and again through
// startMeasurement; std::mutex cannot be locked twice by one thread.
void HardwareOscilloscopeVK2::continueConnectionTest(std::uint64_t id) {
    Sequence sequence;
    {
        std::lock_guard lock(sequenceMutex_);
        if (!sequence_.pending || sequence_.id != id)
            return;
        sequence = sequence_;
    }
    const std::uint16_t tested = sequence.channel;
    bool next = false;
    try {
        // False when the test began with no enabled channel; then there is no front end to set
        // back.
        if (tested < kChannelsVK2) {
            std::lock_guard startLock(startMutex_);
            setFrontEndSwitch(tested, savedFrontEnd_[tested].switchByte);
            setOffset(tested, savedFrontEnd_[tested].offset);
        }
        std::array<float, kChannelsVK2> expected{};
        for (std::size_t ch = 0; ch < kChannelsVK2; ++ch)
            expected[ch] = static_cast<float>(calibration_.resistance[ch][0]);
        // The evaluation fetches the record: it works on a copy of the verdicts.
        Common::Buffer<MlTriState_t> results(kChannelsVK2);
        {
            std::lock_guard lock(sequenceMutex_);
            for (std::uint32_t ch = 0; ch < kChannelsVK2; ++ch)
                results[ch] = connectionTestResult_[ch];
        }
        {
            // Keeps a caller's start from changing the channel states and the measurement while
            // the record is evaluated.
            std::lock_guard startLock(startMutex_);
            evaluateConnectionTest(kConnectionTestAgainstExpected, expected.data(), kConnectionTestTolerance, results,
                                   false);
        }
        std::lock_guard lock(sequenceMutex_);
        if (!sequence_.pending || sequence_.id != id)
            return;  // stopped meanwhile: nothing more to report
        for (std::uint32_t ch = 0; ch < kChannelsVK2; ++ch)
            connectionTestResult_[ch] = results[ch];
        // With channels 0 and 2 enabled, the pass of 0 leads to 2, and the search from 3 then
        // finds none, which ends the test.
        sequence_.channel = nextEnabled(sequence_.settings->settings(), std::size_t{tested} + 1);
        next = sequence_.channel != kNoChannel;
        // The fresh copy shares ownership of the settings, so they outlive a stop that resets
        // sequence_ during the restart.
        sequence = sequence_;
    } catch (const std::exception&) {
        // A failure here ends the whole test, and the listener still hears of it below.
        next = false;
    }
    // The next pass starts at once, from the sequence's own copy; its data ready carries on. A pass
    // that does not start brings no data ready, so the test ends here with what it measured.
    if (next && startMeasurement(sequence.settings->settings(), false, id))
        return;
    // Calls the base class directly: the listener gets one data ready for the whole test. If a
    // stop ended the sequence first, nothing is reported.
    if (endConnectionTest(id))
        AbstractHardwareOscilloscopeFX2::notifyDataReady();
}

}  // namespace Marlix
