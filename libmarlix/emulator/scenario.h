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
//   EepromSerialNumber=27001     present: an emulated controller with this EEPROM content, an FX2
//                                or, for a model of an FX3 (the VK8), an FX3 whose signed EEPROM
//                                holds the model's calibration
//   EepromText=Bench 3           the user's text record
//   EepromVariant=Valid          or WrongCheckValue, OtherKey, BlockType, TotalOutOfRange, NoText
//   FirmwareVersion=2.2.12.0     the FX2 firmware running when DeviceClass is 0, the FX3 firmware
//                                running when BcdDevice is 0
//   Model=VK7                    the instrument behind the controller: VK7, RN4, LQ930, VK1, VK2,
//                                VK2D or VK8, the models of the table (scenariomodel.h), read the
//                                keys below and their own (the VK7's: vk7/scenariovk7.h; the VK1's:
//                                vk1/scenariovk1.h; the VK2's: vk2/scenariovk2.h; the VK8's:
//                                vk8/scenariovk8.h); the others keep what they are given
//   Circuit=series 1 kOhm, node out, shunt 159.155 nF
//                                from the source's terminal to the inputs (see circuit.h);
//                                without one the inputs sit at the terminal ("direct")
//   ReceiverNode=out             the node of the VK7's receiver input
//   Input1=out                   the node of input 1 (Input2: input 2, ...), "open" for none; a
//                                model's inputs not named sit at the terminal
//
// The board of a model of the table (scenarioboard.h):
//   NoiseRms=100e-6              volts of Gaussian noise at each input, 0 by default
//   NoiseSeed=1                  the noise is the same from run to run
//   Noise=0                      switches the noise off and keeps its RMS
//   AcCorner=10                  Hz of the AC coupling's high-pass
//   Temperature=31.5             °C of the board, the calibration's temperature by default
//   SetUpLogFile=setups.log      a line per set-up packet goes here, a VK7's also one per trigger
//   TimeScale=1                  real seconds per emulated second; 0: a running measurement does
//                                not wait for real time, and a stream waits for its reader
//                                instead of overflowing (scenarioclock.h, scenariopacer.h)
//   Resistor1=1000               ohms on channel 1's input (Resistor2: channel 2), "open" for
//                                none; only on a model with resistance ranges
//   CommonMode1=0.5              volts on both terminals of input 1, unseen by its reading
// and, for a model without a generator of its own, the source in its place (scenariosource.h):
//   SourceWave=sine              sine, square or dc
//   SourceAmplitude=1.5          open-circuit volts, 0 by default
//   SourceFrequency=1000         Hz
//   SourceOffset=0               volts
//   SourcePhase=0                degrees
//   SourceOhms=50                the source's impedance
// Without a Source key such a model's inputs read 0 V. A value that is not understood, or a key the
// model has no use for, refuses the file with the key named.
//
// Cables between instruments (cabling.h), laid at start:
//   [Cable <name>]               one section per cable
//   From=27001                   required: the EepromSerialNumber of an instrument of the scenario
//   FromLine=1                   required: 0 or 1
//   To=27002                     required: another instrument of the scenario
//   ToLine=0                     required: 0 or 1; a line takes one cable
// A VK1's or VK2's "EXT 1" connector takes cables to other "EXT 1" connectors, any number of them,
// which join the instruments into one trigger bus (triggerbus.h): FromLine=EXT 1, ToLine=EXT 1.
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
