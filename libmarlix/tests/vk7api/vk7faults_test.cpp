// Starts and settings that once left the emulated VK7, or the library's view of it, in a wrong
// state, each reached through the exported functions alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/vk7/vk7generatorcalibration.h"
#include "emulator/vk7/vk7scopecalibration.h"
#include "emulator/vk7/vk7scopemodel.h"
#include "vk7api/vk7apibench.h"

namespace vk7api {
namespace {

using namespace std::chrono_literals;

constexpr uint16_t kBurstLength = 113;
constexpr uint16_t kPeriodLength = 81;

uint32_t register32(const Emulator::EmulatedVk7& vk7, uint16_t address) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | vk7.writtenRegister(static_cast<uint16_t>(address + i));
    return value;
}

// Burst modes whose count was never set: the front object takes the smallest count the mode allows
// and the instrument plays what that count says.
TEST_F(Vk7Api, BurstModesWithoutASetCountStartWithTheSmallest) {
    withWatchdog("bursts without a count", 120s, [this] {
        plug(shippedScenario("vk7.ini"));
        GenSetSignalType(generator, kSine);
        GenSetFrequency(generator, 1000.0);
        GenSetOutputOn(generator, 1);
        ASSERT_EQ(DevTrInSetEnabled(generator, 0, 1), 1);
        for (const int mode : {10, 11}) {
            SCOPED_TRACE(mode);
            GenSetMode(generator, uint64_t{1} << mode);
            ASSERT_EQ(GenGetMode(generator), uint64_t{1} << mode);
            EXPECT_EQ(GenGetBurstSegmentCount(generator), 1u);
            ASSERT_EQ(GenStart(generator), 1);
            EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
            // One segment is the whole period.
            EXPECT_EQ(register32(*vk7, kBurstLength) + 2, register32(*vk7, kPeriodLength) + 1);
            ASSERT_EQ(GenStop(generator), 1);
        }
        // The sample bursts play arbitrary data at a sample rate.
        std::vector<float> ramp(1000);
        for (std::size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = static_cast<float>(i) / 1000.0f - 0.5f;
        GenSetSignalType(generator, 1u << 5);
        GenSetFrequencyMode(generator, 1u << 1);
        GenSetData(generator, ramp.data(), ramp.size());
        for (const int mode : {8, 9}) {
            SCOPED_TRACE(mode);
            GenSetMode(generator, uint64_t{1} << mode);
            ASSERT_EQ(GenGetMode(generator), uint64_t{1} << mode);
            EXPECT_EQ(GenGetBurstSampleCount(generator), GenGetBurstSampleCountMin(generator));
            ASSERT_EQ(GenStart(generator), 1);
            EXPECT_EQ(register32(*vk7, kBurstLength) + 2, GenGetBurstSampleCount(generator));
            ASSERT_EQ(GenStop(generator), 1);
        }
    });
}

// A stream start that the instrument refuses leaves no stream buffer behind: the generator stays
// controllable, and the next stream start finds the buffer free.
TEST_F(Vk7Api, ARefusedStreamStartLeavesTheGeneratorControllable) {
    withWatchdog("refused stream start", 120s, [this] {
        plug(shippedScenario("vk7.ini"));
        play(1.0, 1000.0);
        setUp(kStream, 12, 1e6, 10000);
        vk7->refuseNextSetUp();
        EXPECT_EQ(ScpStart(scope), 0);
        EXPECT_EQ(GenIsControllable(generator), 1);
        GenSetFrequency(generator, 2000.0);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        EXPECT_DOUBLE_EQ(GenGetFrequency(generator), 2000.0);
        // The buffer is free for the next stream, which the instrument takes.
        ASSERT_TRUE(measure());
        EXPECT_EQ(ScpStop(scope), 1);
        EXPECT_EQ(GenIsControllable(generator), 1);
    });
}

// The rate the library reports is the rate the instrument runs, at the slow end too.
TEST_F(Vk7Api, TheSlowestRatesAreTheRatesTheInstrumentRuns) {
    withWatchdog("slowest rates", 120s, [this] {
        plug(shippedScenario("vk7.ini"));
        for (const uint8_t bits : {8, 12, 14, 16}) {
            SCOPED_TRACE(static_cast<int>(bits));
            // 0.03 Hz once ran faster than reported; a tiny request gets the slowest rate offered.
            for (const double request : {0.03, 1e-9}) {
                SCOPED_TRACE(request);
                setUp(kBlock, bits, request, 1000, {true, false});
                const double reported = ScpGetSampleFrequency(scope);
                ASSERT_EQ(ScpStart(scope), 1);
                ScpStop(scope);
                const auto log = vk7->setUpLog();
                ASSERT_FALSE(log.empty());
                ASSERT_TRUE(log.back().reading.has_value()) << log.back().refusal;
                EXPECT_NEAR(log.back().reading->measurement.sampleFrequency / reported, 1.0, 1e-9);
            }
        }
    });
}

// The generator, the oscilloscope and the I2C host all cut the suffix at its first zero byte.
TEST_F(Vk7Api, EveryObjectReadsTheNameSuffixUpToItsFirstZeroByte) {
    withWatchdog("name suffix", 120s, [this] {
        Emulator::Scenario scenario = shippedScenario("vk7.ini");
        Emulator::EepromContent& eeprom = *scenario.instruments.at(0).eeprom;
        eeprom.modelChunks.clear();
        Emulator::addVk7GeneratorCalibration(eeprom, {}, {});
        Emulator::Vk7ScopeCalibrationOptions options;
        options.nameSuffix = std::string("\x2D\x52\x00\x78", 4);
        Emulator::addVk7ScopeCalibration(eeprom, Emulator::Vk7ScopeModel::standard(), options);
        plug(scenario);
        const uint32_t host = LstOpenI2CHost(MARLIX_IDKIND_INDEX, 0);
        ASSERT_NE(host, 0u);
        for (const uint32_t handle : {scope, generator, host}) {
            char name[64] = {};
            const uint32_t length = DevGetNameShort(handle, name, sizeof name);
            EXPECT_EQ(std::string(name, length), "VK7-R") << "handle " << handle;
        }
        ObjClose(host);
    });
}

}  // namespace
}  // namespace vk7api
