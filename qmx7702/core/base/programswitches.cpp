#include "core/programswitches.h"

bool SimulationMode = false;
bool LibraryFileFound = false;
std::int32_t AutoStartSeconds = 0;
