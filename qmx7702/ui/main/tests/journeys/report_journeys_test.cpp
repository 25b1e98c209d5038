// Reports made through the whole program under the simulated instrument: a sweep saved, then
// File, Report, the report window filled in as a user would and the folder chosen from a script.
#include <QPushButton>
#include <QRadioButton>
#include <set>

#include "core/base/datestamps.h"
#include "ui/common/qtwindowdialogs.h"
#include "ui/common/radiogroup.h"
#include "ui/main/tests/journeys/measurement_journey.h"
#include "ui/report/reportwin.h"
#include "ui/tests/support/program_folder.h"

namespace {

const QString ReportWindow = "ReportWin";

class ReportJourney : public MeasurementJourney {
  protected:
    void SetUp() override {
        MeasurementJourney::SetUp();
        BuildProgramFolder(GetExeFolder());
        InstallReportWin();
        dialogs.UseReportWindow();
    }
    void TearDown() override {
        InstallReportWindow({});
        MeasurementJourney::TearDown();
    }

    static void chooseItem(QWidget& dialog, const char* group, int index) {
        auto* radioGroup = dialog.findChild<TRadioGroup*>(group);
        ASSERT_NE(radioGroup, nullptr) << group;
        radioGroup->findChildren<QRadioButton*>().at(index)->click();
    }
    static void click(QWidget& dialog, const char* button) {
        auto* found = dialog.findChild<QPushButton*>(button);
        ASSERT_NE(found, nullptr) << button;
        found->click();
    }
    // The one report folder the chosen folder holds, with its files.
    static std::pair<std::string, std::set<std::string>> reportFolderIn(const std::string& chosen) {
        std::vector<std::filesystem::path> folders;
        for (const auto& entry : std::filesystem::directory_iterator(chosen))
            folders.push_back(entry.path());
        EXPECT_EQ(folders.size(), 1u);
        if (folders.empty())
            return {};
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folders.front()))
            files.insert(entry.path().filename().string());
        return {folders.front().filename().string(), files};
    }
};

TEST_F(ReportJourney, ASavedSweepIsReportedAsHtmlAndOpened) {
    start();
    measureAndSave("t1.qvm");
    ASSERT_EQ(TestData->GetMeasurementCount(), 1);

    const std::string chosen = folder.file("Chosen/");
    std::filesystem::create_directories(chosen);
    dialogs.AnswerSelectFolder(chosen);
    responder.Answer(ReportWindow, [](QWidget& dialog) {
        click(dialog, "btnRepAll");
        chooseItem(dialog, "rgFileType", 1);
        chooseItem(dialog, "rgImgFmt", 1);
        click(dialog, "btnGenerate");
    });
    window->miReport->trigger();
    QApplication::processEvents();

    EXPECT_EQ(responder.Answered(), (QStringList{Prompt, ReportWindow}));
    const auto [name, files] = reportFolderIn(chosen);
    EXPECT_TRUE(name.starts_with("t1_Rep_")) << name;
    EXPECT_EQ(name.size(), std::string("t1_Rep_yyyymmdd-hhnnss").size()) << name;
    EXPECT_EQ(files, (std::set<std::string>{"MR_1_M.gif", "MR_1_P.gif", "Logo.gif", "t1.html"}));
    ASSERT_FALSE(dialogs.Calls().empty());
    EXPECT_EQ(dialogs.Calls().back().Function, "OpenWithShell");
    EXPECT_EQ(dialogs.Calls().back().Text, chosen + name + "/t1.html");
    EXPECT_EQ(ReportFolder, chosen);
}

}  // namespace
