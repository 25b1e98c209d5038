#pragma once
// The instrument the device thread drives, chosen once when it is created.
#include <memory>

#include "core/sweep/vk7abstract.h"

// The simulated instrument with "/sim" (SimulationMode) or when the library file was not found next
// to the program (LibraryFileFound off); otherwise the instrument through the library.
std::unique_ptr<TVK7Abstract> CreateInstrument();
