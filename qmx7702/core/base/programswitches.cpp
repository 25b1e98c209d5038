/*
 * Defines the switches with their values before start-up: all off, zero seconds.
 */
#include "core/base/programswitches.h"

bool SimulationMode = false;
bool LibraryFileFound = false;
std::int32_t AutoStartSeconds = 0;
bool ServiceMode = false;
bool LoadMeasParamSwitch = false;
