/*
 * Throws the library's exceptions and catches them through their base classes, to pin the texts,
 * the inheritance and the version numbers they carry. A table of throwing lambdas covers texts and
 * bases; the second test covers the numbers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/exceptions.h"

using namespace Marlix;

TEST(LibraryExceptions, CarryTheirExactTextsAndBases) {
    struct Case {
        std::function<void()> raise;
        const char* text;
        // False for the three version errors, whose text is their bare class name.
        bool isRuntimeError;
    };
    using Sync = ECombiSyncMeasurementFailed::Reason;
    const Case cases[] = {
        {[] { throw ENoFirmware(); }, "No firmware", true},
        {[] { throw EInvalidEeprom("Invalid EEPROM header!"); }, "Invalid EEPROM header!", true},
        {[] { throw EInitializationFailed("Old firmware!"); }, "Old firmware!", true},
        {[] { throw EInvalidVersion(1, 2); }, "EInvalidVersion", false},
        {[] { throw EInvalidDriverVersion(1, 2); }, "EInvalidDriverVersion", false},
        {[] { throw EInvalidFirmwareVersion(1, 2); }, "EInvalidFirmwareVersion", false},
        {[] { throw EInvalidVK78CombinedDevice(); }, "Invalid VK78 combi device!", true},
        {[] { throw ECombiSyncMeasurementFailed(Sync::StartFailed); }, "Failed to start sync measurement!!!",
         true},
        {[] { throw ECombiSyncMeasurementFailed(Sync::Timeout); }, "Sync measurement timeout!!!", true},
        {[] { throw ECombiSyncMeasurementFailed(Sync::EdgeNotFound); }, "Failed to find edge location!!!",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The runtime_error handler has to come first: it is also a std::exception, so the general
        // handler would otherwise take every case and fail those marked true.
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(c.isRuntimeError);
            EXPECT_STREQ(e.what(), c.text);
        } catch (const std::exception& e) {
            EXPECT_FALSE(c.isRuntimeError);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(LibraryExceptions, AVersionMismatchReportsRequiredThenActualThroughItsBase) {
    try {
        // All eight 16-bit parts differ, so swapped arguments or a value cut to 32 bits would
        // show.
        throw EInvalidFirmwareVersion(0x0001000200030004u, 0x0005000600070008u);
    } catch (const EInvalidVersion& e) {
        EXPECT_EQ(e.requiredVersion(), 0x0001000200030004u);
        EXPECT_EQ(e.actualVersion(), 0x0005000600070008u);
        EXPECT_STREQ(e.what(), "EInvalidFirmwareVersion");
    }
}
