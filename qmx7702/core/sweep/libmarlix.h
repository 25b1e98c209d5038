#pragma once
// The instrument library, loaded at run time by name: the library handle and one function pointer
// per bound export. Loading and unloading happen while no call through the table runs (the device
// thread's instrument is made before the thread starts and freed after it ends).
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/datetime.h"
#include "core/sweep/libmarlixfunctions.h"

struct TLibMarlix {
    void* Handle = nullptr;  // null while nothing is loaded
#define LIBMARLIX_POINTER(R, name, params) R(*name) params = nullptr;
    LIBMARLIX_FUNCTIONS(LIBMARLIX_POINTER)
#undef LIBMARLIX_POINTER
};

extern TLibMarlix LibMarlix;

// A name without "/" stands for "<name>.so" in the program folder ("libmarlix" is the program's
// own library); a name with "/" is the file itself.
std::string InstrumentLibraryFileName(const std::string& name);

// When nothing is loaded: loads the library, looks every bound name up in one pass (a name the
// library lacks leaves its pointer empty) and calls LibInit. True when a library is loaded.
bool LoadInstrumentLibrary(const std::string& name);
// When a library is loaded: LibExit, every pointer emptied, the library freed. True when nothing
// is loaded afterwards.
bool UnloadInstrumentLibrary();
bool IsInstrumentLibraryLoaded();

// The bound names the loaded library does not export, in table order; with onlyCalled, only
// those the program calls.
std::vector<std::string> MissingLibraryFunctions(bool onlyCalled);

// year × 65536 + month × 256 + day as a date; 0, and a value that is no date, give 0.
TDateTime PackedDateToDateTime(std::uint32_t packedDate);
