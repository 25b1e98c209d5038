/*
 * Covers what the main window checks when it is first shown: the instrument library, its version
 * and the calibration. A test prepares the files and answers, creates the window and shows it,
 * then reads the dialogs, the global state and the broadcasts on the bus. Preparations must come
 * before the window is shown, because the checks run during that first show. Empty parameters are
 * passed where the checks are wanted, as the fixture starts the simulation by default.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/messages.h"
#include "core/base/programswitches.h"
#include "core/base/topics.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/tests/standin_fixture.h"
#include "core/sweep/libmarlix.h"
#include "ui/main/messagetext.h"
#include "ui/main/tests/mainwin_fixture.h"
#include "ui/tests/support/program_folder.h"

namespace {

using MainWindowFirstShow = MainWindowTest;

// Asks the window for the path, so that the file removed and the name expected in the messages are
// the ones the program uses.
std::string library() {
    return TMainWin::GetLibraryFileName();
}

struct TVersionCase {
    std::uint64_t Version;
    const std::string* Message;  // none for a current library
};

TEST_F(MainWindowFirstShow, TheLibraryVersionDecidesTheWarning) {
    BuildProgramFolder(GetExeFolder());  // with the default calibration: no calibration question
    // The highest version gives no warning, the middle one counts as out of date and the lowest as
    // wrong.
    const TVersionCase cases[] = {{0x0000000700020002, nullptr},
                                  {0x0000000600000000, &StrDllFileOutOfDate},
                                  {0x0000000500060001, &StrDllFileWrongVer}};
    for (const TVersionCase& c : cases) {
        SCOPED_TRACE(c.Version);
        StandInLibrary standIn;
        standIn.script([&](TStandInScript& s) { s.Version = c.Version; });
        // Messages pile up over the passes, so only those after this count belong to the current
        // one. The third pass starts at 1, from the warning of the second.
        const std::size_t before = messages().size();
        create({});
        show();
        std::vector<std::string> expected;
        if (c.Message)
            expected.push_back(FillMessage(*c.Message, {library()}));
        const std::vector<std::string> shown = messages();
        EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(before), shown.end()), expected);
        // Holds for all three versions: an unsuitable version brings a warning, but the library
        // still counts as found.
        EXPECT_TRUE(LibraryFileFound);
        EXPECT_TRUE(FactCalibrationData->Valid);
        EXPECT_TRUE(FactCalibrationData->DefaultFile);
        window.reset();
    }
}

TEST_F(MainWindowFirstShow, WithoutTheLibraryTheSimulationRunsAndTheUserIsTold) {
    BuildProgramFolder(GetExeFolder());
    // Only the library is taken away. The default calibration stays, so the missing library is the
    // one thing to report.
    std::filesystem::remove(library());
    create({});
    show();
    EXPECT_EQ(messages(), std::vector<std::string>{FillMessage(StrDllFileMissing, {library()})});
    EXPECT_FALSE(LibraryFileFound);
    EXPECT_FALSE(IsInstrumentLibraryLoaded());  // the device thread drives the simulation
    EXPECT_TRUE(window->Receiver->IsRegistered());
    EXPECT_EQ(broadcast(WM_SYSTEM_STATE).size(), 1u);
}

TEST_F(MainWindowFirstShow, SimulationChecksNeitherLibraryNorCalibration) {
    create({"/sim"});
    show();
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_FALSE(window->TerminationRequested());
    // Reading the broadcasts empties the queue, so the result is kept for the checks below.
    const auto states = broadcast(WM_SYSTEM_STATE);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].wparam, kSystemStarted);
    EXPECT_EQ(states[0].lparam, 0u);
}

TEST_F(MainWindowFirstShow, TheUsersCalibrationWinsOverTheDefaultOne) {
    BuildProgramFolder(GetExeFolder());
    // The copy has the same contents as the default file, so only DefaultFile can tell which of
    // the two was loaded.
    std::filesystem::copy_file(GetDefaultCalibrationFileName(), GetCalibrationFileName());
    create({});
    show();
    EXPECT_TRUE(FactCalibrationData->Valid);
    EXPECT_FALSE(FactCalibrationData->DefaultFile);
    EXPECT_FALSE(window->TerminationRequested());
}

TEST_F(MainWindowFirstShow, WithoutAnyCalibrationTheUserDecides) {
    // No calibration is put in place here. Answering yes goes on without a valid one, answering no
    // asks for the program to end.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        dialogs.AnswerYesNo(yes);
        create({});
        show();
        // The last dialog is taken, since others, such as one about the library, may come before
        // it.
        const TDialogCall& question = dialogs.Calls().back();
        EXPECT_EQ(question.Function, "AskYesNo");
        EXPECT_EQ(question.Text, StrCaliFileMissing);
        EXPECT_FALSE(FactCalibrationData->Valid);
        EXPECT_EQ(window->TerminationRequested(), !yes);
        // The views initialise themselves only when the program goes on.
        EXPECT_EQ(broadcast(WM_SYSTEM_STATE).size(), yes ? 1u : 0u);
        window.reset();
    }
}

TEST_F(MainWindowFirstShow, AnUnreadableCalibrationEndsTheProgram) {
    // The file is there but cannot be read, a different case from a missing one: the program is to
    // end without any answer being scripted.
    writeFileBytes(GetCalibrationFileName(), "not a calibration\r\n");
    create({});
    show();
    EXPECT_EQ(messages().back(), StrErrLoadCaliFile);
    EXPECT_FALSE(FactCalibrationData->Valid);
    EXPECT_TRUE(window->TerminationRequested());
    // No start is broadcast, so the views are not told to initialise themselves in a program that
    // is about to end.
    EXPECT_TRUE(broadcast(WM_SYSTEM_STATE).empty());
}

}  // namespace
