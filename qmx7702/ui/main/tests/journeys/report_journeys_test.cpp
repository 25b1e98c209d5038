// Reports made through the whole program under the simulated instrument: a sweep saved, then
// File, Report, the report window filled in as a user would and the folder chosen from a script.
#include <set>
#include <string>

#include "ui/main/tests/journeys/journey_fixture.h"
#include "ui/main/tests/journeys/report_journey.h"

namespace {

TEST_F(MeasurementJourney, ASavedSweepIsReportedAsHtmlAndOpened) {
    const TReportWindowInUse reportWindow(dialogs);
    start();
    measureAndSave("t1.qvm");
    ASSERT_EQ(TestData->GetMeasurementCount(), 1);

    const std::string chosen = folder.file("Chosen/");
    std::filesystem::create_directories(chosen);
    dialogs.AnswerSelectFolder(chosen);
    responder.Answer(ReportWindow, [](QWidget& dialog) {
        ClickButton(dialog, "btnRepAll");
        GenerateHtmlWithGifs(dialog);
    });
    window->miReport->trigger();
    QApplication::processEvents();

    EXPECT_EQ(responder.Answered(), (QStringList{Prompt, ReportWindow}));
    const auto [name, files] = OnlyReportFolderIn(chosen);
    EXPECT_TRUE(name.starts_with("t1_Rep_")) << name;
    EXPECT_EQ(name.size(), std::string("t1_Rep_yyyymmdd-hhnnss").size()) << name;
    EXPECT_EQ(files, (std::set<std::string>{"MR_1_M.gif", "MR_1_P.gif", "Logo.gif", "t1.html"}));
    ASSERT_FALSE(dialogs.Calls().empty());
    EXPECT_EQ(dialogs.Calls().back().Function, "OpenWithShell");
    EXPECT_EQ(dialogs.Calls().back().Text, chosen + name + "/t1.html");
    EXPECT_EQ(ReportFolder, chosen);
}

// Without a desktop application for HTML the report is still made, and the user is told where.
TEST_F(MeasurementJourney, AReportTheDesktopCannotOpenIsNamedWithItsFolder) {
    const TReportWindowInUse reportWindow(dialogs);
    start();
    measureAndSave("t1.qvm");
    dialogs.NoDesktopHandler();
    const std::string chosen = folder.file("Chosen/");
    std::filesystem::create_directories(chosen);
    dialogs.AnswerSelectFolder(chosen);
    responder.Answer(ReportWindow, [](QWidget& dialog) {
        ClickButton(dialog, "btnRepAll");
        GenerateHtmlWithGifs(dialog);
    });
    window->miReport->trigger();
    QApplication::processEvents();

    const auto [name, files] = OnlyReportFolderIn(chosen);
    ASSERT_TRUE(files.contains("t1.html"));
    ASSERT_FALSE(dialogs.Calls().empty());
    const TDialogCall& told = dialogs.Calls().back();
    EXPECT_EQ(told.Function, "ShowMessage");
    EXPECT_EQ(told.Text,
              "The report has been written, but no program was found to open it.\r\n\r\nOpen it with a web "
              "browser:\r\nFile: \"t1.html\"\r\nFolder: \"" + chosen + name + "\"");
}

}  // namespace
