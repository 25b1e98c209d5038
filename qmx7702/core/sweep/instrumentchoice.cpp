/*
 * Turns the two program switches into one instrument object, read afresh at each call, so a switch
 * set later affects the next instrument and not one already made.
 */
#include "core/sweep/instrumentchoice.h"

#include "core/base/programswitches.h"
#include "core/sweep/vk7hardware.h"
#include "core/sweep/vk7simulation.h"

// The caller becomes the sole owner of the new object and sees it only as a TVK7Abstract, so
// nothing after this point needs to know which kind was made.
std::unique_ptr<TVK7Abstract> CreateInstrument() {
    // Either condition is enough: SimulationMode wins even when the library file is present, and
    // an absent library file leads to the simulation even when nobody asked for it.
    if (SimulationMode || !LibraryFileFound)
        return std::make_unique<TVK7Simulation>();
    // Reached only with SimulationMode off and LibraryFileFound on.
    return std::make_unique<TVK7Hardware>();
}
