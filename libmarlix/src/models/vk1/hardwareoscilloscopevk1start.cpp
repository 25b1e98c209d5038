/*
 * Carries a start from the settings to the set-up packet. It loads the FPGA image the resolution
 * needs, brings the front ends in line, clears the previous trigger results, then works out clock,
 * sample counts, time-out and trigger sources and sends them. The order matters: the image decides
 * which gain words apply, and a fresh load forces the front-end words out again. All of this runs
 * under startMutex_, and a standard exception on the way becomes a false result.
 */
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/samplescaling.h"
#include "hardware/hardwareoscilloscopeverifyfx.h"
#include "hardware/triggersettings.h"
#include "models/vk1/frontendvk1.h"
#include "models/vk1/hardwareoscilloscopevk1.h"
#include "models/vk1/identityvk1.h"
#include "models/vk1/samplefrequencyvk1.h"
#include "models/vk1/setuppacketvk1.h"
#include "usb/embeddedimages.h"

namespace Marlix {
namespace {

// Indexed by resolutionIndex, so the order must match kResolutions and kImageNames; other code
// relies on index 0 being the 8-bit image.
constexpr std::array<const ImageRecord*, 4> kImages{&vk1f8, &FpgaVK1f12, &FpgaVK1f14, &FpgaVK1f16};
constexpr std::array<const char*, 4> kImageNames{"vk1f8", "FpgaVK1f12", "FpgaVK1f14", "FpgaVK1f16"};
// No image has it: after a failed load the next start loads again.
constexpr std::uint32_t kNoImage = UINT32_MAX;
constexpr auto kFrontEndSettle = std::chrono::milliseconds(15);
constexpr std::uint64_t kConnectionTestLength = 1000;
constexpr double kConnectionTestFrequency = 50e6;
constexpr std::uint32_t kConnectionTestRange = 4;
// A marker rather than a count: start() replaces it with the number of pre-samples.
constexpr std::uint64_t kHoldOffFromPreSamples = UINT64_MAX;
constexpr double kStreamTime = 10.0;
constexpr std::uint16_t kStreamBlocks = 32;
constexpr std::uint16_t kTimeOutStepsMax = 65535;
constexpr double kTimeOutStep = 0.01;
constexpr std::uint16_t kUsb2 = 0x0200;
constexpr std::uint32_t kFalling = 1;

bool inputEnabled(const OscilloscopeSettings& s, std::size_t index) {
    return index < s.triggerInputSettings.size() && s.triggerInputSettings[index] != nullptr &&
           s.triggerInputSettings[index]->enabled;
}

std::uint64_t preSamplesOf(const OscilloscopeSettings& s) {
    const double r = std::nearbyint(static_cast<double>(s.recordLength) * s.preSampleRatio);
    // Written as a negation so that NaN also yields 0. A record of 1000 with ratio 0.25 gives 250,
    // and a ratio of 1 or more gives the whole record.
    if (!(r > 0.0))
        return 0;
    return r < static_cast<double>(s.recordLength) ? static_cast<std::uint64_t>(r) : s.recordLength;
}

}  // namespace

bool HardwareOscilloscopeVK1::useImage(std::uint32_t resolutionIndex) {
    if (resolutionIndex == imageIndex_.load())
        return false;
    const std::size_t index = resolutionIndex;
    if (index >= kImages.size())
        throw std::out_of_range("No image for resolution index " + std::to_string(resolutionIndex));
    // Until the new image is in, no image is known to be.
    imageIndex_ = kNoImage;
    if (!controller().loadFpgaImage(*kImages[index]))
        throw std::runtime_error(std::string("Failed loading: ") + kImageNames[index]);
    imageIndex_ = resolutionIndex;
    // The load wiped the generator's registers along with the old image. A generator that is
    // unlinked or already destroyed gives null here and is skipped.
    if (const ObjectRef<FpgaReloadFollowerVK1> generator = generator_.lock())
        generator->restoreAfterFpgaLoad();
    deviceInfo().fpgaVersionHigh = readFpgaVersionHighVK1(controller());
    deviceInfo().fpgaVersionLow = readFpgaVersionLowVK1(controller());
    return true;
}

void HardwareOscilloscopeVK1::useResolution(std::uint8_t bits) {
    const bool bytes = bits <= 8;
    setRawType(bytes ? Common::kRawTypeUInt8 : Common::kRawTypeUInt16);
    const std::uint32_t size = bytes ? 1 : 2;
    // 12 bits give 16 - 12 = 4, 14 give 2, and 8 or 16 give 0.
    const auto shift = static_cast<std::uint8_t>(8 * size - bits);
    setShift(shift);
    sampleBytes_ = size;
    shift_ = shift;
}

auto HardwareOscilloscopeVK1::streamScaleOf(const OscilloscopeSettings& s) -> StreamScale {
    const bool test = s.connectionTest;
    StreamScale scale{test ? kConnectionTestFrequency : s.sampleFrequency,
                      test ? kConnectionTestLength : s.recordLength};
    // Only streams are scaled. start() takes frequency and length from the returned scale, not
    // from the settings, and treats a factor of 0 as a refusal.
    if (s.measureMode == kMeasureModeStream)
        scale.factor =
            scaleToMinimumBlockSize(scale.sampleFrequency, scale.recordLength, s.resolution, {true, true});
    return scale;
}

bool HardwareOscilloscopeVK1::start(const OscilloscopeSettings* settings, bool prepareOnly) {
    std::lock_guard lock(startMutex_);
    try {
        const OscilloscopeSettings& s = *settings;
        const StreamScale scale = streamScaleOf(s);
        // Refused before this start has changed any stored state.
        if (scale.factor == 0)
            return false;
        const bool test = s.connectionTest;
        connectionTestPending_ = test;
        resolutionBits_ = s.resolution;
        modelByte = s.resolution;

        // True only after a load; the caches are then ignored and the words of each enabled
        // channel go out even if unchanged.
        const bool force = useImage(s.resolutionIndex);
        useResolution(s.resolution);

        const std::uint32_t variant = calibration_.resistanceVariant;
        bool changed = false;
        auto& states = channelStates();
        for (std::uint8_t ch = 0; ch < kChannelsVK1; ++ch) {
            const OscilloscopeChannelSettings& channel = *s.channelSettings.at(ch);
            states.at(ch).enabled = channel.enabled;
            if (channel.enabled) {
                const FrontEndChoiceVK1 choice = test ? connectionTestChoiceVK1(variant)
                                                      : frontEndChoiceVK1(channel.coupling, channel.rangeIndex, variant);
                setFrontEndSwitch(ch, choice.switchWord, force, changed);
                setFrontEndGain(ch, choice.position, force, changed);
                setFrontEndOffset(ch, choice.position, force, changed);
            }
            // Coupling 0 keeps postProcessData() from turning test samples into ohms.
            states.at(ch).coupling = test ? 0 : channel.coupling;
            rangeIndexes.at(ch) = test ? kConnectionTestRange : channel.rangeIndex;
        }
        // One wait covers the commands of both channels, and a start that sent none skips it.
        if (changed)
            std::this_thread::sleep_for(kFrontEndSettle);
        // Preparing ends here, with image and front ends in place but the previous trigger results
        // and counts untouched.
        if (prepareOnly)
            return true;

        channelTriggered_[0] = false;
        channelTriggered_[1] = false;
        for (auto& input : inputTriggered_)
            input = false;
        combiTriggered_ = false;
        outOfTurn_ = false;
        forceTaken_ = false;

        const bool stream = s.measureMode == kMeasureModeStream;
        const std::uint64_t length = scale.recordLength;
        double frequency = scale.sampleFrequency;
        recordLength = length;
        setDecimationFactor(scale.factor);
        // Returns the clock code and rounds frequency in place, so startStreaming() below gets the
        // rounded rate.
        const std::uint32_t clockCode = quantizeSampleFrequencyVK1(frequency, s.resolution);

        SetUpVK1 setUp;
        setUp.stream = stream;
        setUp.connectionTest = test;
        setUp.combiMode = getCombiMode();
        setUp.clockCode = clockCode;
        std::uint64_t preSamples = 0;
        std::uint64_t holdOff = 0;
        if (!test) {
            preSamples = preSamplesOf(s);
            holdOff = s.triggerHoldOffCount == kHoldOffFromPreSamples ? preSamples : s.triggerHoldOffCount;
        }
        preSampleCount = preSamples;
        holdOffCount = holdOff;
        ignoreHoldOff = !stream && !test;
        // At least one sample follows the trigger: 1000 samples with 250 before it give 750, and a
        // ratio of 1 gives 1 instead of 0.
        setUp.postCount = static_cast<std::uint32_t>(std::max<std::uint64_t>(length - preSamples, 1));

        const bool usb2 = usbIo().usbVersion() == kUsb2;
        const bool eightBits = imageIndex_.load() == 0;
        setUp.streamRate = usb2 ? (eightBits ? 8 : 7) : (eightBits ? 5 : 4);

        setUp.timeOutLimited = s.triggerTimeOut != -1.0;
        // Steps of 10 ms, so 0.5 s becomes 50 and the longest time-out is 655.35 s.
        setUp.timeOutSteps = setUp.timeOutLimited
                                 ? static_cast<std::uint16_t>(quantizeToSteps(s.triggerTimeOut, kTimeOutStepsMax, kTimeOutStep))
                                 : 0;
        std::uint8_t source = 0;
        // Both conditions are needed, because an unlimited time-out also has 0 steps but must wait
        // for its trigger.
        takenAtOnce_ = setUp.timeOutLimited && setUp.timeOutSteps == 0;
        if (takenAtOnce_.load())
            source |= 0x80;
        const bool combined = getCombiMode();
        // A combined instrument ignores its external input and uses source bit 0x40 instead.
        if (inputEnabled(s, 0) && !combined) {
            source |= 0x04;
            setUp.externalEdge = s.triggerInputSettings[0]->kind == static_cast<std::int32_t>(kFalling) ? 3 : 2;
        }
        // The three generator events become 0x08, 0x10 and 0x20.
        for (std::size_t i = 1; i < 4; ++i) {
            if (inputEnabled(s, i))
                source |= static_cast<std::uint8_t>(1u << (2 + i));
        }
        if (combined)
            source |= 0x40;
        // Streams and connection tests run without channel triggers. In a block, channel 1 alone
        // adds 0x02.
        if (!stream && !test) {
            for (std::size_t ch = 0; ch < kChannelsVK1; ++ch) {
                const OscilloscopeChannelSettings& channel = *s.channelSettings.at(ch);
                if (channel.enabled && channel.triggerEnabled) {
                    source |= static_cast<std::uint8_t>(1u << ch);
                    setUp.channels[ch] = channelTriggerVK1(channel, {variant, calibration_.resistance[ch]});
                }
            }
        }
        setUp.triggerSource = source;

        // A stream counts both channels as enabled whatever the settings say, overriding the
        // states stored in the loop above.
        if (stream && !test) {
            states.at(0).enabled = true;
            states.at(1).enabled = true;
            startStreaming(frequency, length, kStreamTime, kStreamBlocks);
        }
        const auto packet = setUpPacketVK1(setUp);
        return sendMeasurementSetup(packet.data(), static_cast<std::uint32_t>(packet.size()));
    } catch (const std::exception&) {
        // Failed image loads and the out-of-range errors of at() end here too.
        return false;
    }
}

}  // namespace Marlix
