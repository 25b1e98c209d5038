// The VK7's reading of a measurement set-up: packets and registers as the library's start writes
// them for the known set-ups, read into the measurement the instrument runs, and the set-ups it
// refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emulator/vk7/vk7setupreading.h"
#include "vk7chipdriver.h"

using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

// Front-end bytes 0xA0 and 0xA8, which the reading turns into volts ranges 3 and 5. Not every
// value is known: 0x80 | 28 is among the refusals below.
constexpr uint8_t kDcRange3 = 0x80 | 32;
constexpr uint8_t kDcRange5 = 0x80 | 40;

// What the instrument holds when a start arrives: the packet, the FPGA registers by address, the
// clock's lock and the two front-end bytes. Tests take a set-up that reads well, change a few
// fields and read it again.
struct SentSetUp {
    std::vector<uint8_t> packet = std::vector<uint8_t>(kVk7SetUpPacketSize, 0);
    std::map<uint16_t, uint8_t> registers;
    // Empty stands for a clock that is not locked, which the reading refuses.
    std::optional<Vk7ClockLock> lock;
    std::array<uint8_t, 2> frontEnds{kDcRange3, kDcRange5};

    // Writes the value low byte first: put(10, 391, 4) stores 0x87, 0x01, 0x00, 0x00 in bytes 10
    // to 13. Running past the end of the packet throws.
    void put(std::size_t offset, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            packet.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
    }
    // Overwrites as many bytes as it is given. std::copy checks no bounds, so offset plus size
    // must stay within the packet.
    void put(std::size_t offset, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), packet.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    // Spreads the value over consecutive addresses, low byte first: fpga(0x61, 5040, 4) sets 0x61
    // to 0xB0, 0x62 to 0x13 and the next two to zero. An address set before takes the new byte.
    void fpga(uint16_t address, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            registers[static_cast<uint16_t>(address + i)] = static_cast<uint8_t>(value >> (8 * i));
    }
    std::optional<Vk7SetUpReading> read(std::string& error) const {
        return readVk7SetUp({packet, &registers, lock, frontEnds}, error);
    }
    // For set-ups that must be accepted. A refusal fails the test with its reason and returns a
    // default reading, so the checks after it still run.
    Vk7SetUpReading read() const {
        std::string error;
        const auto reading = read(error);
        EXPECT_TRUE(reading) << error;
        return reading.value_or(Vk7SetUpReading{});
    }
};

Vk7ClockLock lockedIn(int mode) {
    return {mode, false, mode == 0 ? 250e6 : 200e6};
}

// The first point of the sweep: two channels, 16 bits, 6.25e6 / 31 samples/s, record 10 080,
// channel 1 on a rising edge at 0.5 with hysteresis 0.05.
SentSetUp sweepFirstPoint() {
    SentSetUp sent;
    // Bytes 2 to 5 hold the sample periods minus one (495), 6 to 9 the pre-trigger granules (4)
    // and 10 to 13 the post-trigger granules (2536). A trigger block of 17 bytes follows for
    // channel 0 from byte 19 and for channel 1 from byte 36. Bytes 53 to 61 select the phases, and
    // byte 62 holds the clock mode and the channels in use.
    sent.packet = {0x05, 0x02, 0xEF, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xE8, 0x09, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00,
                    0x0D, 0x21, 0xF0, 0x33, 0x73, 0x33, 0x73, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00,
                    0x03, 0x11, 0x22, 0x44, 0x88, 0x00, 0x00, 0x44, 0x44, 0x0F};
    // Register 4 goes with the resolution: 5 for 16 bits, 1 for 14, and 0 for 12 or 8.
    sent.fpga(4, 5, 1);
    sent.fpga(1, 2, 1);
    for (const uint16_t zero : {0x44, 0x45, 0x6D, 0x6F, 0x70})
        sent.fpga(zero, 0, 1);
    sent.fpga(0x69, 0, 4);
    sent.fpga(0x61, 5040, 4);
    sent.fpga(0x5B, 1, 2);
    // The memory length in granules: 5102 granules of 4 samples are the 20408 samples the reading
    // reports.
    sent.fpga(0x5D, 5102, 4);
    sent.fpga(0x78, 1, 1);
    // The lock's mode has to be the one in the low bits of byte 62, here 3 in 0x0F; otherwise the
    // reading is refused.
    sent.lock = lockedIn(3);
    return sent;
}

// The last point: 12 bits at 200e6 samples/s, record 1500.
SentSetUp sweepLastPoint() {
    // Whatever is not set again stays as in the first point, the trigger blocks among it.
    SentSetUp sent = sweepFirstPoint();
    sent.put(2, 0, 4);
    sent.put(6, 3, 4);
    sent.put(10, 391, 4);
    // Ten bytes from 53 on, so the last one is byte 62: 0x0D is clock mode 1 with both channels.
    sent.put(53, {0x00, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x32, 0x54, 0x76, 0x0D});
    sent.fpga(4, 0, 1);
    sent.fpga(0x61, 5000000, 4);
    sent.fpga(0x5D, 812, 4);
    sent.lock = lockedIn(1);
    return sent;
}

TEST(Vk7SetUpReading, FirstPointOfTheSweep) {
    const Vk7SetUpReading reading = sweepFirstPoint().read();
    EXPECT_EQ(reading.clockMode, 3);
    EXPECT_EQ(reading.divider, 992u);
    // An exact comparison, as 200e6 / 992 and 6.25e6 / 31 are the same quotient.
    EXPECT_EQ(reading.measurement.sampleFrequency, 6.25e6 / 31);
    EXPECT_EQ(reading.resolutionBits, 16);
    EXPECT_EQ(reading.measurement.channels, (std::vector<bool>{true, true}));
    EXPECT_FALSE(reading.measurement.stream);
    EXPECT_FALSE(reading.singleChannelInterleave);
    EXPECT_EQ(reading.granule, 4u);
    // 16 of the post-trigger granules are a tail that is not in the record: (2536 - 16) * 4 =
    // 10080.
    EXPECT_EQ(reading.measurement.recordLength, 10080u);
    // The 4 pre-trigger granules are all lead-in here, so the user gets no pre-samples from them.
    EXPECT_EQ(reading.measurement.preSamples, 0u);
    EXPECT_EQ(reading.preTriggerGranules, 4u);
    EXPECT_EQ(reading.postTriggerGranules, 2536u);
    EXPECT_EQ(reading.memoryLength, 20408u);
    EXPECT_EQ(reading.segments, 1);
    EXPECT_EQ(reading.timeOutGranules, 5040u);
    EXPECT_EQ(reading.triggerInputs, 0);
    EXPECT_EQ(reading.triggerSources, 0);
    EXPECT_EQ(reading.channels[0].frontEnd.voltsRange, 3);
    EXPECT_TRUE(reading.channels[0].frontEnd.dc);
    EXPECT_EQ(reading.channels[1].frontEnd.voltsRange, 5);
    // Kind -1 is a trigger that is off; the code bytes of channel 0's block are zero.
    EXPECT_EQ(reading.channels[0].trigger.kind, -1);
    EXPECT_EQ(reading.channels[1].trigger.kind, 0);
    // The thresholds are 16-bit words, low byte first: 0x33, 0x73 is 0x7333, or 29491, and 0x00,
    // 0x80 is 32768.
    EXPECT_EQ(reading.channels[1].trigger.thresholds, (std::array<uint16_t, 4>{29491, 29491, 32768, 32768}));
    EXPECT_EQ(reading.channels[0].trigger.thresholds, (std::array<uint16_t, 4>{65535, 65535, 65535, 65535}));
}

TEST(Vk7SetUpReading, LastPointOfTheSweep) {
    const Vk7SetUpReading reading = sweepLastPoint().read();
    EXPECT_EQ(reading.clockMode, 1);
    EXPECT_EQ(reading.divider, 1u);
    EXPECT_EQ(reading.measurement.sampleFrequency, 200e6);
    EXPECT_EQ(reading.resolutionBits, 12);
    // The same tail of 16 granules as in the first point: (391 - 16) * 4 = 1500.
    EXPECT_EQ(reading.measurement.recordLength, 1500u);
    EXPECT_EQ(reading.measurement.preSamples, 0u);
    EXPECT_EQ(reading.memoryLength, 3248u);
    EXPECT_EQ(reading.channels[1].trigger.thresholds, (std::array<uint16_t, 4>{29491, 29491, 32768, 32768}));
}

// Every rate of the sweep and the worked examples, by the divider fields the start writes.
struct RateCase {
    const char* name;
    int mode;
    bool bothChannels;
    uint8_t register4;
    // Sets bit 0x10 of byte 62. Register 4 is 0 for 8 bits as well as for 12, so it does not tell
    // the two apart.
    bool eightBits;
    uint32_t periodsMinusOne;  // bytes 2..5
    uint8_t phaseMask;         // register 0x6D
    // Nine bytes; byte 62 behind them is worked out from the other fields of the case.
    std::vector<uint8_t> phaseBytes;  // bytes 53..61
    // In the mode 3 cases this is twice the number of periods: 495 + 1 = 496 gives 992. The
    // divider 251 is odd and cannot come from whole periods alone; it has a phase mask and phase
    // bytes of its own.
    uint32_t divider;
    double sampleFrequency;
    int resolutionBits;
};

TEST(Vk7SetUpReading, SampleFrequencyOfEveryRate) {
    // Shared by the mode 3 cases, which differ in their periods and register 4 but not in their
    // phases.
    const std::vector<uint8_t> twoChannelsMode3 = {0x03, 0x11, 0x22, 0x44, 0x88, 0x00, 0x00, 0x44, 0x44};
    const std::vector<RateCase> cases = {
        {"16 bits 6.25e6/31", 3, true, 5, false, 495, 0, twoChannelsMode3, 992, 6.25e6 / 31, 16},
        {"16 bits 6.25e6/13", 3, true, 5, false, 207, 0, twoChannelsMode3, 416, 6.25e6 / 13, 16},
        {"16 bits 3.125e6/3", 3, true, 5, false, 95, 0, twoChannelsMode3, 192, 3.125e6 / 3, 16},
        {"16 bits 6.25e6/3", 3, true, 5, false, 47, 0, twoChannelsMode3, 96, 6.25e6 / 3, 16},
        {"16 bits 6.25e6", 3, true, 5, false, 15, 0, twoChannelsMode3, 32, 6.25e6, 16},
        {"14 bits 1e7", 3, true, 1, false, 9, 0, twoChannelsMode3, 20, 1e7, 14},
        {"14 bits 2e7", 3, true, 1, false, 4, 0, twoChannelsMode3, 10, 2e7, 14},
        {"14 bits 5e7", 3, true, 1, false, 1, 0, twoChannelsMode3, 4, 5e7, 14},
        {"14 bits 1e8", 3, true, 1, false, 0, 0, twoChannelsMode3, 2, 1e8, 14},
        {"12 bits 2e8", 1, true, 0, false, 0, 0, {0x00, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x32, 0x54, 0x76}, 1, 2e8, 12},
        // 12 bits in clock mode 3 come from the converter's 14.
        {"12 bits 1e6", 3, true, 1, false, 99, 0, twoChannelsMode3, 200, 1e6, 14},
        {"12 bits 200e6/251", 1, true, 0, false, 61, 0x0E, {0x03, 0x11, 0x22, 0x44, 0x88, 0x30, 0x12, 0x74, 0x56}, 251,
         200e6 / 251, 12},
        {"channel 0 alone 500e6", 0, false, 0, true, 0, 0, {0x00, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x32, 0x54, 0x76}, 1,
         500e6, 8},
    };
    for (const RateCase& rate : cases) {
        SCOPED_TRACE(rate.name);
        SentSetUp sent = sweepFirstPoint();
        sent.lock = lockedIn(rate.mode);
        sent.put(2, rate.periodsMinusOne, 4);
        sent.put(53, rate.phaseBytes);
        // Bit 0x04 is channel 0, bit 0x08 channel 1 and the low bits are the mode. Mode 1 with
        // both channels gives 0x0D; channel 0 alone with 8 bits in mode 0 gives 0x14.
        sent.packet[62] = static_cast<uint8_t>(rate.mode | (rate.bothChannels ? 0x0C : 0x04) | (rate.eightBits ? 0x10 : 0));
        sent.fpga(4, rate.register4, 1);
        sent.fpga(0x6D, rate.phaseMask, 1);
        if (!rate.bothChannels)  // the trigger block of the one channel goes to both
            std::copy_n(sent.packet.begin() + 36, 17, sent.packet.begin() + 19);
        const Vk7SetUpReading reading = sent.read();
        EXPECT_EQ(reading.divider, rate.divider);
        EXPECT_EQ(reading.measurement.sampleFrequency, rate.sampleFrequency);
        EXPECT_EQ(reading.resolutionBits, rate.resolutionBits);
        EXPECT_EQ(reading.measurement.channels, (std::vector<bool>{true, rate.bothChannels}));
    }
}

TEST(Vk7SetUpReading, OneChannelInterleavesOverEightPhases) {
    SentSetUp sent = sweepFirstPoint();
    sent.lock = lockedIn(0);
    sent.put(2, 0, 4);
    // The last of the ten bytes is byte 62: 0x14 is mode 0, channel 0 alone, 8 bits.
    sent.put(53, {0x00, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x32, 0x54, 0x76, 0x14});
    sent.fpga(4, 0, 1);
    std::copy_n(sent.packet.begin() + 36, 17, sent.packet.begin() + 19);
    const Vk7SetUpReading reading = sent.read();
    EXPECT_TRUE(reading.singleChannelInterleave);
    EXPECT_EQ(reading.granule, 8u);
    // 4 granules of 8 with no lead-in: 32 samples ahead of the trigger.
    EXPECT_EQ(reading.measurement.preSamples, 32u);
    // The tail is counted in granules, so it grows with them: 2520 * 8 = 20160 samples after the
    // trigger and 32 before it make 20192.
    EXPECT_EQ(reading.measurement.recordLength, (2536u - 16) * 8 + 32);
}

TEST(Vk7SetUpReading, TriggerKindsByTheirCodes) {
    struct KindCase {
        // These go to bytes 36 to 38, the start of channel 1's trigger block.
        std::vector<uint8_t> codes;  // control, b1, b2
        // Bytes 11 and 12 of the same block, so 47 and 48 of the packet.
        std::vector<uint8_t> conditionBytes;  // b11, b12
        uint8_t conditionCode;
        int kind;
    };
    const std::vector<KindCase> cases = {
        {{0x0D, 0x21, 0x0F}, {0, 0}, 0, 1},        {{0x09, 0x00, 0x30}, {0, 0x22}, 0x83, 2},
        {{0x05, 0x00, 0xC0}, {0, 0}, 0, 3},        {{0x09, 0x00, 0x24}, {0, 0x88}, 0x45, 5},
        {{0x01, 0x01, 0x01}, {0x22, 0xA0}, 0x01, 7}, {{0x01, 0x11, 0x20}, {0x22, 0x04}, 0x01, 8},
    };
    for (const KindCase& trigger : cases) {
        SCOPED_TRACE(trigger.kind);
        SentSetUp sent = sweepFirstPoint();
        sent.put(36, trigger.codes);
        sent.put(47, trigger.conditionBytes);
        // The code in the register has to belong to the same trigger as the bytes in the packet:
        // 0x83 goes with kind 2 here, and is refused below beside the codes of kind 0.
        sent.fpga(0x70, trigger.conditionCode, 1);
        const Vk7SetUpReading reading = sent.read();
        EXPECT_EQ(reading.channels[1].trigger.kind, trigger.kind);
        EXPECT_EQ(reading.channels[1].trigger.conditionCode, trigger.conditionCode);
    }
}

// Each case spoils one thing in the first point of the sweep, which reads well as it stands, so
// the refusal can only come from that change. For example, 0x03 in byte 62 drops both channels but
// keeps mode 3, so that the clock still fits, and 15 post-trigger granules are one less than the
// tail of 16.
TEST(Vk7SetUpReading, RefusesWhatTheInstrumentCannotRun) {
    struct Refusal {
        const char* name;
        std::function<void(SentSetUp&)> spoil;
        // A part of the message that tells this refusal from the others; the rest of the wording
        // is free.
        const char* reason;
    };
    const std::vector<Refusal> refusals = {
        {"short packet", [](SentSetUp& s) { s.packet.resize(62); }, "63 bytes"},
        {"long packet", [](SentSetUp& s) { s.packet.push_back(0); }, "63 bytes"},
        {"other command", [](SentSetUp& s) { s.packet[0] = 0x06; }, "not a set-up"},
        {"clock not locked", [](SentSetUp& s) { s.lock.reset(); }, "not locked"},
        {"clock locked in another mode", [](SentSetUp& s) { s.lock = lockedIn(1); }, "locked in mode 1"},
        {"register 4 unknown", [](SentSetUp& s) { s.fpga(4, 3, 1); }, "register 4"},
        {"no channel on an instrument of its own", [](SentSetUp& s) { s.packet[62] = 0x03; }, "outside a combination"},
        {"unknown front-end range", [](SentSetUp& s) { s.frontEnds[1] = 0x80 | 28; }, "front-end byte"},
        {"unknown phase row", [](SentSetUp& s) { s.packet[54] = 0x12; }, "phase-select row"},
        {"interleave count off the row", [](SentSetUp& s) { s.packet[53] = 1; }, "phase-select row"},
        {"phase nibbles of another divider", [](SentSetUp& s) { s.packet[60] = 0x45; }, "divider fields"},
        {"phase mask of another divider", [](SentSetUp& s) { s.fpga(0x6D, 0x01, 1); }, "divider fields"},
        {"unknown trigger codes", [](SentSetUp& s) { s.packet[38] = 0xF1; }, "channel 1 trigger: unknown"},
        {"condition code of another trigger", [](SentSetUp& s) { s.fpga(0x70, 0x83, 1); }, "channel 1 trigger: unknown"},
        {"codes on a trigger that is off", [](SentSetUp& s) { s.packet[20] = 0x21; }, "channel 0 trigger: codes"},
        {"unknown trigger input", [](SentSetUp& s) { s.fpga(0x44, 0x08, 1); }, "trigger inputs"},
        {"post-trigger count below the tail", [](SentSetUp& s) { s.put(10, 15, 4); }, "post-trigger"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // A fresh copy for every case, so that no change carries over to the next.
        SentSetUp sent = sweepFirstPoint();
        refusal.spoil(sent);
        std::string error;
        EXPECT_FALSE(sent.read(error));
        EXPECT_NE(error.find(refusal.reason), std::string::npos) << error;
    }
}

TEST(Vk7SetUpReading, TheInstrumentLogsTheReadingOfEveryStart) {
    Vk7Bench bench;
    const SentSetUp sent = sweepFirstPoint();
    // The lock in SentSetUp only serves the direct reading. The instrument goes by its own clock,
    // which must be locked in mode 3 before the command or the set-up is refused for that.
    ASSERT_EQ(programClock(bench, 3), "");
    for (const auto& [address, value] : sent.registers)
        ASSERT_TRUE(bench.writeFpga(address, value));
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ(bench.i2cWrite(kVk7FrontEndAddresses[ch], {2, sent.frontEnds[ch]}), 0);
    // Nothing runs the measurement yet: the command stays refused.
    EXPECT_FALSE(bench.command(sent.packet));
    SentSetUp spoiled = sent;
    // Byte 53 no longer fits its phase row, while the registers, front ends and clock stay as
    // programmed, so the second entry is refused for the row alone.
    spoiled.packet[53] = 1;
    EXPECT_FALSE(bench.command(spoiled.packet));

    const auto log = bench.vk7->setUpLog();
    // A command that returns false is logged too. The first entry holds a full reading all the
    // same, the second only the reason for its refusal.
    ASSERT_EQ(log.size(), 2u);
    ASSERT_TRUE(log[0].reading) << log[0].refusal;
    EXPECT_EQ(log[0].reading->measurement.sampleFrequency, 6.25e6 / 31);
    EXPECT_EQ(log[0].reading->measurement.recordLength, 10080u);
    EXPECT_EQ(log[0].reading->memoryLength, 20408u);
    EXPECT_EQ(log[0].reading->channels[1].frontEnd.voltsRange, 5);
    EXPECT_FALSE(log[1].reading);
    EXPECT_NE(log[1].refusal.find("phase-select row"), std::string::npos) << log[1].refusal;
}

}  // namespace
