#pragma once
// Command-line switches of the program that the measurement core reads. The main window resets
// and sets them at start-up.
#include <cstdint>

// "/sim": the device thread drives the simulated instrument.
extern bool SimulationMode;
// The instrument library file was found next to the program.
extern bool LibraryFileFound;
// "/as<n>": the measurement prompt starts the measurement by itself after n seconds.
extern std::int32_t AutoStartSeconds;
// On in service mode: "/" and the service code on the command line, or that code in the about box.
extern bool ServiceMode;
// "/lmp": the sampling parameters are loaded from their file at start.
extern bool LoadMeasParamSwitch;
