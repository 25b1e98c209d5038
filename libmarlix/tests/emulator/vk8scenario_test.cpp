// The VK8 in scenario files: its own keys and what is refused with its key named, the FX3 it plugs
// with its firmware running or only its boot loader, and the shipped VK8 files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "emulator/bus.h"
#include "emulator/scenario.h"
#include "emulator/vk8/scenariovk8.h"
#include "emulatedscenario.h"

namespace Marlix::Emulator::vk8scenario {
namespace {

// The instrument section that the tests extend by appending lines. It ends with a newline, so an
// appended key stands on its own line and still belongs to this instrument.
const std::string kVk8Section =
    "[Instrument VK8]\nProductId=0x21\nModel=VK8\nEepromSerialNumber=25001\nFirmwareVersion=1.1.3.0\n";

TEST(Vk8Scenario, UnitVersionAndReferenceKeysSetTheBoard) {
    std::string error;
    const auto scenario = parseScenario(kVk8Section +
                                            "UnitVersion2=00 01 00 02\nMainUnitVersion=fail\n"
                                            "ExternalReference=1\nCommonMode4=0.05\n",
                                        error);
    ASSERT_TRUE(scenario) << error;
    const auto* knobs = scenario->instruments.at(0).keys<Vk8ScenarioKnobs>();
    ASSERT_NE(knobs, nullptr);
    EXPECT_EQ(knobs->unitVersions[0], kVk8ChannelUnitVersion) << "the required version by default";
    // The keys count from 1 and the array from 0, so UnitVersion2 lands at index 1. The entry
    // after the four channel units, index 4, is the main unit's; "fail" leaves it without a
    // version.
    EXPECT_EQ(knobs->unitVersions[1], (Vk8UnitVersion{0, 1, 0, 2}));
    EXPECT_FALSE(knobs->unitVersions[4]);
    EXPECT_TRUE(knobs->externalReference);
    // CommonMode4 sets the last input, and inputs without a key stay at 0 V.
    EXPECT_THAT(knobs->commonModes, testing::ElementsAre(0.0, 0.0, 0.0, 0.05));

    Bus bus;
    const auto plugged = applyScenario(bus, *scenario);
    ASSERT_EQ(plugged.size(), 1U);
    // applyScenario returns instruments by a general pointer, so the cast also proves that this
    // section made a VK8. The board must carry the parsed values on, and its channelUnit counts
    // from 0 as the array does.
    auto board = std::dynamic_pointer_cast<Vk8Board>(plugged[0]);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->channelUnit(1).version(), (Vk8UnitVersion{0, 1, 0, 2}));
    EXPECT_TRUE(board->externalReference());
    const auto devices = bus.devices();
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_EQ(devices[0]->config().bcdDevice, 0) << "an FX3 whose firmware runs";
}

TEST(Vk8Scenario, NonZeroBcdDeviceLeavesOnlyTheBootLoader) {
    std::string error;
    // The serial number is given on purpose, so that its absence from the plugged device below
    // shows it was withheld and not merely unset.
    const auto scenario = parseScenario(kVk8Section + "BcdDevice=0x0100\nSerialNumber=25001\n", error);
    ASSERT_TRUE(scenario) << error;
    Bus bus;
    applyScenario(bus, *scenario);
    const auto devices = bus.devices();
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_EQ(devices[0]->config().bcdDevice, 0x0100);
    EXPECT_EQ(devices[0]->config().serialNumber, "") << "the boot loader shows none";
}

TEST(Vk8Scenario, ValuesAndKeysTheVk8HasNoUseForAreRefusedByName) {
    // Each line is refused alone after an otherwise valid section. Among them are versions of
    // three and five bytes where four are needed, a main unit version that is neither bytes nor
    // "fail", and keys numbered 5 on an instrument with four inputs.
    for (const char* line : {"UnitVersion1=00 02 00", "UnitVersion4=00 02 00 02 01", "MainUnitVersion=zz",
                             "UnitVersion3=100 2 0 2", "ExternalReference=2", "Resistor5=1000", "CommonMode5=0.1",
                             "Input5=terminal"}) {
        SCOPED_TRACE(line);
        std::string error;
        EXPECT_FALSE(parseScenario(kVk8Section + line + "\n", error));
        // The key is the text before the equals sign, such as Resistor5, and the error must
        // contain it so that a user can find the line.
        const std::string key = std::string(line).substr(0, std::string(line).find('='));
        EXPECT_THAT(error, testing::HasSubstr(key));
    }
}

TEST(Vk8Scenario, ShippedFilesDescribeTheVk8sOfTheLibrarysTests) {
    // The scenario is kept in a variable because the reference and the pointers taken below point
    // into it. The checks further down that use a temporary finish with it in the same expression.
    const auto vk8 = Testing::shippedScenario("vk8.ini");
    const ScenarioInstrument& instrument = vk8.instruments.at(0);
    EXPECT_EQ(instrument.config.productId, 0x21);
    EXPECT_EQ(instrument.config.packetSize, 1024U);
    const auto* knobs = instrument.keys<Vk8ScenarioKnobs>();
    ASSERT_NE(knobs, nullptr);
    EXPECT_THAT(knobs->commonModes, testing::ElementsAre(0.0, 0.0, 0.5, 0.05));
    ASSERT_TRUE(instrument.circuit);
    EXPECT_EQ(instrument.circuit->inputs.size(), 4U);

    const auto oldUnits = Testing::shippedScenario("vk8-units.ini");
    const auto* units = oldUnits.instruments.at(0).keys<Vk8ScenarioKnobs>();
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->unitVersions[1], (Vk8UnitVersion{0, 1, 0, 2}));
    EXPECT_FALSE(units->unitVersions[4]);
    EXPECT_EQ(Testing::shippedScenario("vk8-blank.ini").instruments.at(0).config.bcdDevice, 0x0100);
    EXPECT_EQ(Testing::shippedScenario("vk8-old-fx3.ini").instruments.at(0).firmwareVersion, 0x0001000100020000u);
    EXPECT_EQ(Testing::shippedScenario("ntr304.ini").instruments.at(0).config.productId, 0x23);
    const auto ohm = Testing::shippedScenario("vk8-ohm.ini");
    const auto* resistors = ohm.instruments.at(0).keys<Vk8ScenarioKnobs>();
    ASSERT_NE(resistors, nullptr);
    // The fourth input has no resistor, which differs from a resistor of zero: it is open.
    EXPECT_THAT(resistors->resistors, testing::ElementsAre(1000.0, 1e5, 1000.0, std::nullopt));
    EXPECT_FALSE(resistors->source) << "nothing drives the inputs but the network";
}

}  // namespace
}  // namespace Marlix::Emulator::vk8scenario
