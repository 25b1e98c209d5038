/*
 * Opens the instrument library with dlopen, fills one global table of function pointers from it by
 * name, and takes both down again in the reverse order. The table LibMarlix is the state that
 * loading, unloading and the queries share, and its Handle field alone decides whether a library
 * counts as loaded. Binding, the list of absent names and the table's own fields are all generated
 * from the same function lists, so a function added there needs no edit here. Callers load first,
 * call through the table, and unload last; no lock guards the table. The packed date conversion at
 * the end stands apart and touches none of this.
 */
#include "core/sweep/libmarlix.h"

#include <dlfcn.h>

#include "core/base/folders.h"
#include "core/base/log.h"

// The one table of the whole program. It starts with a null handle and null pointers, so before a
// load succeeds a call through any of its fields would go through a null pointer.
TLibMarlix LibMarlix;

namespace {

// Function pointers come out of dlsym as object pointers; POSIX guarantees the round trip.
template <typename F>
void bind(void* handle, F& pointer, const char* name) {
    // F is deduced from the table field, so the cast takes its type from the function lists and
    // not from the library. dlsym carries no type information: a signature that differs from the
    // library's still binds and goes wrong only when called. A name that is not exported normally
    // comes back as null, which is what the missing-name check looks for.
    pointer = reinterpret_cast<F>(::dlsym(handle, name));
}

// Appends the name when its pointer is null. It is a template because every signature in the table
// is a different pointer type, while the test is the same for all of them.
template <typename F>
void missing(std::vector<std::string>& names, F pointer, const char* name) {
    // Only null counts as missing; a pointer bound with a wrong signature is not noticed here.
    if (!pointer)
        names.emplace_back(name);
}

}  // namespace

// Decides by the presence of a slash alone and does not look at the disk, so the result may name a
// file that does not exist; that shows up when it is opened.
std::string InstrumentLibraryFileName(const std::string& name) {
    // The three parts are joined without adding a separator, so the folder has to end in "/". With
    // a folder of "/opt/app/", "libmarlix" becomes "/opt/app/libmarlix.so", while "./libmarlix.so"
    // contains a slash and is returned unchanged, with no second ".so" added.
    return name.find('/') == std::string::npos ? GetExeFolder() + name + ".so" : name;
}

// Works in a fixed order: open the file, record the handle, bind every name, then call LibInit
// through the pointer just bound. On a failed open the table is left untouched, so a later call
// can try again, with the same name or another.
bool LoadInstrumentLibrary(const std::string& name) {
    // The name is not compared with the library already open: a second call with another name
    // returns true and keeps the first one. Changing libraries takes an unload in between. The
    // early return also keeps LibInit from running twice for one load.
    if (LibMarlix.Handle)
        return true;
    const std::string file = InstrumentLibraryFileName(name);
    // RTLD_NOW resolves the library's own undefined symbols during the open, so an absent
    // dependency fails here, where it can be logged, and not at some later call in the middle of a
    // measurement. RTLD_LOCAL keeps its symbols out of the lookup for libraries opened afterwards;
    // the program reaches them through the handle.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read straight after the failed open, because dlerror reports the most recent failure and
        // clears it, and a later dl call may overwrite the text.
        const char* reason = ::dlerror();
        // The fallback text matters: dlerror may return null, and a null char pointer must not be
        // appended to a std::string. The message carries the resolved file, not the name passed
        // in, so the log shows where the program really looked.
        LogError("LoadInstrumentLibrary: " + file + " not loaded: " + (reason ? reason : "unknown reason"));
        return false;
    }
    // From here on the library counts as loaded, and UnloadInstrumentLibrary has a handle to
    // close.
    LibMarlix.Handle = handle;
// One list entry becomes one bind call, with the field and the export sharing their spelling: the
// entry for LstGetCount expands to bind(handle, LibMarlix.LstGetCount, "LstGetCount"). Renaming an
// entry therefore changes the symbol that is looked up.
#define LIBMARLIX_BIND(R, name, params) bind(handle, LibMarlix.name, #name);
    // Must come before LibInit, which is itself one of the bound names and is called through its
    // table field.
    LIBMARLIX_FUNCTIONS(LIBMARLIX_BIND)
#undef LIBMARLIX_BIND
    if (LibMarlix.LibInit)
        LibMarlix.LibInit();
    else
        LogError("LoadInstrumentLibrary: " + file + " has no LibInit");
    // Absent exports, LibInit included, do not turn the result into false; it says that the file
    // is open. Which functions are really there is what MissingLibraryFunctions answers.
    return true;
}

// Runs the steps of loading backwards: the library's own shutdown first, then the table, then the
// file. With nothing loaded it does nothing and returns true, so it may be called twice.
bool UnloadInstrumentLibrary() {
    if (!LibMarlix.Handle)
        return true;
    // Has to run while the library is still mapped and its pointer still in the table. A library
    // without LibExit is simply closed.
    if (LibMarlix.LibExit)
        LibMarlix.LibExit();
    // Kept aside because the next statement clears the handle in the table along with the
    // pointers.
    void* handle = LibMarlix.Handle;
    // Assigning a fresh table resets every pointer through its default initialiser, including
    // those of functions added to the lists later. Doing it before the close means that no field
    // points into a library that may already be unmapped.
    LibMarlix = TLibMarlix{};
    // dlclose returns 0 on success. It drops one reference to the library, so the code can stay
    // mapped if something else in the process holds it open too.
    return ::dlclose(handle) == 0;
}

// Tells only that a file is open, not that every function was found in it; a caller about to use
// an optional function still has to test that pointer.
bool IsInstrumentLibraryLoaded() {
    return LibMarlix.Handle != nullptr;
}

// Looks at the pointers in the table and not at the library, so it needs no handle. With nothing
// loaded every pointer is null and the whole chosen list comes back: 89 names with onlyCalled, 436
// without. An empty result means that each function of that list was bound.
std::vector<std::string> MissingLibraryFunctions(bool onlyCalled) {
    std::vector<std::string> names;
// Expands to one test per list entry, with the text of the name taken from the entry itself, so
// the reported spelling is the one that was passed to dlsym.
#define LIBMARLIX_MISSING(R, name, params) missing(names, LibMarlix.name, #name);
    if (onlyCalled) {
        // The short list is the one that matters for running: a gap here is a function the program
        // would call, while a gap that appears only in the full list is one it binds without
        // calling.
        LIBMARLIX_CALLED_FUNCTIONS(LIBMARLIX_MISSING)
    } else {
        // The full list begins with the called functions, so their gaps come first in the result.
        LIBMARLIX_FUNCTIONS(LIBMARLIX_MISSING)
    }
#undef LIBMARLIX_MISSING
    return names;
}

// Unpacks three fields by shifting and masking: the upper 16 bits are the year, the next 8 the
// month and the lowest 8 the day. For example 0x07E8030F gives 0x07E8 = 2024, 0x03 = 3 and 0x0F =
// 15, which is 15 March 2024.
TDateTime PackedDateToDateTime(std::uint32_t packedDate) {
    // Zero is answered before decoding, as it would otherwise unpack to year 0, month 0 and day 0.
    // The caller gets the same 0.0 as for an impossible date and cannot tell the two apart.
    if (packedDate == 0)
        return 0.0;
    TDateTimeParts parts;
    // The shift is done on the unsigned value and leaves at most 65535, so the conversion to a
    // signed year can never turn negative.
    parts.Year = static_cast<std::int32_t>(packedDate >> 16);
    // The mask removes the year bits that the shift leaves above the month: 0x07E8030F >> 8 is
    // 0x07E803, and only 0x03 is kept.
    parts.Month = static_cast<std::int32_t>((packedDate >> 8) & 0xFFu);
    parts.Day = static_cast<std::int32_t>(packedDate & 0xFFu);
    TDateTime date = 0.0;
    // Month and day can each hold up to 255 after the masks, so the range check is left to the
    // encoder. A value such as 0x07E80D01, with month 13, yields 0.0 and not a date rolled over
    // into the next year.
    return TryEncodeDateTime(parts, date) ? date : 0.0;
}
