/*
 * Works the export menu item of the main window with scripted answers and compares the names in
 * the status line with the files that appeared on disk. Each export's answer is set before the
 * menu item is triggered, since the dialog is answered from it. Where a folder already holds
 * files, it is listed before and after the export, so that only new ones count. The same steps
 * cover exports that succeed, fail or have nothing to write.
 */
#include <gtest/gtest.h>

#include <QStatusBar>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/base/messages.h"
#include "core/document/testdata.h"
#include "core/tests/support/temp_dir.h"
#include "ui/main/tests/mainwin_fixture.h"

namespace {

namespace fs = std::filesystem;

using MainWindowExport = MainWindowTest;

// Gives paths with the folder in front, the form in which the status line names them. Being a set,
// it makes the order of the directory listing irrelevant.
std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.insert(entry.path().string());
    return files;
}

// The files the status line names after "Exported: ", in its order.
std::vector<std::string> namedInStatus(const TMainWin& win) {
    const std::string text = win.sbMain->currentMessage().toStdString();
    const std::string lead = "Exported: ";
    // Searching at position 0 only asks whether the text begins with the lead. Any other status
    // text, an empty one included, gives no names.
    if (text.rfind(lead, 0) != 0)
        return {};
    std::vector<std::string> names;
    // With "Exported: a.csv, b.xml" the first name starts at 10 and the comma is found at 15, so
    // the next starts at 17. No comma follows there, and substr stops at the end of the text.
    // Paths must not contain a comma followed by a space, as they would be split there.
    for (std::size_t start = lead.size();;) {
        const std::size_t comma = text.find(", ", start);
        names.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return names;
        start = comma + 2;
    }
}

// Each measurement gets three points, at 100, 200 and 300 in the first value and -3, -6 and -9 in
// the second. The points go to the last measurement, so it has to be added before them.
void addMeasurements(int count) {
    for (int m = 0; m < count; ++m) {
        TestData->AddMeasurement(TMeasInfo{}, TMeasConfig{});
        for (int i = 1; i <= 3; ++i)
            TestData->GetLastMeasurement()->AddPoint(100.0 * i, -3.0 * i, -10.0, 1.0, 0.7);
    }
}

// Each export names in the status line exactly the files it added to the chosen folder: a CSV
// file, or an IEC XML file per measurement; a failed one leaves no name there.
TEST_F(MainWindowExport, TheStatusLineNamesTheFilesWritten) {
    const TempDir folder;
    TMainWin& win = create();
    show();
    addMeasurements(2);
    TestData->FileName = folder.file("T1winding.qvm");
    const struct {
        TExportType Type;
        std::size_t Files;
        const char* Extension;
    } cases[] = {{TExportType::Csv, 1, ".csv"}, {TExportType::IecXml, 2, ".xml"}};
    // Both exports go into the same folder, so it is listed anew in each pass. Otherwise the CSV
    // file of the first pass would count as written by the second.
    for (const auto& c : cases) {
        const std::set<std::string> before = filesIn(folder.path());
        dialogs.AnswerExport(TExportChoice{folder.path(), c.Type});
        win.miExport->trigger();
        std::set<std::string> added;
        for (const std::string& file : filesIn(folder.path()))
            if (!before.count(file))
                added.insert(file);
        const std::vector<std::string> named = namedInStatus(win);
        // Counted in the list before it becomes a set, because a set would hide a name given
        // twice.
        EXPECT_EQ(named.size(), c.Files) << win.sbMain->currentMessage().toStdString();
        EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), added);
        for (const std::string& file : added)
            EXPECT_EQ(fs::path(file).extension(), c.Extension);
    }

    // This folder is never created, so the export fails. It follows a successful one on purpose:
    // the names that one left in the status line have to disappear.
    dialogs.AnswerExport(TExportChoice{folder.file("missing/"), TExportType::Csv});
    win.miExport->trigger();
    // The only message of the whole test, so the two successful exports showed none.
    EXPECT_EQ(messages(), std::vector<std::string>{StrErrExportFile});
    EXPECT_TRUE(win.sbMain->currentMessage().isEmpty()) << win.sbMain->currentMessage().toStdString();
}

// IEC XML writes a file a measurement: a test without any writes none, and the status line says so
// in place of an earlier export's files.
TEST_F(MainWindowExport, AnExportThatWritesNothingSaysSo) {
    const TempDir folder;
    TMainWin& win = create();
    show();
    TestData->FileName = folder.file("T1winding.qvm");
    // A successful export comes first, so that the status line holds a name which the empty one
    // has to replace.
    dialogs.AnswerExport(TExportChoice{folder.path(), TExportType::Csv});
    win.miExport->trigger();
    ASSERT_EQ(namedInStatus(win).size(), 1u) << "a CSV file holds the nameplate without measurements";
    const std::set<std::string> before = filesIn(folder.path());

    dialogs.AnswerExport(TExportChoice{folder.path(), TExportType::IecXml});
    win.miExport->trigger();
    EXPECT_EQ(filesIn(folder.path()), before);
    EXPECT_EQ(win.sbMain->currentMessage().toStdString(), StrExportNothing);
    // Having nothing to write is no error: the status line says so and no message box appears.
    EXPECT_EQ(messages(), std::vector<std::string>{});
}

// The same menu item exports the analysis once its page has been opened, so the page is chosen
// before the export is triggered.
TEST_F(MainWindowExport, AnAnalysisExportIsNamedToo) {
    const TempDir folder;
    TMainWin& win = create();
    show();
    win.miAnalysis->trigger();
    AnalysisData->FileName = folder.file("A1.qva");
    dialogs.AnswerExport(TExportChoice{folder.path(), TExportType::Csv});
    win.miExport->trigger();
    const std::set<std::string> written = filesIn(folder.path());
    // Has to hold before the first entry is read below, since an empty set has none.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(namedInStatus(win), std::vector<std::string>{*written.begin()});
    EXPECT_EQ(fs::path(*written.begin()).extension(), ".csv");
}

}  // namespace
