#pragma once
// The VK8 a scenario plugs (Model=VK8): the emulated board behind an FX3 controller, its signed
// EEPROM holding the calibration measured from the board's analogue model, its four differential
// inputs of 2 MOhm at nodes of the scenario's circuit driven by the scenario's source, its units
// and safe-ground monitor on the controller's I2C bus. Besides the board's keys (scenarioboard.h;
// CommonMode1 to CommonMode4) it reads:
//   UnitVersion1=00 02 00 02    register 16 of the channel unit of input 1 (UnitVersion2 to
//                               UnitVersion4: the others), bytes 0 to 3 in hexadecimal; "fail":
//                               its read is not acknowledged. The required version by default.
//   MainUnitVersion=00 02 00 01  the same for the main unit
//   ExternalReference=1         a clock reference at the board's input, none by default
// FirmwareVersion is the FX3 firmware's; with BcdDevice not 0 only its boot loader runs.
#include <array>
#include <memory>
#include <optional>

#include "emulator/circuit.h"
#include "emulator/scenarioboard.h"
#include "emulator/scenariomodel.h"
#include "emulator/vk8/vk8board.h"

namespace Marlix::Emulator {

struct Vk8ScenarioKnobs : Vk8BoardKnobs {
    // Channel units 1 to 4, then the main unit; none: the version read fails.
    std::array<std::optional<Vk8UnitVersion>, kVk8Units> unitVersions{
        kVk8ChannelUnitVersion, kVk8ChannelUnitVersion, kVk8ChannelUnitVersion, kVk8ChannelUnitVersion,
        kVk8MainUnitVersion};
    bool externalReference = false;
};

extern const ScenarioModel kScenarioModelVk8;

// The board the knobs describe, wired to the circuit. Throws what Vk8Board throws.
std::shared_ptr<Vk8Board> makeScenarioVk8(const Vk8ScenarioKnobs& knobs, const Circuit& circuit);

}  // namespace Marlix::Emulator
