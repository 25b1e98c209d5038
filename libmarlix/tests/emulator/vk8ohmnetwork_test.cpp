// The emulated VK8's resistance network on its own: the offset source following its code, the
// input loaded by its resistor with safe ground on and off, the connection-test drive's steps in
// their phases, the calibration record written from the network, and which of them a channel
// samples.
#include "emulator/vk8/vk8ohmnetwork.h"

#include <gtest/gtest.h>

#include "emulator/vk8/vk8ohminput.h"

#include <bit>
#include <cstring>
#include <optional>

namespace Marlix::Emulator::vk8ohmnetwork {
namespace {

TEST(Vk8OhmNetwork, SourcesFollowTheOffsetCode) {
    // The voltages lie on a straight line through code 1000 at 0 V and code 3000 at 5 V, so code
    // 2000 gives (2000 - 1000) / 2000 * 5 = 2.5 V. With the last argument true the same code 3000
    // gives half as much. RecordHoldsTheNetwork finds the same end points in the record.
    const Vk8OhmNetwork network;
    EXPECT_EQ(vk8OhmSourceVolts(network, 1000), 0.0);
    EXPECT_EQ(vk8OhmSourceVolts(network, 2000), 2.5);
    EXPECT_EQ(vk8OhmSourceVolts(network, 3000), 5.0);
    EXPECT_EQ(vk8OhmSourceVolts(network, 3000, true), 2.5);
    // At the low code both sources are off: the input reads nothing whatever its resistor.
    for (const bool safeGround : {true, false})
        EXPECT_EQ(vk8OhmInputVolts(network, 1000, 0, 1000.0, safeGround), 0.0) << safeGround;
}

TEST(Vk8OhmNetwork, InputIsASourceBehindTheNetworksResistance) {
    const Vk8OhmNetwork network;
    for (const std::size_t sub : {0U, 1U}) {
        for (const bool safeGround : {true, false}) {
            SCOPED_TRACE(testing::Message() << "sub-range " << sub << " safe ground " << safeGround);
            // A missing resistor stands for an open input, so this is the voltage with no load. It
            // must be above zero, because the resistance is worked out from its ratio to the
            // loaded voltage; code 2200 is far enough above 1000 for that.
            const double open = vk8OhmInputVolts(network, 2200, sub, std::nullopt, safeGround);
            ASSERT_GT(open, 0.0);
            // The resistance behind the source from one load, checked against a second.
            const double atOneK = vk8OhmInputVolts(network, 2200, sub, 1000.0, safeGround);
            // The load and the hidden resistance form a divider, atOneK = open * 1000 / (1000 +
            // behind), solved here for behind. A loaded voltage of half the open one would mean
            // 1000 ohms. A second load of 100 kilohms must then fit the same value, which a
            // network that is not linear would fail.
            const double behind = 1000.0 * (open / atOneK - 1);
            EXPECT_NEAR(vk8OhmInputVolts(network, 2200, sub, 1e5, safeGround), open * 1e5 / (1e5 + behind),
                        open * 1e-12);
            // A resistor of zero ohms is a short, distinct from no resistor at all, and must give
            // exactly zero.
            EXPECT_EQ(vk8OhmInputVolts(network, 2200, sub, 0.0, safeGround), 0.0);
            // The parts are checked by value only with safe ground on; with it off, the test asks
            // only that the input behaves as one source behind one resistance.
            if (safeGround) {
                // The source's node: D from the source, B across it; K on to the input.
                const double d = network.d[sub];
                // Code 2200 sets the source to (2200 - 1000) / 2000 * 5 = 3 V, and D and B divide
                // it. K carries no current into an open input, so it does not appear here.
                EXPECT_NEAR(open, vk8OhmSourceVolts(network, 2200) * network.b / (network.b + d), 1e-12);
                // Seen from the input, K is in series with B and D in parallel. The tolerance is
                // wider than for the voltages because the value comes from a ratio of two of them.
                EXPECT_NEAR(behind, network.k + network.b * d / (network.b + d), 1e-6);
            }
        }
    }
}

TEST(Vk8OhmNetwork, DriveStepsTheInputInItsPhases) {
    const Vk8OhmNetwork network;
    // One moment of the drive: the byte written to it, the resistor on the input (none when open),
    // the sample looked at and the volts expected there.
    struct Case {
        uint8_t drive;
        std::optional<double> resistor;
        uint64_t sample;
        double expected;
    };
    // The drive reaches the input through 10 kilohms, so a 1 kilohm resistor leaves 1000 / 11000
    // of the step, about 0.073 V of 0.8 V. The 100 kilohm case uses the same divider, 1e5 / 1.1e5.
    const double oneK = 1000.0 / (1000.0 + 10e3);
    // Drive 3 gives a 0.8 V step and later a 0.4 V one, with zero before, between and after them.
    // Samples 15499 and 22499 pin the first step's timing more closely: still off at the one,
    // still on at the other. Drive 1 gives the first step without the second, and drive 0 gives
    // neither.
    const Case cases[] = {
        {3, std::nullopt, 19000, 0.8},   {3, std::nullopt, 31000, 0.0},      {3, std::nullopt, 50900, 0.4},
        {3, std::nullopt, 62900, 0.0},   {3, std::nullopt, 15499, 0.0},      {3, std::nullopt, 22499, 0.8},
        {1, std::nullopt, 50900, 0.0},   {1, std::nullopt, 19000, 0.8},      {0, std::nullopt, 19000, 0.0},
        {3, 1000.0, 19000, 0.8 * oneK},  {3, 1000.0, 50900, 0.4 * oneK},     {3, 1e5, 19000, 0.8 * 1e5 / 1.1e5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vk8ConnectionDriveVolts(network, c.drive, c.resistor, c.sample), c.expected, 1e-6)
            << int{c.drive} << " " << c.sample;
}

TEST(Vk8OhmNetwork, RecordHoldsTheNetwork) {
    Vk8OhmNetwork network;
    // The two values differ so that a record with its sub-ranges swapped would fail.
    network.d = {1500, 15e3};
    network.openSecond = -0.3f;
    const auto record = vk8OhmRecord(network);
    // Copies four bytes out of the record and reads them as a float, widened to double for the
    // comparisons. Exact comparison therefore works only for values a float holds exactly.
    const auto f = [&](std::size_t at) {
        uint32_t bits = 0;
        std::memcpy(&bits, record.data() + at, 4);
        return static_cast<double>(std::bit_cast<float>(bits));
    };
    const auto u = [&](std::size_t at) {
        uint16_t value = 0;
        std::memcpy(&value, record.data() + at, 2);
        return value;
    };
    // The offsets are the record's layout. Each 16-bit code is followed four bytes later by the
    // volts it gives: 1000 with 0 V and 3000 with 5 V, then from byte 48 the same two codes with 0
    // V and 2.5 V.
    EXPECT_EQ(f(0), network.b);
    EXPECT_EQ(f(4), 1500);
    EXPECT_EQ(f(8), 15e3);
    EXPECT_EQ(u(12), 1000);
    EXPECT_EQ(f(16), 0.0);
    EXPECT_EQ(u(20), 3000);
    EXPECT_EQ(f(24), 5.0);
    // 0.8 has no exact float; the nearest one is about 1.2e-8 away, hence the tolerance, and
    // likewise for -0.3 at the end.
    EXPECT_NEAR(f(28), 0.8, 1e-7);
    EXPECT_EQ(f(32), network.c);
    EXPECT_EQ(f(36), network.i[0]);
    EXPECT_EQ(f(40), network.i[1]);
    EXPECT_EQ(f(44), network.k);
    EXPECT_EQ(u(48), 1000);
    EXPECT_EQ(f(52), 0.0);
    EXPECT_EQ(u(56), 3000);
    EXPECT_EQ(f(60), 2.5);
    EXPECT_NEAR(f(64), -0.3, 1e-7);
}

TEST(Vk8OhmNetwork, ChannelSamplesTheDriveBeforeTheNetworkAndEitherBeforeItsCircuit) {
    const Vk8OhmNetwork network;
    // Builds a reading with just the fields that decide what the channel samples; the others keep
    // their defaults.
    const auto channel = [](Vk8Coupling coupling, std::optional<uint32_t> subRange, bool safeGround) {
        Vk8ChannelReading reading;
        reading.enabled = true;
        reading.coupling = coupling;
        reading.ohmSubRange = subRange;
        reading.ohmSafeGround = safeGround;
        return reading;
    };
    const Vk8ChannelReading dc = channel(Vk8Coupling::DC, std::nullopt, false);
    // No value means that neither the drive nor the network feeds the channel, even though a
    // resistor is given, and the caller is left to use the channel's circuit.
    EXPECT_FALSE(vk8OhmChannelInput(network, dc, 2200, std::nullopt, 1000.0).has_value());
    EXPECT_FALSE(vk8OhmChannelInput(network, channel(Vk8Coupling::AC, std::nullopt, false), 2200, std::nullopt, 1000.0));
    EXPECT_FALSE(vk8OhmChannelInput(network, dc, 2200, uint8_t{0}, 1000.0)) << "a drive written 0 is off";

    struct Case {
        const char* name;
        Vk8ChannelReading reading;
        std::optional<uint8_t> drive;
        std::optional<double> resistor;
    };
    const Case networkCases[] = {
        {"first sub-range, safe ground on", channel(Vk8Coupling::Resistance, 0, true), std::nullopt, 1000.0},
        {"second sub-range, safe ground off", channel(Vk8Coupling::Resistance, 1, false), std::nullopt, 1e5},
        {"open input", channel(Vk8Coupling::Resistance, 1, true), std::nullopt, std::nullopt},
        {"drive written 0", channel(Vk8Coupling::Resistance, 0, false), uint8_t{0}, 1000.0},
    };
    for (const Case& c : networkCases) {
        SCOPED_TRACE(c.name);
        const auto input = vk8OhmChannelInput(network, c.reading, 2200, c.drive, c.resistor);
        ASSERT_TRUE(input.has_value());
        // The sub-range can be dereferenced because each of these cases sets one.
        const double expected =
            vk8OhmInputVolts(network, 2200, *c.reading.ohmSubRange, c.resistor, c.reading.ohmSafeGround);
        // The network does not change with time, so one arbitrary sample is enough, and steady()
        // must report that same value.
        EXPECT_EQ(input->volts(30000), expected);
        EXPECT_EQ(input->steady(), std::optional<double>(expected));
    }

    // The drive steps the input from the start on, whatever the front end selects.
    for (const Vk8ChannelReading& reading : {dc, channel(Vk8Coupling::Resistance, 0, true)}) {
        const auto input = vk8OhmChannelInput(network, reading, 2200, uint8_t{3}, 1000.0);
        ASSERT_TRUE(input.has_value());
        // A driven input changes with time, so it must not offer one steady value: a caller that
        // relied on it would miss the steps.
        EXPECT_EQ(input->steady(), std::nullopt);
        // One sample in the first step, one between the steps and one in the second. The cast to
        // unsigned holds because none is negative; samples before the start are checked separately
        // below, where a conversion to unsigned would wrap to a huge sample number.
        for (const int64_t sample : {int64_t{19000}, int64_t{31000}, int64_t{50900}})
            EXPECT_EQ(input->volts(sample), vk8ConnectionDriveVolts(network, 3, 1000.0, static_cast<uint64_t>(sample)))
                << sample;
        EXPECT_EQ(input->volts(-20000), 0.0) << "before the start";
    }
}

}  // namespace
}  // namespace Marlix::Emulator::vk8ohmnetwork
