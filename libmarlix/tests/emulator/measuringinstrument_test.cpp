// The measuring side of the emulated instruments on the generic instrument: the circular memory
// with its first valid position, the events of a block measurement, the stream blocks and the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "emulator/genericinstrument.h"
#include "emulator/instrumentclock.h"
#include "platform/driverioctl.h"

using namespace Marlix;
using namespace Marlix::Emulator;

namespace {

using Bytes = std::vector<uint8_t>;

// What the instrument handed its controller: events and stream blocks.
struct Sinks {
    explicit Sinks(InstrumentBehind& instrument, bool ringTakes = true) {
        instrument.setEventSink([this](std::span<const uint8_t> raised) {
            std::lock_guard lock(mutex);
            events.insert(events.end(), raised.begin(), raised.end());
            changed.notify_all();
        });
        instrument.setStreamSink([this, ringTakes](std::span<const uint8_t> block) {
            std::lock_guard lock(mutex);
            blocks.emplace_back(block.begin(), block.end());
            changed.notify_all();
            return ringTakes;
        });
    }
    bool waitForEvents(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return events.size() >= count; });
    }
    bool waitForBlocks(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return blocks.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    Bytes events;
    std::vector<Bytes> blocks;
};

std::vector<uint16_t> read(GenericInstrument& instrument, uint8_t channel, uint32_t first, uint32_t count) {
    Bytes bytes(2 * std::size_t{count});
    EXPECT_TRUE(instrument.readSamples(channel, first, 2, bytes));
    std::vector<uint16_t> codes;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        codes.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return codes;
}

TEST(MeasuringInstrument, BlockMeasurementFillsTheCircularMemory) {
    GenericInstrument instrument("VK7", 1024);
    instrument.setSource(0, std::make_shared<RampSource>());
    instrument.setFirstValidPosition(24);
    Sinks sinks(instrument);

    // A record that ends before the memory wraps: nothing before the first valid position.
    instrument.triggerAt(100);
    const Bytes packet = Generic::setUpPacket(false, 0b0001, 200, 100, 1e6);
    ASSERT_TRUE(instrument.setUp(packet));
    EXPECT_TRUE(instrument.isPending());
    EXPECT_TRUE(sinks.events.empty());
    ASSERT_TRUE(instrument.step());
    EXPECT_FALSE(instrument.isPending());
    EXPECT_EQ(sinks.events, (Bytes{IO_EVENT_TRIGGERED, IO_EVENT_DATA_READY}));
    EXPECT_EQ(read(instrument, 0, 22, 4), (std::vector<uint16_t>{0, 0, 24, 25}));
    EXPECT_EQ(read(instrument, 0, 199, 1), (std::vector<uint16_t>{199}));

    // A record beyond the memory's end: 32-bit addresses reach the newest samples around the ring.
    instrument.triggerAt(2000);
    ASSERT_TRUE(instrument.setUp(packet));
    ASSERT_TRUE(instrument.step());
    EXPECT_EQ(instrument.lastTriggerPosition(), 2000u);
    EXPECT_EQ(read(instrument, 0, 1900, 3), (std::vector<uint16_t>{1900, 1901, 1902}));
    Bytes registers(12);
    ASSERT_TRUE(instrument.readRegisters(Generic::kTriggerPositionRegister, registers));
    EXPECT_EQ(registers, (Bytes{0xD0, 0x07, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0}));
}

TEST(MeasuringInstrument, OnlyAForcedTriggerEndsAMeasurementThatNeverTriggers) {
    GenericInstrument instrument;
    instrument.setSource(0, std::make_shared<ConstantSource>(1234.4));
    Sinks sinks(instrument);
    instrument.triggerNever();
    ASSERT_TRUE(instrument.setUp(Generic::setUpPacket(false, 0b0001, 100, 40, 1e6)));
    ASSERT_TRUE(instrument.stop());
    EXPECT_FALSE(instrument.step());
    EXPECT_TRUE(instrument.isPending());
    EXPECT_FALSE(instrument.secondsToNextStep().has_value());

    ASSERT_TRUE(instrument.forceTrigger());
    ASSERT_TRUE(instrument.step());
    EXPECT_EQ(instrument.lastTriggerPosition(), 40u);
    EXPECT_EQ(read(instrument, 0, 0, 2), (std::vector<uint16_t>{1234, 1234}));
    instrument.refuseStop(true);
    EXPECT_FALSE(instrument.stop());
}

TEST(MeasuringInstrument, StreamBlocksInterleaveTheEnabledChannels) {
    GenericInstrument instrument;
    instrument.setSource(0, std::make_shared<RampSource>());
    instrument.setSource(2, std::make_shared<SineSource>(1000.0, 4.0));
    Sinks sinks(instrument);
    ASSERT_TRUE(instrument.setUp(Generic::setUpPacket(true, 0b0101, 2, 0, 1e6)));
    ASSERT_TRUE(instrument.step());
    ASSERT_TRUE(instrument.step());
    // Ramp 0 1 then 2 3 on channel 0; the sine's quarter periods on channel 2.
    EXPECT_EQ(sinks.blocks, (std::vector<Bytes>{{0, 0, 0x00, 0x80, 1, 0, 0xE8, 0x83},
                                                {2, 0, 0x00, 0x80, 3, 0, 0x18, 0x7C}}));
    EXPECT_TRUE(sinks.events.empty()) << "the driver announces each block it fills";
    ASSERT_TRUE(instrument.stop());
    EXPECT_FALSE(instrument.step());
}

TEST(MeasuringInstrument, AFullRingStopsTheStream) {
    GenericInstrument instrument;
    Sinks sinks(instrument, false);
    ASSERT_TRUE(instrument.setUp(Generic::setUpPacket(true, 0b0001, 4, 0, 1e6)));
    ASSERT_TRUE(instrument.step());
    EXPECT_TRUE(sinks.events.empty());
    EXPECT_FALSE(instrument.step());
    EXPECT_EQ(sinks.blocks.size(), 1u);
}

TEST(MeasuringInstrument, TheClockPacesMeasurementsAndBlocks) {
    auto instrument = std::make_shared<GenericInstrument>();
    Sinks sinks(*instrument);
    InstrumentClock clock(instrument, 1.0);
    instrument->triggerAt(1000);
    ASSERT_TRUE(instrument->setUp(Generic::setUpPacket(false, 0b0001, 100, 0, 1e6)));
    ASSERT_TRUE(sinks.waitForEvents(2));
    ASSERT_TRUE(instrument->setUp(Generic::setUpPacket(true, 0b0001, 100, 0, 1e6)));
    ASSERT_TRUE(sinks.waitForBlocks(3));
    EXPECT_TRUE(instrument->stop());
}

}  // namespace

// The controller ends the stream epoch once the instrument has obeyed a set-up; a block of the new
// stream worked out meanwhile must still reach the ring, or the stream lacks it for good.
TEST(MeasuringInstrument, NoBlockOfAStreamIsLostToTheEndOfTheEpochItsSetUpBrings) {
    // A small memory: each set-up clears it.
    GenericInstrument instrument("VK7", 16);
    instrument.setSource(0, std::make_shared<RampSource>());
    std::mutex mutex;
    std::vector<uint16_t> starts;
    instrument.setStreamSink([&](std::span<const uint8_t> block) {
        std::lock_guard lock(mutex);
        starts.push_back(static_cast<uint16_t>(block[0] | block[1] << 8));
        return true;
    });
    // Stopped and joined also when an assertion leaves the loop early.
    std::jthread stepper([&](const std::stop_token& stop) {
        while (!stop.stop_requested())
            instrument.step();
    });
    for (int i = 0; i < 200000; ++i) {
        ASSERT_TRUE(instrument.setUp(Generic::setUpPacket(true, 0b0001, 4, 0, 1e6)));
        instrument.endStreamEpoch();
    }
    stepper.request_stop();
    stepper.join();
    std::size_t lost = 0;
    for (std::size_t i = 1; i < starts.size(); ++i)
        lost += starts[i] != 0 && starts[i] != starts[i - 1] + 4 ? 1 : 0;
    EXPECT_EQ(lost, 0u) << starts.size();
}
