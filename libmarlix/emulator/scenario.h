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
//   Model=VK7                    the instrument behind the controller; a VK7 is the emulated one
//                                with both calibrations, the others keep what they are given
//   Circuit=series 1 kOhm, node out, shunt 159.155 nF
//                                from the generator's terminal to the inputs (see circuit.h);
//                                a VK7 without one has its inputs at the terminal ("direct")
//   ReceiverNode=out             the node of the receiver input
// A VK7's board (scenariovk7.h):
//   NoiseRms=100e-6              volts of Gaussian noise at each input, 0 by default
//   NoiseSeed=1                  the noise is the same from run to run
//   Noise=0                      switches the noise off and keeps its RMS
//   OhmOptionLevel=2             the resistance option, 0 (none) to 3
//   Resistor1=1000               ohms on channel 1's input (Resistor2: channel 2); "open" for none
//   Temperature=31.5             °C of the board, the calibration's temperature by default
//   AcCorner=10                  Hz of the AC coupling's high-pass
//   SetUpLogFile=setups.log      a line per set-up packet goes here (vk7setuplogfile.h)
//   TimeScale=1                  real seconds per emulated second; 0: a running measurement does
//                                not wait for real time (scenarioclock.h)
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/behindcontroller.h"
#include "emulator/bus.h"
#include "emulator/circuit.h"
#include "emulator/eepromimage.h"
#include "emulator/instrument.h"
#include "emulator/scenariovk7.h"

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
    Vk7ScenarioKnobs vk7;
};

struct Scenario {
    bool upperCasePaths = false;
    std::vector<ScenarioInstrument> instruments;
};

// Nothing, with the reason in error, when the file cannot be read or a value is not understood.
std::optional<Scenario> loadScenario(const std::string& path, std::string& error);
// The same from the text of a file.
std::optional<Scenario> parseScenario(std::string_view text, std::string& error);
// Plugs the instruments present at start and schedules the later arrivals and removals. Returns
// the instruments behind the emulated controllers plugged at start, in the scenario's order; an
// instrument stays the same when its controller takes its firmware and arrives again.
std::vector<std::shared_ptr<InstrumentBehind>> applyScenario(Bus& bus, const Scenario& scenario);

}  // namespace Marlix::Emulator
