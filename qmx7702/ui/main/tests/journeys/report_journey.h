#pragma once
// What the report journeys share: the program's report window in place of a scripted answer, the
// window's controls worked as a user works them, and the report folder a report left.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/base/folders.h"
#include "ui/common/qtwindowdialogs.h"
#include "ui/common/radiogroup.h"
#include "ui/report/reportwin.h"
#include "ui/tests/support/program_folder.h"
#include "ui/tests/support/scripted_dialogs.h"

inline const QString ReportWindow = "ReportWin";

// For its lifetime reports run the report window, with the style sheets and the logo in the
// program folder.
class TReportWindowInUse {
  public:
    explicit TReportWindowInUse(ScriptedDialogs& dialogs) {
        BuildProgramFolder(GetExeFolder());
        InstallReportWin();
        dialogs.UseReportWindow();
    }
    ~TReportWindowInUse() { InstallReportWindow({}); }
    TReportWindowInUse(const TReportWindowInUse&) = delete;
    TReportWindowInUse& operator=(const TReportWindowInUse&) = delete;
};

inline void ChooseItem(QWidget& dialog, const char* group, int index) {
    auto* radioGroup = dialog.findChild<TRadioGroup*>(group);
    ASSERT_NE(radioGroup, nullptr) << group;
    radioGroup->findChildren<QRadioButton*>().at(index)->click();
}

inline void ClickButton(QWidget& dialog, const char* button) {
    auto* found = dialog.findChild<QPushButton*>(button);
    ASSERT_NE(found, nullptr) << button;
    found->click();
}

// The report window's answer: HTML with GIF images, generated (into the scripted folder).
inline void GenerateHtmlWithGifs(QWidget& dialog) {
    ChooseItem(dialog, "rgFileType", 1);
    ChooseItem(dialog, "rgImgFmt", 1);
    ClickButton(dialog, "btnGenerate");
}

// The one report folder the chosen folder holds, and its files.
inline std::pair<std::string, std::set<std::string>> OnlyReportFolderIn(const std::string& chosen) {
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
