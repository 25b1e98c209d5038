// Acquisition end to end: the test oscilloscope found by discovery on the generic instrument, block
// records read back at their memory positions and stream blocks fetched in turn.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "usb/measuringbench.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;
using namespace std::chrono_literals;

namespace {

constexpr double kSineAmplitude = 20000.0;
constexpr double kSinePeriod = 1000.0;

// Expected code of the sine channel at an absolute sample position. The wave is centred on 32768
// and swings by 20000, from 12768 to 52768, so the cast to 16 bits loses nothing; position 250, a
// quarter period, gives 52768.
uint16_t sineAt(uint64_t position) {
    return static_cast<uint16_t>(std::lround(
        32768.0 +
        kSineAmplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(position) / kSinePeriod)));
}

// The test oscilloscope of the one instrument discovery found on the bus.
struct DiscoveredScope {
    // The instrument is plugged in before the scan, because the scan is what makes the item that
    // the hardware is taken from. Listening starts last, once scope is known.
    explicit DiscoveredScope(std::shared_ptr<Emulator::GenericInstrument> instrument)
        : generic(std::move(instrument)) {
        plugGeneric(bench, generic);
        EXPECT_EQ(bench.discovery.scanUsbDevices(), 0);
        const auto& item = bench.only();
        hardware = item.oscilloscopeHardware();
        scope = dynamic_cast<TestOscilloscopeFX2*>(hardware.get());
        events.listenTo(*scope, item.transport().get());
    }
    // Stops the events while scope and events both still exist; the members are destroyed only
    // after this body.
    ~DiscoveredScope() { events.stopListening(*scope); }

    std::shared_ptr<Emulator::GenericInstrument> generic;
    DiscoveryBench bench{forEntry<createMeasuringDeviceFX2>};
    ObjectRef<AbstractHardwareOscilloscope> hardware;
    TestOscilloscopeFX2* scope = nullptr;
    ScopeEvents events;
    ScopeSettings settings;
};

TEST(Acquisition, BlockRecordsThroughDiscovery) {
    auto generic = genericInstrument();
    generic->setSource(1, std::make_shared<Emulator::SineSource>(kSineAmplitude, kSinePeriod));
    generic->setFirstValidPosition(24);
    DiscoveredScope found(generic);
    ASSERT_NE(found.scope, nullptr);
    TestOscilloscopeFX2& scope = *found.scope;
    Emulator::InstrumentClock clock(generic, 1.0);
    OscilloscopeSettings& settings = found.settings.settings;
    settings.measureMode = kMeasureModeBlock;
    settings.recordLength = 1000;
    settings.preSampleRatio = 0.25;
    settings.sampleFrequency = 1e6;

    // With 250 pre-samples wanted and positions valid from 24 on, a trigger at 5000 has all 250
    // before it. A trigger at 124 has only 124 - 24 = 100, so the record's first 150 samples were
    // not recorded and reading starts at 150.
    struct Case {
        uint64_t trigger;
        uint64_t valid;
        uint32_t start;  // the first recorded sample of the record
    };
    withWatchdog("block records", 120s, [&] {
        for (const Case& c : {Case{5000, 250, 0}, Case{124, 100, 150}}) {
            SCOPED_TRACE(c.trigger);
            // The event list keeps growing over both cases, so only what comes after this count
            // belongs to the current record.
            const std::size_t before = found.events.ids().size();
            generic->triggerAt(c.trigger);
            ASSERT_TRUE(scope.start(&settings, false));
            ASSERT_TRUE(found.events.waitFor(before + 2));
            const auto heard = found.events.ids();
            EXPECT_EQ(std::vector<uint32_t>(heard.begin() + static_cast<std::ptrdiff_t>(before), heard.end()),
                      (std::vector<uint32_t>{kHardwareEventTriggered, kHardwareEventDataReady}));
            EXPECT_EQ(scope.getValidPreSampleCount(), c.valid);

            const uint32_t count = 1000 - c.start;
            std::vector<uint16_t> ramp(count);
            std::vector<uint16_t> sine(count);
            void* buffers[kTestScopeChannels] = {ramp.data(), sine.data()};
            EXPECT_EQ(scope.getData(buffers, kTestScopeChannels, c.start, count), count);
            // For the trigger at 124 the subtraction wraps below zero, and adding 150 brings the
            // unsigned value back to 24, the first valid position. For 5000 it is 4750.
            const uint64_t first = c.trigger - 250 + c.start;
            for (uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(ramp[i], first + i) << i;
                ASSERT_EQ(sine[i], sineAt(first + i)) << i;
            }
        }
    });
}

TEST(Acquisition, StreamBlocksInTurnAndTheOverflow) {
    auto generic = genericInstrument();
    DiscoveredScope found(generic);
    ASSERT_NE(found.scope, nullptr);
    TestOscilloscopeFX2& scope = *found.scope;
    OscilloscopeSettings& settings = found.settings.settings;
    settings.measureMode = kMeasureModeStream;
    settings.recordLength = 100;
    settings.sampleFrequency = 1e6;

    withWatchdog("stream blocks", 120s, [&] {
        ASSERT_TRUE(scope.start(&settings, false));
        // Two 16-bit channels of 100 samples fill less than two 512-byte packets.
        EXPECT_EQ(scope.decimationFactor(), 3u);
        // The test steps the instrument itself, and each step yields one block and one event, so
        // the event count to wait for is the block number plus one.
        for (uint64_t block = 0; block < 3; ++block) {
            ASSERT_TRUE(generic->step());
            ASSERT_TRUE(found.events.waitFor(block + 1));
            std::vector<uint16_t> ramp(100);
            std::vector<uint16_t> other(100);
            void* buffers[kTestScopeChannels] = {ramp.data(), other.data()};
            ASSERT_EQ(scope.getData(buffers, kTestScopeChannels, 0, 100), 100u);
            for (uint32_t i = 0; i < 100; ++i) {
                // The ramp's code is its sample position. With one sample kept out of three, a
                // block of 100 spans 300 positions: the last sample of block 2 is 600 + 297 = 897.
                ASSERT_EQ(ramp[i], 300 * block + 3 * i) << block << " " << i;
                ASSERT_EQ(other[i], 0xB1B1);
            }
        }

        // Nobody fetches: the ring of 32 blocks fills, and the driver stops the stream before the
        // overflow is heard.
        const std::size_t heardBefore = found.events.ids().size();
        // One step more than the ring holds: 32 blocks each raise data-ready and the 33rd raises
        // the overflow as the last event, which the loop below leaves out.
        for (int block = 0; block < 33; ++block)
            ASSERT_TRUE(generic->step());
        ASSERT_TRUE(found.events.waitFor(heardBefore + 33));
        const auto heard = found.events.all();
        for (std::size_t i = heardBefore; i + 1 < heard.size(); ++i)
            EXPECT_EQ(heard[i].eventId, kHardwareEventDataReady);
        EXPECT_EQ(heard.back().eventId, kHardwareEventDataOverflow);
        EXPECT_FALSE(heard.back().streaming);
        // The stream has already ended, so a further step fails, while stop() still reports
        // success.
        EXPECT_FALSE(generic->step());
        EXPECT_TRUE(scope.stop());
    });
}

}  // namespace
