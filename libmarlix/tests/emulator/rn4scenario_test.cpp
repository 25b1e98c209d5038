// The board keys every model reads, the RN4's keys and the shipped RN4 files: what each key sets,
// what is refused with its key named, and how the inputs are wired.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "emulator/rn4/scenariorn4.h"
#include "emulator/scenario.h"
#include "emulator/vk7/scenariovk7.h"

namespace Marlix::Emulator {
namespace {

// The least an RN4 section needs to parse. It ends in a newline because the tests append further
// key lines to it directly.
const std::string kRn4Section =
    "[Instrument RN4]\nProductId=0x13\nModel=RN4\nEepromSerialNumber=18001\nFirmwareVersion=2.2.16.0\n";
const std::string kVk7SectionText =
    "[Instrument VK7]\nProductId=0x1B\nModel=VK7\nEepromSerialNumber=27001\nFirmwareVersion=2.2.12.0\n";

// Sets the keys to values that mostly differ from the defaults, then parses the section without
// them, and last with a single source key, to tell a value that was read from one that was merely
// left alone.
TEST(Rn4Scenario, BoardAndSourceKeysSetTheRn4) {
    std::string error;
    const auto scenario =
        parseScenario(kRn4Section +
                          "NoiseRms=2e-4\nNoiseSeed=9\nNoise=0\nAcCorner=3\nTemperature=40\n"
                          "TimeScale=0\nSetUpLogFile=rn4.log\nSourceWave=Square\n"
                          "SourceAmplitude=2\nSourceFrequency=50\nSourceOffset=-0.25\n"
                          "SourcePhase=90\nSourceOhms=600\nCommonMode1=0.5\n",
                      error);
    ASSERT_TRUE(scenario) << error;
    const auto* knobs = scenario->instruments.at(0).keys<Rn4ScenarioKnobs>();
    ASSERT_NE(knobs, nullptr) << "an RN4 reads the board's keys";
    EXPECT_EQ(knobs->noiseRms, 2e-4);
    EXPECT_EQ(knobs->noiseSeed, 9u);
    // Noise=0 switches the noise off but leaves the level and the seed as given.
    EXPECT_FALSE(knobs->noise);
    EXPECT_EQ(knobs->acCorner, 3.0);
    EXPECT_EQ(knobs->temperature, 40.0);
    // Zero is an accepted time scale, while the refusal test below shows that -1 is not.
    EXPECT_EQ(knobs->timeScale, 0.0);
    EXPECT_EQ(knobs->setUpLogFile, "rn4.log");
    ASSERT_TRUE(knobs->source);
    EXPECT_EQ(knobs->source->wave, ScenarioSource::Wave::Square);
    EXPECT_EQ(knobs->source->amplitude, 2.0);
    EXPECT_EQ(knobs->source->frequencyHz, 50.0);
    EXPECT_EQ(knobs->source->offset, -0.25);
    EXPECT_EQ(knobs->source->phaseDegrees, 90.0);
    EXPECT_EQ(knobs->source->sourceOhms, 600.0);
    EXPECT_THAT(knobs->commonModes, testing::ElementsAre(0.5));
    EXPECT_TRUE(knobs->resistors.empty()) << "the RN4 has no resistance ranges";

    const auto quiet = parseScenario(kRn4Section, error);
    ASSERT_TRUE(quiet) << error;
    const auto* defaults = quiet->instruments.at(0).keys<Rn4ScenarioKnobs>();
    ASSERT_NE(defaults, nullptr);
    EXPECT_FALSE(defaults->source) << "no Source key: the input reads 0 V";
    EXPECT_EQ(defaults->noiseRms, 0.0);
    EXPECT_EQ(defaults->timeScale, 1.0);
    EXPECT_FALSE(quiet->instruments[0].eeprom->modelChunks.empty()) << "its calibration";
    // A source given by one key takes the others' defaults: a sine behind 50 Ohm.
    const auto one = parseScenario(kRn4Section + "SourceAmplitude=1\n", error);
    ASSERT_TRUE(one) << error;
    // A reference into the scenario held by one, which must outlive it.
    const auto& source = *one->instruments[0].keys<Rn4ScenarioKnobs>()->source;
    EXPECT_EQ(source.wave, ScenarioSource::Wave::Sine);
    EXPECT_EQ(source.sourceOhms, 50.0);
}

// Some lines are bad values for a key the model reads, such as AcCorner=0. Others are well formed
// but of no use to that model, such as Resistor1=1000 on the RN4, and are refused rather than
// ignored.
TEST(Rn4Scenario, ValuesAndKeysTheModelHasNoUseForAreRefusedByName) {
    const struct {
        // A reference to one of the section constants above, which live as long as the program.
        const std::string& section;
        const char* line;
    } refused[] = {
        {kRn4Section, "Resistor1=1000"},      {kRn4Section, "Resistor1=open"},
        {kRn4Section, "CommonMode2=0.1"},     {kRn4Section, "CommonMode1=nan"},
        {kRn4Section, "CommonMode1=2e4"},     {kRn4Section, "Input2=out"},
        {kRn4Section, "SourceWave=triangle"}, {kRn4Section, "SourceAmplitude=-1"},
        {kRn4Section, "SourceFrequency=0"},   {kRn4Section, "SourceOhms=0"},
        {kRn4Section, "SourcePhase=400"},     {kRn4Section, "SourceOffset=1V"},
        {kRn4Section, "NoiseRms=-1e-6"},      {kRn4Section, "TimeScale=-1"},
        {kRn4Section, "AcCorner=0"},          {kRn4Section, "Temperature=200"},
        {kVk7SectionText, "SourceWave=sine"},     {kVk7SectionText, "SourceAmplitude=1"},
        {kVk7SectionText, "Input3=out"},          {kVk7SectionText, "Resistor3=1000"},
        {kVk7SectionText, "CommonMode3=0"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.line);
        std::string error;
        EXPECT_FALSE(parseScenario(c.section + c.line + "\n", error));
        // The text before the equals sign, so CommonMode1=2e4 must give an error that contains
        // CommonMode1.
        const std::string key = std::string(c.line).substr(0, std::string(c.line).find('='));
        EXPECT_THAT(error, testing::HasSubstr(key));
    }
    std::string error;
    // The circuit is the same kind that parses elsewhere; the refusal comes from giving
    // ReceiverNode and Input1 together, two ways to wire the same inputs.
    EXPECT_FALSE(parseScenario(kVk7SectionText + "Circuit=series 1 kOhm, node out, shunt 1 nF\nReceiverNode=out\n"
                                             "Input1=out\n",
                               error));
    EXPECT_THAT(error, testing::HasSubstr("ReceiverNode"));
    EXPECT_FALSE(
        parseScenario(kRn4Section + "Circuit=series 1 kOhm, node out, shunt 1 nF\nInput1=far\n", error));
    // The circuit names only the node out, and the message must quote the unknown name so that the
    // user can find it.
    EXPECT_THAT(error, testing::HasSubstr("far"));
}

TEST(Rn4Scenario, InputKeysWireEachInputWithTheModelsImpedance) {
    std::string error;
    // 1 kOhm with 159.155 nF is a low-pass with its corner at 1 / (2 pi R C) = 1000 Hz.
    const std::string ladder = "Circuit=series 1 kOhm, node out, shunt 159.155 nF\n";
    const auto named = parseScenario(kRn4Section + ladder + "Input1=out\n", error);
    ASSERT_TRUE(named) << error;
    ASSERT_TRUE(named->instruments[0].circuit);
    const Circuit& circuit = *named->instruments[0].circuit;
    ASSERT_EQ(circuit.inputs.size(), 1u);
    // Node 0 is the terminal, and the circuit's first named node, out, is 1.
    EXPECT_EQ(circuit.inputs[0].node, 1u);
    EXPECT_EQ(circuit.inputs[0].ohms, kRn4InputOhms);

    const auto open = parseScenario(kRn4Section + ladder + "Input1=Open\n", error);
    ASSERT_TRUE(open) << error;
    // An open input stays in the list but has no node, so code that walks the inputs must test
    // node before using it. The key's value is written Open here.
    EXPECT_FALSE(open->instruments[0].circuit->inputs.at(0).node);
    const auto bare = parseScenario(kRn4Section, error);
    ASSERT_TRUE(bare && bare->instruments[0].circuit) << error;
    EXPECT_EQ(bare->instruments[0].circuit->inputs.size(), 1u)
        << "without keys the input sits at the terminal";
    EXPECT_EQ(bare->instruments[0].circuit->inputs.at(0).node, 0u);

    // The VK7's inputs named one by one wire as its receiver form does.
    const auto byInput = parseScenario(kVk7SectionText + ladder + "Input1=out\n", error);
    const auto byReceiver = parseScenario(kVk7SectionText + ladder + "ReceiverNode=out\n", error);
    ASSERT_TRUE(byInput && byReceiver) << error;
    const Circuit& a = *byInput->instruments[0].circuit;
    const Circuit& b = *byReceiver->instruments[0].circuit;
    // Stops the test on a difference in length, since the loop below indexes both lists by the
    // size of the first.
    ASSERT_EQ(a.inputs.size(), b.inputs.size());
    for (std::size_t i = 0; i < a.inputs.size(); ++i) {
        EXPECT_EQ(a.inputs[i].node, b.inputs[i].node) << i;
        EXPECT_EQ(a.inputs[i].ohms, b.inputs[i].ohms) << i;
    }
    const auto vk7 = parseScenario(kVk7SectionText + "CommonMode2=0.25\nResistor2=100\n", error);
    ASSERT_TRUE(vk7) << error;
    // The list is indexed by input number less one, so setting only CommonMode2 fills the first
    // entry with 0 and adds none after the second.
    EXPECT_THAT(vk7->instruments[0].keys<Vk7ScenarioKnobs>()->commonModes, testing::ElementsAre(0.0, 0.25));
}

TEST(Rn4Scenario, ShippedFilesDescribeTheRn4OnTheRcLowPass) {
    // Both files must describe the same instrument; the device class, 0 or 255, is the one value
    // expected to differ.
    for (const auto& [file, deviceClass] : {std::pair{"rn4.ini", 0}, std::pair{"rn4-blank.ini", 255}}) {
        SCOPED_TRACE(file);
        std::string error;
        // MARLIX_SCENARIO_DIR is a macro that must expand to a string literal or a path that
        // std::string can be built from; the build has to define it.
        const auto scenario = loadScenario(std::string(MARLIX_SCENARIO_DIR) + "/" + file, error);
        ASSERT_TRUE(scenario) << error;
        ASSERT_EQ(scenario->instruments.size(), 1u);
        const ScenarioInstrument& rn4 = scenario->instruments[0];
        EXPECT_EQ(rn4.model, "RN4");
        EXPECT_EQ(rn4.config.productId, 0x13);
        EXPECT_EQ(rn4.config.serialNumber, "18001");
        EXPECT_EQ(rn4.config.deviceClass, deviceClass);
        // Four parts of 16 bits, highest first: 0x0002, 0x0002, 0x0010 and 0x0000 stand for
        // 2.2.16.0.
        EXPECT_EQ(rn4.firmwareVersion, 0x0002000200100000u);
        ASSERT_TRUE(rn4.eeprom);
        EXPECT_EQ(rn4.eeprom->serialNumber, 18001u);
        EXPECT_EQ(rn4.eeprom->variant, EepromVariant::Valid);
        const auto* knobs = rn4.keys<Rn4ScenarioKnobs>();
        ASSERT_NE(knobs, nullptr);
        EXPECT_EQ(knobs->noiseRms, 100e-6);
        EXPECT_EQ(knobs->noiseSeed, 1u);
        ASSERT_TRUE(knobs->source);
        EXPECT_EQ(knobs->source->wave, ScenarioSource::Wave::Sine);
        EXPECT_EQ(knobs->source->amplitude, 1.5);
        EXPECT_EQ(knobs->source->frequencyHz, 1000.0);
        EXPECT_EQ(knobs->source->sourceOhms, 50.0);
        ASSERT_TRUE(rn4.circuit);
        EXPECT_EQ(rn4.circuit->steps.size(), 2u);
        ASSERT_EQ(rn4.circuit->inputs.size(), 1u);
        // Node 1 lies behind the first step of the circuit; an input left without keys would sit
        // at node 0 and see the unfiltered source.
        EXPECT_EQ(rn4.circuit->inputs[0].node, 1u);
    }
}

}  // namespace
}  // namespace Marlix::Emulator
