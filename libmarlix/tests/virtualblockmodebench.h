/*
 * Sets up a fake stream-only oscilloscope with the block mode wrapper on top and ready-made
 * settings for a measurement at 10 kHz. Play starts a measurement and calls deliver for one block
 * after another; deliver loads the samples into the fake's script and raises data ready, upon
 * which the wrapper works and reports to count. Once dataReady has gone up, record fetches one
 * channel. The counters grow over the life of a bench, so a second measurement has to be judged by
 * their increase.
 */
#pragma once
// A block mode emulated over a stream-only fake oscilloscope: the test plays a code sequence per
// channel, block by block, and reads what the wrapper made of it.
#include "fakes/fakeoscilloscope.h"
#include "hardware/hardwareoscilloscopevirtualblockmode.h"
#include "hardware/oscilloscopesettings.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Marlix::TestBench {

constexpr std::uint32_t kRawSigned16 = 3;

// Keeps the two's complement bits of a negative value, as the script holds its raw limits
// unsigned: -750 becomes 2^64 - 750.
inline std::uint64_t code(std::int64_t value) {
    return static_cast<std::uint64_t>(value);
}

class VirtualBlockBench {
  public:
    explicit VirtualBlockBench(std::uint16_t channelCount = 2,
                               Fakes::EventDelivery delivery = Fakes::EventDelivery::synchronous)
        : fake(new Fakes::FakeOscilloscope(channelCount, delivery)), channels(channelCount) {
        // Info and script are filled in before the wrapper is constructed, because the wrapper
        // derives its own block mode limits from the info it finds then.
        OscilloscopeInfo& info = fake->info();
        info.measureModes = 1u << kMeasureModeStream;
        info.resolutions = {16};
        info.resolutionEnhanced = {false};
        info.recordLengthMax = {100'000'000, 0};
        info.sampleFrequencyMax[kMeasureModeStream] = {1e6};
        info.sampleFrequencyMin[kMeasureModeStream] = {1};
        Fakes::FakeOscilloscopeScript script = fake->script();
        for (auto& channel : script.channels) {
            channel.rawType = kRawSigned16;
            channel.rawValueMin = code(-32768);
            channel.rawValueZero = 0;
            channel.rawValueMax = 32767;
        }
        fake->setScript(script);
        wrapper =
            ObjectRef<HardwareOscilloscopeVirtualBlockMode>(new HardwareOscilloscopeVirtualBlockMode(fake));
        wrapper->addListener(HardwareListener{&VirtualBlockBench::count, this});
        settings.measureMode = kMeasureModeBlock;
        settings.resolution = 16;
        settings.sampleFrequency = 10e3;
        settings.recordLength = 5000;
        // 1000 samples before the trigger and 4000 from it on.
        settings.preSampleRatio = 0.2;
        settings.triggerTimeOut = -1;
        for (auto& channel : channels) {
            channel.enabled = true;
            channel.triggerKind = 0;
            channel.triggerLevels[0] = 0.5;
            channel.triggerHystereses[0] = 0.05;
            // The settings point into the channels vector, so it must not be resized afterwards.
            // Tests can change a channel directly and the next start uses it.
            settings.channelSettings.push_back(&channel);
        }
        channels[0].triggerEnabled = true;
    }
    // The listener holds a pointer to this bench, so it has to go before the counters do.
    ~VirtualBlockBench() { wrapper->removeListener(HardwareListener{&VirtualBlockBench::count, this}); }

    // Hands the next block of each channel's stream to the wrapped fake and raises its data ready.
    void deliver(const std::vector<std::vector<std::int16_t>>& streams, std::uint64_t at,
                 std::uint64_t length) {
        Fakes::FakeOscilloscopeScript script = fake->script();
        for (std::size_t c = 0; c < script.channels.size(); ++c) {
            // The last stream serves the remaining channels as well, so one stream is enough for
            // two channels. There must be at least one, or size() - 1 would wrap.
            const std::vector<std::int16_t>& stream = streams[std::min(c, streams.size() - 1)];
            // The last block may be shorter: from 11500 of 12000 samples, a length of 1000 gives
            // 500. Past the end the block is empty.
            const std::uint64_t n =
                at < stream.size() ? std::min<std::uint64_t>(length, stream.size() - at) : 0;
            script.channels[c].samples.resize(n * 2);
            if (n != 0) {
                std::memcpy(script.channels[c].samples.data(), stream.data() + at, n * 2);
            }
        }
        // The samples must be in place before data ready is raised, as the wrapper may fetch them
        // during the event.
        fake->setScript(script);
        fake->raiseDataReady();
    }

    // Starts a block measurement and plays the streams in blocks of `block` samples until data
    // ready or the end; the number of samples played.
    std::uint64_t play(const std::vector<std::vector<std::int16_t>>& streams, std::uint64_t block = 1000) {
        // Compared with instead of 0, so that play works again on a bench that has already
        // completed a measurement.
        const std::uint32_t before = dataReady.load();
        if (!wrapper->start(&settings, false)) {
            return 0;
        }
        std::uint64_t at = 0;
        // The first stream sets the end, so the streams should be equally long; block must not be
        // 0, or the position would never advance.
        while (dataReady.load() == before && at < streams[0].size()) {
            deliver(streams, at, block);
            at += block;
        }
        return at;
    }

    std::vector<std::int16_t> record(std::uint16_t channel = 0) {
        // Prefilled with a pattern so that samples getData doesn't write stand out.
        std::vector<std::int16_t> data(settings.recordLength, 0x5A5A);
        std::vector<void*> buffers(channels.size(), nullptr);
        // Only the requested channel gets a buffer, the others stay null.
        buffers[channel] = data.data();
        const std::uint32_t n = wrapper->getData(buffers.data(), static_cast<std::uint16_t>(buffers.size()),
                                                 0, static_cast<std::uint32_t>(data.size()));
        // Cut to the number of samples returned, so a short fetch shows in the size.
        data.resize(n);
        return data;
    }

    static void count(void* self, AbstractHardware*, std::uint32_t eventId, std::uint32_t) {
        auto* bench = static_cast<VirtualBlockBench*>(self);
        if (eventId == kHardwareEventDataReady) {
            ++bench->dataReady;
        } else if (eventId == kHardwareEventDataOverflow) {
            ++bench->overflows;
        } else if (eventId == kHardwareEventTriggered) {
            ++bench->triggered;
        }
    }

    ObjectRef<Fakes::FakeOscilloscope> fake;
    ObjectRef<HardwareOscilloscopeVirtualBlockMode> wrapper;
    std::vector<OscilloscopeChannelSettings> channels;
    OscilloscopeSettings settings;
    std::atomic<std::uint32_t> dataReady{0};
    std::atomic<std::uint32_t> overflows{0};
    std::atomic<std::uint32_t> triggered{0};
};

}  // namespace Marlix::TestBench
