// Every export of the list, called with zeroed arguments: those that report no status leave it,
// every other one writes one, and before LibInit that is LIBRARY_NOT_INITIALIZED unless the
// function's own rules say otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "api_test_support.h"

using namespace api_test;

namespace {

using AnyFunction = void (*)();

struct Export {
    const char* name;
    AnyFunction function;
};

#define MARLIX_EXPORT_C(name) {#name, reinterpret_cast<AnyFunction>(&name)},
#define MARLIX_EXPORT_CXX(name) {#name, reinterpret_cast<AnyFunction>(&name)},
const Export exports[] = {
#include "marlix_exports.inc"
};
#undef MARLIX_EXPORT_C
#undef MARLIX_EXPORT_CXX

const std::set<std::string> silentExports = {
    "LibInit",          "LibExit",      "LibIsInitialized",    "LibGetVersion",           "LibGetVersionExtra",
    "LibGetConfig",     "LibGetLastStatus", "LibGetLastStatusStr", "HlpDoAdcSpurCompensation",
};

// Exports whose status before LibInit is not LIBRARY_NOT_INITIALIZED: device I/O on handle 0 looks
// nothing up for any command but the open by serial number, and a combination checks its handle
// array first.
const std::map<std::string, int32_t> statusBeforeInit = {
    {"ObjIO", MARLIX_STATUS_NOT_SUPPORTED},
    {"DevIO", MARLIX_STATUS_NOT_SUPPORTED},
    {"LstCreateCombinedDevice", MARLIX_STATUS_INVALID_VALUE},
    {"LstCreateAndOpenCombinedDevice", MARLIX_STATUS_INVALID_VALUE},
};

// On x86-64 the first six integer and pointer arguments travel in registers, the first eight
// floating ones in vector registers, the rest on the stack in order. Zeros in all of these hand
// every export zeroed arguments, whatever its prototype; its result is not looked at.
#if !defined(__x86_64__)
#error "the export sweep relies on the x86-64 calling convention"
#endif
using ZeroedCall = uint64_t (*)(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, double, double,
                                double, double, double, double, double, double, uint64_t, uint64_t,
                                uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);

// The call's type differs from the export's on purpose; clang's check of it would stop the sweep.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
void callWithZeros(AnyFunction function) {
    reinterpret_cast<ZeroedCall>(function)(0, 0, 0, 0, 0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, 0,
                                           0, 0, 0, 0, 0);
}

bool changesTheCount(const std::string& name) {
    return name == "LibInit" || name == "LibExit";
}

class StatusSweep : public LibraryTest {};

TEST_F(StatusSweep, BeforeInit) {
    for (const Export& entry : exports) {
        if (changesTheCount(entry.name))
            continue;
        Marlix::Api::setLastStatus(kStatusSentinel);
        callWithZeros(entry.function);
        if (silentExports.contains(entry.name)) {
            EXPECT_EQ(LibGetLastStatus(), kStatusSentinel) << entry.name;
        } else {
            const auto special = statusBeforeInit.find(entry.name);
            const int32_t expected =
                special != statusBeforeInit.end() ? special->second : MARLIX_STATUS_LIBRARY_NOT_INITIALIZED;
            EXPECT_EQ(LibGetLastStatus(), expected) << entry.name;
        }
        EXPECT_EQ(LibIsInitialized(), 0) << entry.name;
    }
}

TEST_F(StatusSweep, AfterInit) {
    LibInit();
    for (const Export& entry : exports) {
        if (changesTheCount(entry.name))
            continue;
        Marlix::Api::setLastStatus(kStatusSentinel);
        callWithZeros(entry.function);
        if (silentExports.contains(entry.name))
            EXPECT_EQ(LibGetLastStatus(), kStatusSentinel) << entry.name;
        else
            EXPECT_NE(LibGetLastStatus(), kStatusSentinel) << entry.name << " left the status as it was";
        EXPECT_EQ(LibIsInitialized(), 1) << entry.name;
    }
}

TEST_F(StatusSweep, InitAndExitAreSilent) {
    Marlix::Api::setLastStatus(kStatusSentinel);
    LibInit();
    EXPECT_EQ(LibGetLastStatus(), kStatusSentinel);
    LibExit();
    EXPECT_EQ(LibGetLastStatus(), kStatusSentinel);
    LibExit();
    EXPECT_EQ(LibGetLastStatus(), kStatusSentinel);
}

TEST(ExportList, EveryNameIsDeclaredOnce) {
    std::set<std::string> names;
    for (const Export& entry : exports)
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " is listed twice";
    EXPECT_TRUE(names.contains("LibInit"));
}

}  // namespace
