#pragma once
// A scenario file names the instruments on the bus at start and those that arrive or leave later.
//
//   [Bus]
//   UpperCasePaths=0
//   [Instrument <name>]          one section per instrument
//   ProductId=0x1B               required; the other keys have defaults
//   SerialNumber=27000001
//   DriverVersion=8.1.0.0
//   InterfaceClass=0             0 to 9
//   PacketSize=512
//   DeviceClass=0                0: the FX2 firmware runs
//   BcdDevice=0                  0: the FX3 firmware runs
//   ArriveAfterMs=500            absent: present at start
//   RemoveAfterMs=2000           absent: stays
//   EepromSerialNumber=27001     present: an emulated FX2 controller with this EEPROM content
//   EepromText=Bench 3           the user's text record
//   EepromVariant=Valid          or WrongCheckValue, OtherKey, BlockType, TotalOutOfRange, NoText
//   FirmwareVersion=2.2.12.0     the FX2 firmware running when DeviceClass is 0
//   Model=VK7                    the instrument behind the controller
//   Circuit=series 1 kOhm, node out, shunt 159.155 nF
//                                from the generator's terminal to the inputs (see circuit.h)
//   ReceiverNode=out             the node of the receiver input
//   SetUpLogFile=setups.log      a VK7 writes a line per set-up packet here (vk7setuplogfile.h)
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "emulator/bus.h"
#include "emulator/circuit.h"
#include "emulator/eepromimage.h"
#include "emulator/instrument.h"

namespace Marlix::Emulator {

struct ScenarioInstrument {
    InstrumentConfig config;
    std::optional<std::chrono::milliseconds> arriveAfter;
    std::optional<std::chrono::milliseconds> removeAfter;
    // Set: the instrument has an emulated FX2 controller with this EEPROM.
    std::optional<EepromContent> eeprom;
    uint64_t firmwareVersion = 0;
    std::string model;
    // Set: the generator's terminal drives the inputs through this circuit.
    std::optional<Circuit> circuit;
    // Not empty: the file of the instrument's set-up readings.
    std::string setUpLogFile;
};

struct Scenario {
    bool upperCasePaths = false;
    std::vector<ScenarioInstrument> instruments;
};

// Nothing, with the reason in error, when the file cannot be read or a value is not understood.
std::optional<Scenario> loadScenario(const std::string& path, std::string& error);
// Plugs the instruments present at start and schedules the later arrivals and removals.
void applyScenario(Bus& bus, const Scenario& scenario);

}  // namespace Marlix::Emulator
