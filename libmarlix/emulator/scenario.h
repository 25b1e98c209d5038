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
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "emulator/bus.h"
#include "emulator/instrument.h"

namespace Marlix::Emulator {

struct ScenarioInstrument {
    InstrumentConfig config;
    std::optional<std::chrono::milliseconds> arriveAfter;
    std::optional<std::chrono::milliseconds> removeAfter;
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
