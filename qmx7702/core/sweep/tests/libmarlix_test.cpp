/*
 * Checks that loading the instrument library fills the table of its functions, that unloading
 * empties it again, and that gaps in it are reported by name. StandInLibrary takes the real
 * library's place for the scope it is declared in and counts the init and exit calls it receives.
 * The last case checks the conversion of packed dates apart from any library.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/sweep/libmarlix.h"
#include "core/sweep/tests/standin_fixture.h"
#include "core/sweep/vk7hardware.h"

namespace {

TEST(LibMarlixBinding, LoadsEveryNameInitialisesOnceAndUnloadsToAnEmptyTable) {
    StandInLibrary standIn;
    ASSERT_TRUE(LoadInstrumentLibrary("libmarlix"));
    EXPECT_TRUE(MissingLibraryFunctions(false).empty());
    EXPECT_EQ(standIn.record().LibInitCalls, 1);
    // Loading again while loaded changes nothing.
    EXPECT_TRUE(LoadInstrumentLibrary("libmarlix"));
    EXPECT_EQ(standIn.record().LibInitCalls, 1);

    EXPECT_TRUE(UnloadInstrumentLibrary());
    EXPECT_FALSE(IsInstrumentLibraryLoaded());
    EXPECT_EQ(standIn.record().LibExitCalls, 1);
    // After unloading, every bound name counts as missing. A second unload still reports success
    // but must not call the library's exit again.
    EXPECT_EQ(MissingLibraryFunctions(false).size(), static_cast<std::size_t>(kLibMarlixBoundCount));
    EXPECT_TRUE(UnloadInstrumentLibrary());
    EXPECT_EQ(standIn.record().LibExitCalls, 1);

    ASSERT_TRUE(LoadInstrumentLibrary("libmarlix"));
    // The record keeps counting across the reload, so 2 means one initialisation per actual load.
    EXPECT_EQ(standIn.record().LibInitCalls, 2);
    EXPECT_TRUE(MissingLibraryFunctions(false).empty());
}

TEST(LibMarlixBinding, NothingLoadsWithoutALoadableLibrary) {
    const std::string file = InstrumentLibraryFileName("libmarlix");
    EXPECT_EQ(file, GetExeFolder() + "libmarlix.so");
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "a file that is no shared object" : "no file");
        if (present)
            writeFileBytes(file, "not a library\n");
        EXPECT_FALSE(LoadInstrumentLibrary("libmarlix"));
        EXPECT_FALSE(IsInstrumentLibraryLoaded());
        // Without a library the hardware class must answer with version 0 and a refused open
        // instead of calling through an empty table.
        TVK7Hardware hardware;
        EXPECT_EQ(hardware.GetLibraryVersion(), 0u);
        EXPECT_FALSE(hardware.Open());
        std::filesystem::remove(file);
    }
}

TEST(LibMarlixBinding, TheVariantWithoutScpStartMissesOnlyThatCalledFunction) {
    StandInLibrary standIn(QMX_STANDIN_NO_SCPSTART_LIBRARY);
    // One absent function does not make the load fail; it only shows up in the list of missing
    // names.
    ASSERT_TRUE(LoadInstrumentLibrary("libmarlix"));
    EXPECT_EQ(MissingLibraryFunctions(false), std::vector<std::string>{"ScpStart"});
    EXPECT_EQ(MissingLibraryFunctions(true), std::vector<std::string>{"ScpStart"});
}

// The year is in the upper 16 bits, then one byte each for month and day: 0x07E80C1F splits into
// 0x07E8 = 2024, 0x0C = 12 and 0x1F = 31. An impossible date gives 0 and is not rolled over into
// the next month.
TEST(LibMarlixBinding, PackedDatesBecomeDatesOrZero) {
    const struct {
        std::uint32_t packed;
        TDateTime date;
    } cases[] = {
        {0, 0.0},
        {0x07E80C1F, 45657.0},  // 2024-12-31
        {0x07E80D01, 0.0},      // month 13
        {0x07E8021E, 0.0},      // 30 February
        {0x07E80200, 0.0},      // day 0
        {0x07E8021D, 45351.0},  // 29 February of a leap year
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackedDateToDateTime(c.packed), c.date) << std::hex << c.packed;
}

}  // namespace
