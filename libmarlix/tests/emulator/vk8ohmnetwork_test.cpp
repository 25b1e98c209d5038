// The emulated VK8's resistance network on its own: the offset source following its code, the
// input loaded by its resistor with safe ground on and off, the connection-test drive's steps in
// their phases, and the calibration record written from the network.
#include "emulator/vk8/vk8ohmnetwork.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>

namespace Marlix::Emulator::vk8ohmnetwork {
namespace {

TEST(Vk8OhmNetwork, SourcesFollowTheOffsetCode) {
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
            const double open = vk8OhmInputVolts(network, 2200, sub, std::nullopt, safeGround);
            ASSERT_GT(open, 0.0);
            // The resistance behind the source from one load, checked against a second.
            const double atOneK = vk8OhmInputVolts(network, 2200, sub, 1000.0, safeGround);
            const double behind = 1000.0 * (open / atOneK - 1);
            EXPECT_NEAR(vk8OhmInputVolts(network, 2200, sub, 1e5, safeGround), open * 1e5 / (1e5 + behind),
                        open * 1e-12);
            EXPECT_EQ(vk8OhmInputVolts(network, 2200, sub, 0.0, safeGround), 0.0);
            if (safeGround) {
                // The source's node: D from the source, B across it; K on to the input.
                const double d = network.d[sub];
                EXPECT_NEAR(open, vk8OhmSourceVolts(network, 2200) * network.b / (network.b + d), 1e-12);
                EXPECT_NEAR(behind, network.k + network.b * d / (network.b + d), 1e-6);
            }
        }
    }
}

TEST(Vk8OhmNetwork, DriveStepsTheInputInItsPhases) {
    const Vk8OhmNetwork network;
    struct Case {
        uint8_t drive;
        std::optional<double> resistor;
        uint64_t sample;
        double expected;
    };
    const double oneK = 1000.0 / (1000.0 + 10e3);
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
    network.d = {1500, 15e3};
    network.openSecond = -0.3f;
    const auto record = vk8OhmRecord(network);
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
    EXPECT_EQ(f(0), network.b);
    EXPECT_EQ(f(4), 1500);
    EXPECT_EQ(f(8), 15e3);
    EXPECT_EQ(u(12), 1000);
    EXPECT_EQ(f(16), 0.0);
    EXPECT_EQ(u(20), 3000);
    EXPECT_EQ(f(24), 5.0);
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

}  // namespace
}  // namespace Marlix::Emulator::vk8ohmnetwork
