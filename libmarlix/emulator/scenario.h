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
//   Model=VK7                    the instrument behind the controller; a model of the table
//                                (scenariomodel.h) reads its own keys too (the VK7's:
//                                vk7/scenariovk7.h), the others keep what they are given
//   Circuit=series 1 kOhm, node out, shunt 159.155 nF
//                                from the generator's terminal to the inputs (see circuit.h);
//                                a VK7 without one has its inputs at the terminal ("direct")
//   ReceiverNode=out             the node of the receiver input
//   [Cable <name>]               one section per cable (cabling.h), laid at start
//   From=27001                   required: the EepromSerialNumber of an instrument of the scenario
//   FromLine=1                   required: 0 or 1
//   To=27002                     required: another instrument of the scenario
//   ToLine=0                     required: 0 or 1; a line takes one cable
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/behindcontroller.h"
#include "emulator/bus.h"
#include "emulator/cabling.h"
#include "emulator/circuit.h"
#include "emulator/eepromimage.h"
#include "emulator/instrument.h"
#include "emulator/scenariomodel.h"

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
    // Set for a model of the table, from its own keys.
    std::shared_ptr<const ScenarioModelKeys> modelKeys;

    // The model's keys when they are of that model; null otherwise.
    template <class Keys>
    const Keys* keys() const {
        return dynamic_cast<const Keys*>(modelKeys.get());
    }
};

struct Scenario {
    bool upperCasePaths = false;
    std::vector<ScenarioInstrument> instruments;
    std::vector<Cable> cables;
};

// Nothing, with the reason in error, when the file cannot be read or a value is not understood.
std::optional<Scenario> loadScenario(const std::string& path, std::string& error);
// The same from the text of a file.
std::optional<Scenario> parseScenario(std::string_view text, std::string& error);
// Plugs the instruments present at start, schedules the later arrivals and removals, and lays the
// cables, which the measuring instruments among them take. Returns
// the instruments behind the emulated controllers plugged at start, in the scenario's order; an
// instrument stays the same when its controller takes its firmware and arrives again.
std::vector<std::shared_ptr<InstrumentBehind>> applyScenario(Bus& bus, const Scenario& scenario);

}  // namespace Marlix::Emulator
