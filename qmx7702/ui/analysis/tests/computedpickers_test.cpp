/*
 * Checks the two pickers that compute a new curve from existing ones, the difference and the
 * coherence. Each test fills slots of a curve array, queues answers for the picker and for the
 * slot popup it opens, and then calls Execute. That call returns the output slot, or 0 if no curve
 * was made. ScriptedDialogs collects the messages shown, so a test can tell a refusal with a
 * reason from a silent success. Slots count from 1, while the widget arrays of the windows count
 * from 0.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <cmath>
#include <string>
#include <vector>

#include "core/analysis/curvearray.h"
#include "core/document/testdata.h"
#include "core/exchange/iecxml_export.h"
#include "core/exchange/iecxml_import.h"
#include "core/tests/support/temp_dir.h"
#include "ui/analysis/anacurvecohselwin.h"
#include "ui/analysis/anacurvediffselwin.h"
#include "ui/analysis/anacurveselwin.h"
#include "ui/analysis/pickerstep.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/press_on.h"
#include "ui/tests/support/scripted_dialogs.h"

namespace {

// A logarithmic sweep of 21 points from start to stop with magnitude offset dB.
TMeasurementData sweep(double start, double stop, double offset) {
    // The stage must agree with the loop, which adds 21 points for i from 0 to 20. From 10 Hz to 1
    // MHz, i = 4 gives 10 * 100000^0.2 = 100 Hz, where an offset of 3 yields 3 - 20 = -17 dB.
    TMeasConfig config;
    config.SetStages({{start, stop, 1, 21}});
    TMeasurementData m(TMeasInfo(), config);
    for (int i = 0; i <= 20; ++i) {
        const double f = start * std::pow(stop / start, i / 20.0);
        m.AddPoint(f, offset - 10.0 * std::log10(f), -30.0 + i, 2.0, 1.0);
    }
    return m;
}

void useSweep(TCurveArray& curves, int slot, double start, double stop, const std::string& title,
              double offset = 0) {
    curves.SetMeasurementCurve(slot, "", sweep(start, stop, offset), slot, TDUTInfo());
    curves.SetTitle(slot, title);
}

// Presses each step's swatch in turn; the popups pick the slots.
void pickDifference(AutoResponder& responder, std::vector<int> order, std::vector<int> chosen) {
    // The order is captured by value because the handler runs during Execute, after this function
    // has returned. It holds step indexes from 0, whereas chosen holds slot numbers from 1, in the
    // order in which the popups open.
    responder.Answer("AnaCurveDiffSelWin", [order](QWidget& dialog) {
        auto& picker = static_cast<TAnaCurveDiffSelWin&>(dialog);
        for (const int step : order)
            pressOn(*picker.Steps[static_cast<std::size_t>(step)]->Swatch);
    });
    for (const int slot : chosen)
        responder.Click("AnaCurveSelWin", QString("sbCurve%1").arg(slot));
}

TEST(AnaCurveDiffSelWin, AGoodPairMakesTheDifferenceCurve) {
    TCurveArray curves;
    // The ranges differ but overlap from 100 Hz to 1 MHz, which is enough for a difference.
    useSweep(curves, 1, 10.0, 1e6, "a", 3.0);
    useSweep(curves, 2, 100.0, 2e6, "b");
    TAnaCurveSelWin popup(curves);
    TAnaCurveDiffSelWin window(curves, popup);
    ScriptedDialogs dialogs;
    AutoResponder responder;
    pickDifference(responder, {0, 1, 2}, {1, 2, 5});
    EXPECT_EQ(window.Execute(), 5);
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_TRUE(curves.IsUsed(5));
    EXPECT_EQ(curves.GetCurveType(5), TCurveType::Difference);
    EXPECT_EQ(curves.GetTitle(5), "[a] - [b]");
    EXPECT_EQ(curves.GetSource(5, 1), 1);
    EXPECT_EQ(curves.GetSource(5, 2), 2);
    EXPECT_GT(curves.GetResult(5).GetCount(), 0);
}

TEST(AnaCurveDiffSelWin, CurvesWithoutACommonRangeMakeNothing) {
    TCurveArray curves;
    // The first curve ends at 1 kHz and the second starts at 2 kHz, so there is no overlap. The
    // message must give both ranges by slot number, and the output slot has to stay unused.
    useSweep(curves, 1, 10.0, 1e3, "a");
    useSweep(curves, 2, 2e3, 2e6, "b");
    TAnaCurveSelWin popup(curves);
    TAnaCurveDiffSelWin window(curves, popup);
    ScriptedDialogs dialogs;
    AutoResponder responder;
    pickDifference(responder, {0, 1, 2}, {1, 2, 3});
    EXPECT_EQ(window.Execute(), 0);
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"No common frequency range between following "
                                       "curves!\r\n\r\n1: 10 Hz -- 1 kHz\r\n2: 2 kHz -- 2 MHz"});
    EXPECT_FALSE(curves.IsUsed(3));
}

TEST(AnaCurveDiffSelWin, StepsGoInOrderAndOfferOnlyMeasurementCurves) {
    TCurveArray curves;
    useSweep(curves, 1, 10.0, 1e6, "a");
    TCurve& difference = curves.GetCurve(2);
    difference.Used = 1;
    difference.CurveType = TCurveType::Difference;
    TAnaCurveSelWin popup(curves);
    TAnaCurveDiffSelWin window(curves, popup);
    AutoResponder responder;
    // Starts as true, so the check after Execute also fails if the popup never opened.
    bool differenceOffered = true;
    // Curve 2 and the output do not react before curve 1; the popup of curve 1 offers slot 1 only.
    responder.Answer("AnaCurveDiffSelWin", [&](QWidget& dialog) {
        // Pressed from last to first: only one popup answer is queued, for the press on step 0.
        // That press returns once the popup is answered, so the choice can be checked on the next
        // line.
        pressOn(*window.Steps[2]->Swatch);
        pressOn(*window.Steps[1]->Swatch);
        pressOn(*window.Steps[0]->Swatch);
        EXPECT_EQ(window.Steps[0]->Chosen(), 1);
        EXPECT_TRUE(window.Steps[1]->Awaiting());
        static_cast<QDialog&>(dialog).reject();
    });
    responder.Answer("AnaCurveSelWin", [&](QWidget& dialog) {
        // Button 1 belongs to slot 2, which holds the difference curve.
        differenceOffered = popup.Buttons[1]->isEnabled();
        dialog.findChild<QToolButton*>("sbCurve1")->click();
    });
    EXPECT_EQ(window.Execute(), 0);
    EXPECT_FALSE(differenceOffered);
    EXPECT_FALSE(curves.IsUsed(3));
}

// Slots 1, 2 and 4 hold measurement curves with overlapping ranges, slot 3 a difference curve that
// cannot be a source. Slots 5 and 6 are left free for the output.
class AnaCurveCohSelWinTest : public testing::Test {
  protected:
    AnaCurveCohSelWinTest() {
        useSweep(curves, 1, 10.0, 1e6, "a");
        useSweep(curves, 2, 100.0, 2e6, "b", 1.0);
        useSweep(curves, 4, 10.0, 1e6, "c", 2.0);
        TCurve& difference = curves.GetCurve(3);
        difference.Used = 1;
        difference.CurveType = TCurveType::Difference;
    }
    // Checks slots 1 and 2 and picks slot 5 for the output; the picker's result.
    int cohereFirstTwoIntoSlot5() {
        // The responder is local, so each call starts with fresh answers and the helper can be
        // used twice in one test. Calling setChecked(true) leaves a box on if it is on already, so
        // a second call cannot clear the choice of the first.
        AutoResponder responder;
        responder.Answer("AnaCurveCohSelWin", [&](QWidget&) {
            window.cbSources[0]->setChecked(true);
            window.cbSources[1]->setChecked(true);
            pressOn(*window.imgOutput);
        });
        responder.Click("AnaCurveSelWin", "sbCurve5");
        return window.Execute();
    }
    // The declaration order matters: members are initialised from top to bottom, and the popup
    // takes the curves, the window both. The constructor body fills the slots only after that, so
    // the window has to pick up curves set after it was built.
    TCurveArray curves;
    TAnaCurveSelWin popup{curves};
    TAnaCurveCohSelWin window{curves, popup};
    ScriptedDialogs dialogs;
};

TEST_F(AnaCurveCohSelWinTest, TwoSourcesMakeTheCoherenceCurve) {
    AutoResponder responder;
    bool outputEnabledWithOne = true;
    bool differenceOffered = true;
    responder.Answer("AnaCurveCohSelWin", [&](QWidget&) {
        differenceOffered = window.cbSources[2]->isEnabled();
        // The first source is chosen by a press on its image and the second through its check box;
        // both ways must count towards the two that enable the output.
        pressOn(*window.imgSources[0]);
        outputEnabledWithOne = window.lblOutput->isEnabled();
        window.cbSources[1]->setChecked(true);
        EXPECT_TRUE(window.lblOutput->isEnabled());
        pressOn(*window.imgOutput);
    });
    responder.Click("AnaCurveSelWin", "sbCurve6");
    EXPECT_EQ(window.Execute(), 6);
    EXPECT_FALSE(outputEnabledWithOne);
    EXPECT_FALSE(differenceOffered);
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_EQ(curves.GetTitle(6), "C[a][b]");
    EXPECT_EQ(curves.GetCurveType(6), TCurveType::Coherence);
    // The sources are stored as slot numbers, not as check box indexes.
    EXPECT_EQ(curves.GetCurve(6).CoherenceSources, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_GT(curves.GetResult(6).GetCount(), 0);
}

TEST_F(AnaCurveCohSelWinTest, OneSourceIsRefusedWithoutAPopup) {
    AutoResponder responder;
    responder.Answer("AnaCurveCohSelWin", [&](QWidget& dialog) {
        // Index 3 is slot 4, a valid measurement curve, so the refusal can only come from the
        // number of sources.
        window.cbSources[3]->setChecked(true);
        pressOn(*window.imgOutput);  // an unexpected slot popup would fail the responder
        EXPECT_TRUE(dialog.isVisible());
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_EQ(window.Execute(), 0);
    // The picker stays open after this message, which is why the handler has to reject it to end
    // Execute.
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"At least 2 curves have to be selected!"});
    EXPECT_FALSE(curves.IsUsed(6));
}

TEST_F(AnaCurveCohSelWinTest, SourcesWithoutACommonRangeAreListedByTitle) {
    // Replaces the curve in slot 2 by one that starts at 2 MHz, above the 1 MHz where slot 1 ends.
    // Here the message lists titles instead of slot numbers and ends each entry with a line break.
    useSweep(curves, 2, 2e6, 5e6, "b");
    EXPECT_EQ(cohereFirstTwoIntoSlot5(), 0);
    EXPECT_EQ(
        dialogs.Messages(),
        std::vector<std::string>{"No common frequency range between following curves!\r\n\r\na: 10 Hz -- 1 "
                                 "MHz\r\nb: 2 MHz -- 5 MHz\r\n"});
    EXPECT_FALSE(curves.IsUsed(5));
}

// A curve read from IEC XML has no measured voltages, which the coherence is computed from: the
// message names it; with measured curves alone the same choice succeeds.
TEST_F(AnaCurveCohSelWinTest, ACurveWithoutMeasuredVoltagesIsNamed) {
    const TempDir folder;
    TTestData measured;
    // The sweep covers the same 10 Hz to 1 MHz as slot 1, so a missing common range cannot be the
    // cause of the refusal.
    measured.AddMeasurementCopy(sweep(10.0, 1e6, 1.0));
    std::vector<std::string> written;
    ASSERT_TRUE(ExportIecXml(measured, folder.file("T1.xml"), &written));
    // An ASSERT rather than an EXPECT, because written[0] is read below and must exist.
    ASSERT_EQ(written.size(), 1u);
    TTestData imported;
    ASSERT_TRUE(ImportIecFile(imported, written[0], true));
    curves.SetMeasurementCurve(2, "", *imported.GetMeasurement(0), 2, TDUTInfo());
    curves.SetTitle(2, "T1 imported");
    EXPECT_EQ(cohereFirstTwoIntoSlot5(), 0);
    EXPECT_EQ(
        dialogs.Messages(),
        std::vector<std::string>{"The curve \"T1 imported\" has no measured voltages U1 and U2, which a "
                                 "coherence is computed from:\r\nit cannot take part. Curves imported from "
                                 "IEC XML files have none."});
    EXPECT_FALSE(curves.IsUsed(5));

    // Only the curve in slot 2 changes, back to one with measured voltages; the sources and the
    // output slot are as before.
    useSweep(curves, 2, 10.0, 1e6, "T1 measured", 1.0);
    EXPECT_EQ(cohereFirstTwoIntoSlot5(), 5);
    // The messages add up over the whole test, so a count of 1 means that the second run showed
    // none.
    EXPECT_EQ(dialogs.Messages().size(), 1u) << "no message besides the first";
}

}  // namespace
