// The history frame and the analysis page are built when first shown; built then, they show
// what they show when built with the window, after the same start, file and colour changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <filesystem>
#include <string>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/messagebus.h"
#include "core/base/topics.h"
#include "core/document/testdata.h"
#include "ui/analysis/analysispanel.h"
#include "ui/common/latepanel.h"
#include "ui/main/tests/journeys/journey_fixture.h"
#include "ui/measurement/meashispanel.h"
#include "ui/measurement/measurementpanel.h"

namespace {

class LatePanelJourney : public MeasurementJourney {
  protected:
    struct TShown {
        QImage History;
        QImage Analysis;
    };

    TLatePanelHost& host(const char* name) {
        auto* found = window->findChild<TLatePanelHost*>(name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // A fresh start that opens the file and applies the colour scheme, then shows the history tab
    // and the analysis page; early builds both panels with the window, before its first show.
    TShown showAfterOpening(const std::string& file, bool early) {
        std::filesystem::remove(GetIniFileName());
        create();
        if (early) {
            page().HisPanel();
            window->AnalysisPanel();
        }
        show();
        EXPECT_EQ(host("tsHistory").IsBuilt(), early);
        EXPECT_EQ(host("AnalysisPage").IsBuilt(), early);
        dialogs.AnswerOpen(file);
        window->miOpen->trigger();
        EXPECT_TRUE(waitFor([] { return TestData->GetMeasurementCount() == 2; }));
        BroadcastMessage(WM_CHART_COLOR, kSchemeApplied, 0);
        QApplication::processEvents();

        TShown shown;
        page().pcMain->setCurrentIndex(TMeasurementPanel::HistoryTab);
        QApplication::processEvents();
        EXPECT_TRUE(host("tsHistory").IsBuilt());
        shown.History = host("tsHistory").grab().toImage();
        window->miAnalysis->trigger();
        EXPECT_TRUE(waitFor([&] { return window->AnalysisPanel().isVisible(); }));
        QApplication::processEvents();
        shown.Analysis = host("AnalysisPage").grab().toImage();
        window.reset();
        QApplication::processEvents();
        return shown;
    }
};

TEST_F(LatePanelJourney, PanelsBuiltWhenFirstShownShowWhatPanelsBuiltAtOnceShow) {
    start();
    const std::string file = MeasurementFolder + "two.qvm";
    measureAndSave("two.qvm");
    setManual("2 kHz", "50 kHz", "30", false);
    responder.Click(Prompt, "btnOK");
    dialogs.AnswerYesNo(true);
    run();
    ASSERT_EQ(TestData->GetMeasurementCount(), 2);
    window.reset();
    QApplication::processEvents();

    const TShown early = showAfterOpening(file, true);
    const TShown late = showAfterOpening(file, false);
    ASSERT_FALSE(early.History.isNull());
    EXPECT_TRUE(early.History == late.History);
    EXPECT_TRUE(early.Analysis == late.Analysis);
}

TEST_F(LatePanelJourney, AnAnalysisPageThatDrawsTheRunningMeasurementIsBuiltWithTheWindow) {
    for (const bool live : {false, true}) {
        TIniFile ini(GetIniFileName());
        ASSERT_TRUE(ini.WriteBool("Main", "ShowMeasurementInAnalysis", live));
        ASSERT_TRUE(ini.UpdateFile());
        create();
        EXPECT_EQ(host("AnalysisPage").IsBuilt(), live);
        EXPECT_FALSE(host("tsHistory").IsBuilt());
        window.reset();
        QApplication::processEvents();
    }
}

}  // namespace
