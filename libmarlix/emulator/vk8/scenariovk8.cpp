/*
 * Turns a scenario's VK8 keys into a running board in three steps reached through the
 * kScenarioModelVk8 table: readVk8Keys parses the keys into knobs and fills the EEPROM with the
 * calibration, buildVk8 makes the board from the knobs, plugVk8Chips puts its chips on the I2C
 * bus. The calibration and the board both start from a default Vk8AnalogueModel and must keep
 * doing so, or the stored corrections would no longer fit the board.
 */
#include "emulator/vk8/scenariovk8.h"

#include <cstdio>
#include <string>

#include "emulator/scenariosection.h"
#include "emulator/vk8/vk8calibration.h"

namespace Marlix::Emulator {
namespace {

// Four hexadecimal bytes, or "fail"; false for anything else.
bool parseUnitVersion(const char* text, std::optional<Vk8UnitVersion>& version) {
    if (strcasecmp(text, "fail") == 0) {
        version.reset();
        return true;
    }
    unsigned bytes[4] = {};
    char rest = 0;
    // The last %c catches anything after the fourth byte: three bytes return 3, a fifth returns 5,
    // and both are refused.
    if (std::sscanf(text, "%2x %2x %2x %2x %c", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &rest) != 4)
        return false;
    version = Vk8UnitVersion{static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]),
                             static_cast<uint8_t>(bytes[2]), static_cast<uint8_t>(bytes[3])};
    return true;
}

bool readUnitVersions(ScenarioSection& read, Vk8ScenarioKnobs& knobs) {
    for (std::size_t unit = 0; unit < kVk8Units; ++unit) {
        const std::string key = unit < kVk8Channels ? "UnitVersion" + std::to_string(unit + 1) : "MainUnitVersion";
        const char* text = read.text(key.c_str(), nullptr);
        // An absent key leaves the default version from the knobs in place.
        if (text != nullptr && !parseUnitVersion(text, knobs.unitVersions[unit]))
            return read.refuseIfPresent(key.c_str(), "four bytes such as 00 02 00 02, or fail");
    }
    return true;
}

std::shared_ptr<const ScenarioModelKeys> readVk8Keys(ScenarioSection& read, EepromContent& eeprom) {
    auto knobs = std::make_shared<Vk8ScenarioKnobs>();
    if (!readScenarioBoard(read, kScenarioModelVk8, *knobs) || !readUnitVersions(read, *knobs) ||
        !read.flag("ExternalReference", knobs->externalReference))
        return nullptr;
    // The names stand as the product gives them.
    Vk8CalibrationOptions calibration;
    calibration.nameSuffix.clear();
    addVk8Calibration(eeprom, Vk8AnalogueModel{}, calibration);
    return knobs;
}

std::shared_ptr<InstrumentBehind> buildVk8(const ScenarioModelKeys* keys, const Circuit& circuit) {
    // A null pointer or keys of another model cast to null, and the board gets default knobs.
    const auto* knobs = dynamic_cast<const Vk8ScenarioKnobs*>(keys);
    return makeScenarioVk8(knobs != nullptr ? *knobs : Vk8ScenarioKnobs{}, circuit);
}

void plugVk8Chips(InstrumentBehind& behind, I2cBus& bus) {
    // A reference cast throws std::bad_cast for another board instead of going on with it.
    dynamic_cast<Vk8Board&>(behind).plugChips(bus);
}

}  // namespace

const ScenarioModel kScenarioModelVk8{"VK8", readVk8Keys, buildVk8, plugVk8Chips, kVk8Channels, kVk8InputOhms, kVk8Channels,
                                      false, ScenarioController::Fx3};

std::shared_ptr<Vk8Board> makeScenarioVk8(const Vk8ScenarioKnobs& knobs, const Circuit& circuit) {
    auto board = std::make_shared<Vk8Board>(Vk8AnalogueModel{}, knobs, circuit);
    auto clock = busMemberClock(knobs.timeScale);
    board->runOn(clock, pacerFor(clock, board));
    board->setExternalReference(knobs.externalReference);
    for (std::size_t unit = 0; unit < kVk8Units; ++unit) {
        // Both arms are cast to the shared base, as a conditional needs one type.
        Vk8BoardUnit& chip = unit < kVk8Channels ? static_cast<Vk8BoardUnit&>(board->channelUnit(unit))
                                                 : static_cast<Vk8BoardUnit&>(board->mainUnit());
        if (knobs.unitVersions[unit])
            chip.setVersion(*knobs.unitVersions[unit]);
        chip.failVersionRead(!knobs.unitVersions[unit]);
    }
    return board;
}

}  // namespace Marlix::Emulator
