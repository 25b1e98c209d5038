// The block mode emulated over a stream, fed the instrument's stream as it comes: a header picks
// the record, hold-off, time-out and each channel's software trigger (kinds beyond the supported
// ones included), the rest is the stream of signed 16-bit codes, played block by block. The record
// read back is exactly as large as asked, so the sanitizer sees any access past the rings.
#include <cstdint>
#include <cstring>
#include <vector>

#include "hardware/hardwareoscilloscopevirtualblockmode.h"
#include "support/fuzzsupport.h"
#include "tests/fakes/fakeoscilloscope.h"

namespace {

using namespace Marlix;

constexpr std::uint16_t kChannels = 2;

}  // namespace

// The order of the take calls is the input format: 9 bytes of general settings, then 11 for each
// of the two channels, so the stream starts at byte 31. Reordering them changes the meaning of
// existing corpus files.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::Input in{data, size};
    OscilloscopeSettings settings;
    settings.measureMode = kMeasureModeBlock;
    settings.resolution = 16;
    // 100 to 5000 in steps of 100; the lower bound also keeps the block size below from becoming
    // 0.
    settings.sampleFrequency = 100.0 * (1 + in.take<std::uint8_t>() % 50);
    settings.recordLength = 1 + in.take<std::uint16_t>() % 4096;
    settings.preSampleRatio = in.take<std::uint8_t>() / 255.0;
    const auto holdOff = in.take<std::uint16_t>();
    // The largest 16-bit value is mapped to the 64-bit maximum, which the header could not express
    // otherwise.
    settings.triggerHoldOffCount = holdOff == 0xFFFF ? UINT64_MAX : holdOff;
    const auto timeOut = in.take<std::uint8_t>();
    // 0 gives the negative time-out; other values count in steps of 8 samples from zero, so 3 at
    // 1000 Hz gives 16 / 1000 = 0.016 s.
    settings.triggerTimeOut = timeOut == 0 ? -1.0 : (timeOut - 1) * 8 / settings.sampleFrequency;
    const auto rawTypes = in.take<std::uint8_t>();
    const auto forceAfter = in.take<std::uint8_t>();

    const ObjectRef<Fakes::FakeOscilloscope> fake(new Fakes::FakeOscilloscope(kChannels));
    OscilloscopeInfo& info = fake->info();
    // The fake offers stream mode only, so the block mode asked for in the settings has to come
    // from the wrapper.
    info.measureModes = 1u << kMeasureModeStream;
    info.resolutions = {16};
    info.recordLengthMax = {1u << 20, 0};
    info.sampleFrequencyMax[kMeasureModeStream] = {1e6};
    info.sampleFrequencyMin[kMeasureModeStream] = {1};
    Fakes::FakeOscilloscopeScript script = fake->script();
    OscilloscopeChannelSettings channels[kChannels];
    for (std::uint16_t c = 0; c < kChannels; ++c) {
        Fakes::FakeChannelData& channel = script.channels[c];
        // One bit per channel: rawTypes 2 gives channel 0 type 3 and channel 1 type 7.
        channel.rawType = ((rawTypes >> c) & 1) != 0 ? 7 : 3;
        // Sign-extended to 64 bits before the cast, so -1 becomes 0xFFFFFFFFFFFFFFFF. The two
        // limits are taken independently, so the minimum may lie above the maximum.
        channel.rawValueMin = static_cast<std::uint64_t>(std::int64_t{in.take<std::int16_t>()});
        channel.rawValueMax = static_cast<std::uint64_t>(std::int64_t{in.take<std::int16_t>()});
        OscilloscopeChannelSettings& cs = channels[c];
        cs.enabled = true;
        cs.triggerEnabled = (in.take<std::uint8_t>() & 1) != 0;
        cs.triggerKind = in.take<std::uint8_t>() % 6;
        cs.triggerCondition = in.take<std::uint8_t>() % 3;
        cs.triggerLevels[0] = in.take<std::uint8_t>() / 255.0;
        cs.triggerLevels[1] = in.take<std::uint8_t>() / 255.0;
        cs.triggerHystereses[0] = in.take<std::uint8_t>() / 255.0;
        cs.triggerTimes[0] = in.take<std::uint8_t>() / settings.sampleFrequency;
        // Stores a pointer into the local array, which has to outlive the use of the settings.
        settings.channelSettings.push_back(&cs);
    }
    fake->setScript(script);
    const ObjectRef<HardwareOscilloscopeVirtualBlockMode> wrapper(
        new HardwareOscilloscopeVirtualBlockMode(fake));
    // Refused settings are a valid outcome, not a finding.
    if (!wrapper->start(&settings, false))
        return 0;

    // A tenth of a second in bytes, two per sample: 1000 Hz gives 100 samples or 200 bytes.
    const std::size_t block = static_cast<std::size_t>(settings.sampleFrequency / 10) * 2;
    for (std::size_t round = 0; in.size != 0; ++round) {
        // Rounded down to whole samples. A single byte left over gives an empty block, and the
        // steps below then consume that byte so that the loop ends.
        const std::size_t bytes = std::min(block, in.size & ~std::size_t{1});
        script = fake->script();
        // Both channels play the same bytes.
        for (auto& channel : script.channels)
            channel.samples.assign(in.data, in.data + bytes);
        fake->setScript(script);
        in.data += bytes == 0 ? in.size : bytes;
        in.size -= bytes == 0 ? in.size : bytes;
        // Rounds count from 0; a stream with no more than forceAfter rounds is never forced.
        if (round == forceAfter)
            wrapper->forceTrigger();
        fake->raiseDataReady();
    }
    std::vector<std::int16_t> record(settings.recordLength);
    // Only channel 0 gets a buffer.
    void* buffers[kChannels] = {record.data(), nullptr};
    const std::uint32_t got =
        wrapper->getData(buffers, kChannels, 0, static_cast<std::uint32_t>(record.size()));
    Fuzz::Require(got <= record.size(), "no more samples than the record");
    Fuzz::Require(wrapper->getValidPreSampleCount() <= settings.recordLength,
                  "valid pre-samples within the record");
    return 0;
}
