// The VK7 keys of a scenario and the VK7 scenario files: what each key sets, what is refused, and
// the instruments the shipped files describe.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>

#include "base/iffchunk.h"
#include "emulator/scenario.h"
#include "emulator/vk7/scenariovk7.h"

namespace Marlix::Emulator {
namespace {

// The least a VK7 section holds in these tests. It ends in a line break, so keys appended to it
// stay lines of the same section.
const std::string kVk7Section =
    "[Instrument VK7]\nProductId=0x1B\nModel=VK7\nEepromSerialNumber=27001\nFirmwareVersion=2.2.12.0\n";

std::optional<Scenario> parse(const std::string& extra, std::string& error) {
    return parseScenario(kVk7Section + extra, error);
}

// An empty addition shows the defaults, then one text sets each key to something else. The numbers
// are compared exactly, which works because the text and the literal name the same double.
TEST(Vk7Scenario, KeysSetTheBoardAndDefaultsLeaveItQuiet) {
    std::string error;
    const auto quiet = parse("", error);
    ASSERT_TRUE(quiet) << error;
    // Checked with ASSERT because the next line dereferences the pointer.
    ASSERT_NE(quiet->instruments.at(0).keys<Vk7ScenarioKnobs>(), nullptr) << "a VK7 reads its own keys";
    const Vk7ScenarioKnobs& defaults = *quiet->instruments.at(0).keys<Vk7ScenarioKnobs>();
    EXPECT_EQ(defaults.noiseRms, 0.0);
    EXPECT_TRUE(defaults.noise);
    EXPECT_EQ(defaults.ohmOptionLevel, 0);
    // These knobs are optionals: without a key they hold no value, which for a resistor means an
    // open input.
    EXPECT_FALSE(defaults.resistors[0] || defaults.resistors[1]);
    EXPECT_FALSE(defaults.temperature || defaults.acCorner);
    EXPECT_EQ(defaults.timeScale, 1.0);

    // Noise=0 must switch the noise off without losing NoiseRms, and TimeScale=0 is a valid value
    // although negative ones are refused. Resistor1 and Resistor2 land in resistors[0] and
    // resistors[1].
    const auto set = parse("NoiseRms=2.5e-4\nNoiseSeed=77\nNoise=0\nOhmOptionLevel=3\nResistor1=Open\n"
                           "Resistor2=1.5e3\nTemperature=-12.25\nAcCorner=0.5\nTimeScale=0\n",
                           error);
    ASSERT_TRUE(set) << error;
    ASSERT_NE(set->instruments.at(0).keys<Vk7ScenarioKnobs>(), nullptr);
    const Vk7ScenarioKnobs& knobs = *set->instruments.at(0).keys<Vk7ScenarioKnobs>();
    EXPECT_EQ(knobs.noiseRms, 2.5e-4);
    EXPECT_EQ(knobs.noiseSeed, 77u);
    EXPECT_FALSE(knobs.noise);
    EXPECT_EQ(knobs.ohmOptionLevel, 3);
    EXPECT_FALSE(knobs.resistors[0]);
    EXPECT_EQ(knobs.resistors[1], 1500.0);
    EXPECT_EQ(knobs.temperature, -12.25);
    EXPECT_EQ(knobs.acCorner, 0.5);
    EXPECT_EQ(knobs.timeScale, 0.0);
}

// The lines try wrong signs, values that are not finite, a trailing unit, an empty value, an
// unknown word and numbers beyond a key's limits. OhmOptionLevel=4, for instance, is one above the
// highest level the test before sets.
TEST(Vk7Scenario, ValuesOutsideTheBoardAreRefusedByName) {
    const char* const refused[] = {
        "NoiseRms=-1e-6", "NoiseRms=nan",        "NoiseRms=1e-4V",    "NoiseRms=11",      "NoiseSeed=-1",
        "Noise=2",        "OhmOptionLevel=4",    "Resistor1=0",       "Resistor2=closed", "Resistor1=inf",
        "Temperature=200", "Temperature=",       "AcCorner=0",        "AcCorner=1e7",     "TimeScale=-1",
        "TimeScale=1e4",
    };
    for (const char* line : refused) {
        // A fresh string for each line, so a key named in an earlier message cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(parse(std::string(line) + "\n", error)) << line;
        // The part before the equals sign, so Resistor1=0 must give a message that contains
        // Resistor1.
        const std::string key = std::string(line).substr(0, std::string(line).find('='));
        EXPECT_THAT(error, testing::HasSubstr(key)) << line;
    }
}

// Both sections carry ProductId 0x1B, so the product number alone cannot decide who gets the
// calibration chunks.
TEST(Vk7Scenario, OnlyTheVk7GetsItsCalibrations) {
    std::string error;
    const auto vk7 = parse("", error);
    ASSERT_TRUE(vk7) << error;
    const auto other = parseScenario(
        "[Instrument A]\nProductId=0x1B\nModel=VK1\nEepromSerialNumber=5\n", error);
    ASSERT_TRUE(other) << error;
    EXPECT_FALSE(vk7->instruments[0].eeprom->modelChunks.empty());
    EXPECT_TRUE(other->instruments[0].eeprom->modelChunks.empty());
}

// The files differ only in the columns of the table: device class, noise, option level and whether
// input 1 has its resistor. The identity checks are the same for all of them.
TEST(Vk7Scenario, ShippedFilesDescribeTheVk7) {
    struct Case {
        const char* file;
        uint8_t deviceClass;
        double noiseRms;
        int level;
        bool resistor;
    } cases[] = {
        {"vk7.ini", 0, 100e-6, 0, false},      {"vk7-blank.ini", 255, 100e-6, 0, false},
        {"vk7-ohm1.ini", 0, 100e-6, 1, true},  {"vk7-ohm2.ini", 0, 100e-6, 2, true},
        {"vk7-ohm3.ini", 0, 100e-6, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        const auto scenario = loadScenario(std::string(MARLIX_SCENARIO_DIR) + "/" + c.file, error);
        ASSERT_TRUE(scenario) << error;
        ASSERT_EQ(scenario->instruments.size(), 1u);
        const ScenarioInstrument& vk7 = scenario->instruments[0];
        EXPECT_EQ(vk7.model, "VK7");
        EXPECT_EQ(vk7.config.productId, 0x1B);
        EXPECT_EQ(vk7.config.serialNumber, "27001");
        EXPECT_EQ(vk7.config.deviceClass, c.deviceClass);
        // Four fields of 16 bits, highest first: 2, 2, 0x0C = 12 and 0 make 2.2.12.0.
        EXPECT_EQ(vk7.firmwareVersion, 0x00020002000C0000u);
        ASSERT_TRUE(vk7.eeprom);
        EXPECT_EQ(vk7.eeprom->serialNumber, 27001u);
        ASSERT_NE(vk7.keys<Vk7ScenarioKnobs>(), nullptr);
        const Vk7ScenarioKnobs& knobs = *vk7.keys<Vk7ScenarioKnobs>();
        EXPECT_EQ(knobs.noiseRms, c.noiseRms);
        EXPECT_TRUE(knobs.noise);
        EXPECT_EQ(knobs.ohmOptionLevel, c.level);
        EXPECT_FALSE(knobs.resistors[1]);
        // 0 can stand for an open input here because a resistor of 0 is refused by the parser. The
        // files with an option level above 0 put 1 kOhm on the first input and leave the second
        // open.
        EXPECT_EQ(knobs.resistors[0].value_or(0.0), c.resistor ? 1000.0 : 0.0);
        // No circuit or "direct": the inputs at the generator's terminal.
        EXPECT_TRUE(!vk7.circuit || vk7.circuit->steps.empty());
    }
}

// The end-to-end sweeps' test objects: noise from a fixed seed, a clock that does not wait, the
// series elements between the source and the receiver input, and no file written unless asked.
TEST(Vk7Scenario, SeriesRlcAndWindingFilesRunFastOnANoisyReproducibleBoard) {
    const struct {
        const char* file;
        std::size_t steps;
    } cases[] = {{"vk7-series-rlc.ini", 2}, {"vk7-winding.ini", 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        const auto scenario = loadScenario(std::string(MARLIX_SCENARIO_DIR) + "/" + c.file, error);
        ASSERT_TRUE(scenario) << error;
        ASSERT_EQ(scenario->instruments.size(), 1u);
        const ScenarioInstrument& vk7 = scenario->instruments[0];
        EXPECT_EQ(vk7.config.serialNumber, "27001");
        ASSERT_NE(vk7.keys<Vk7ScenarioKnobs>(), nullptr);
        const Vk7ScenarioKnobs& knobs = *vk7.keys<Vk7ScenarioKnobs>();
        EXPECT_EQ(knobs.noiseRms, 100e-6);
        EXPECT_TRUE(knobs.noise);
        // The seed is pinned as well as the noise level, since a repeatable run needs both.
        EXPECT_EQ(knobs.noiseSeed, 1u);
        EXPECT_EQ(knobs.timeScale, 0.0);
        EXPECT_FALSE(knobs.temperature);
        EXPECT_TRUE(knobs.setUpLogFile.empty());
        ASSERT_TRUE(vk7.circuit);
        EXPECT_EQ(vk7.circuit->steps.size(), c.steps);
        // The node follows the series elements ahead of the receiver input: node 1 in the circuit
        // of 2 steps, node 5 in the one of 11.
        EXPECT_EQ(vk7.circuit->inputs.at(kReceiverInput).node, c.steps == 2 ? 1u : 5u);
    }
}

}  // namespace
}  // namespace Marlix::Emulator
