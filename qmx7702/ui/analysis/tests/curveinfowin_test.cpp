/*
 * Runs the curve information dialog against a small array and checks what it shows and what it
 * writes back. Each test builds the array with fourCurves and passes a lambda to run, which hands
 * it the open dialog while Execute is still waiting. The lambda works the widgets and has to end
 * with OK or Close, whose click decides the result of Execute. The window object outlives the
 * dialog, so its labels and the array can be checked afterwards.
 */
#include "ui/analysis/curveinfowin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/analysis/curvearray.h"
#include "core/base/messagebus.h"
#include "core/base/queuereceiver.h"
#include "core/base/topics.h"
#include "ui/chart/chartsettings.h"
#include "ui/common/busreceiver.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/tests/support/auto_responder.h"

namespace {

// The single point lies at the start of the first stage; stages must hold at least one entry,
// because front() on an empty vector is undefined.
TMeasurementData sweep(const std::vector<TSweepStage>& stages) {
    TMeasConfig config;
    config.SetStages(stages);
    TMeasurementData m(TMeasInfo(), config);
    m.AddPoint(stages.front().StartFrequency, -3.0, 10.0, 1.0, 0.5);
    return m;
}

// Slots 1 and 2 measurements titled a and b; 3 their difference; 4 their coherence.
TCurveArray fourCurves() {
    TCurveArray curves;
    curves.SetMeasurementCurve(1, "/data/t1.qvm", sweep({{10.0, 1e6, 1, 100}}), 1, TDUTInfo());
    curves.SetMeasurementCurve(
        2, "/data/t2.qvm", sweep({{10.0, 1e3, 1, 10}, {1e3, 1e5, 0, 20}, {1e5, 1e6, 1, 30}}), 2, TDUTInfo());
    curves.SetTitle(1, "a");
    curves.SetTitle(2, "b");
    TCurve& difference = curves.GetCurve(3);
    difference.Used = 1;
    difference.CurveType = TCurveType::Difference;
    difference.Title = "[a] - [b]";
    // Sources are slot numbers, not indexes. No limit is set here, so the tests start from the
    // array's own: switched off, 5 dB for magnitude and 10 ° for phase.
    difference.Source1 = 1;
    difference.Source2 = 2;
    TCurve& coherence = curves.GetCurve(4);
    coherence.Used = 1;
    coherence.CurveType = TCurveType::Coherence;
    coherence.Title = "C[a][b]";
    coherence.CoherenceSources = {1, 2};
    return curves;
}

// Runs the window on the slot and display; the action sees it shown and closes it.
bool run(TCurveInfoWin& window, TCurveArray& curves, std::int32_t slot, std::int32_t display,
         const std::function<void(TCurveInfoWin&)>& action) {
    AutoResponder responder;
    // The answer is registered before Execute, which returns only after the dialog has closed. The
    // lambda uses the typed window because the responder hands over a plain QWidget.
    responder.Answer("CurveInfoWin", [&](QWidget&) { action(window); });
    return window.Execute(curves, slot, display);
}

TEST(CurveInfoWin, TheLimitIsParsedClampedAndStoredPerDisplay) {
    struct Case {
        std::int32_t Display;
        const char* Typed;
        double Stored;
        const char* Shown;
    };
    // Text without a unit counts in the display's base unit: 500 becomes 500 S and is cut to 100
    // S, 2k becomes 2000 Ω. Magnitude is capped at 100 dB, and -4 for phase is raised to 0.
    for (const Case& c :
         {Case{cdAdmittance, "20 mS", 0.02, "20 mS"}, Case{cdAdmittance, "500", 100.0, "100 S"},
          Case{cdMagnitude, "150 dB", 100.0, "100 dB"}, Case{cdPhase, "-4", 0.0, "0 °"},
          Case{cdImpedance, "2k", 2000.0, "2 kΩ"}, Case{cdRatio, "0.5", 0.5, "0.5"}}) {
        TCurveArray curves = fourCurves();
        TCurveInfoWin window;
        QString shown;
        EXPECT_TRUE(run(window, curves, 3, c.Display, [&](TCurveInfoWin& w) {
            w.rbWithLimit->setChecked(true);
            w.edLimit->setText(c.Typed);
            // setText does not emit editingFinished, so the signal is raised by hand to stand for
            // leaving the field.
            emit w.edLimit->editingFinished();
            shown = w.edLimit->text();
            w.btnOK->click();
        })) << c.Typed;
        EXPECT_EQ(shown.toStdString(), c.Shown) << c.Typed;
        EXPECT_TRUE(curves.GetLimitFlag(3, c.Display)) << c.Typed;
        EXPECT_NEAR(curves.GetLimitValue(3, c.Display), c.Stored, 1e-12) << c.Typed;
        EXPECT_EQ(window.lblPlus->text().toStdString(), std::string("+") + c.Shown);
    }
}

TEST(CurveInfoWin, OkStoresEvenATypedLimitThatWasNotLeftAndOnlyForItsDisplay) {
    TCurveArray curves = fourCurves();
    TCurveInfoWin window;
    const double phaseBefore = curves.GetLimitValue(3, cdPhase);
    run(window, curves, 3, cdAdmittance, [](TCurveInfoWin& w) {
        w.rbWithLimit->setChecked(true);
        // Without editingFinished the field still reads 500 when OK is clicked, so OK itself has
        // to parse and clamp it.
        w.edLimit->setText("500");
        w.btnOK->click();
    });
    EXPECT_DOUBLE_EQ(curves.GetLimitValue(3, cdAdmittance), 100.0);
    EXPECT_DOUBLE_EQ(curves.GetLimitValue(3, cdPhase), phaseBefore);

    // An unreadable limit stays as typed and marks nothing.
    run(window, curves, 3, cdMagnitude, [](TCurveInfoWin& w) {
        w.edLimit->setText("lots");
        emit w.edLimit->editingFinished();
        EXPECT_EQ(w.edLimit->text(), "lots");
        w.btnOK->click();
    });
    // The limit does not fall back to the former 5 dB but becomes NaN. NaN equals nothing, itself
    // included, so the check uses isnan.
    EXPECT_TRUE(std::isnan(curves.GetLimitValue(3, cdMagnitude)));
}

TEST(CurveInfoWin, TheTitleChangesOnlyOnOkAndNeverToBlank) {
    TCurveArray curves = fourCurves();
    TCurveInfoWin window;
    EXPECT_FALSE(run(window, curves, 3, cdMagnitude, [](TCurveInfoWin& w) {
        w.edTitle->setText("other");
        w.rbWithLimit->setChecked(true);
        w.edLimit->setText("1 dB");
        w.btnClose->click();
    }));
    EXPECT_EQ(curves.GetTitle(3), "[a] - [b]");
    EXPECT_FALSE(curves.GetLimitFlag(3, cdMagnitude));
    EXPECT_DOUBLE_EQ(curves.GetLimitValue(3, cdMagnitude), 5.0);

    EXPECT_TRUE(run(window, curves, 1, cdMagnitude, [](TCurveInfoWin& w) {
        // Three spaces make a title that is blank but not empty, so testing for an empty string
        // would not catch it. OK still succeeds and the old title stays.
        w.edTitle->setText("   ");
        w.btnOK->click();
    }));
    EXPECT_EQ(curves.GetTitle(1), "a");
    run(window, curves, 1, cdMagnitude, [](TCurveInfoWin& w) {
        w.edTitle->setText("renamed");
        w.btnOK->click();
    });
    EXPECT_EQ(curves.GetTitle(1), "renamed");
}

TEST(CurveInfoWin, EachKindShowsItsOwnBody) {
    TCurveArray curves = fourCurves();
    TCurveInfoWin window;
    run(window, curves, 1, cdMagnitude, [](TCurveInfoWin& w) {
        EXPECT_EQ(w.windowTitle(), "Measurement Curve: (t1.qvm)");
        EXPECT_TRUE(w.pcMeasurement->isVisible());
        EXPECT_FALSE(w.pnlDifference->isVisible());
        // isHidden asks whether the widget itself was hidden. isVisible would also be false for a
        // shown panel on a tab that is not in front.
        EXPECT_FALSE(w.pnlSingleStage->isHidden());
        EXPECT_TRUE(w.sgStages->isHidden());
        EXPECT_EQ(w.lblSweepPoints->text(), "100");
        EXPECT_EQ(w.lblFrequency->text(), "10 Hz --> 1 MHz");
        EXPECT_EQ(w.focusWidget(), w.btnClose);
        w.btnClose->click();
    });
    run(window, curves, 2, cdMagnitude, [](TCurveInfoWin& w) {
        EXPECT_TRUE(w.pnlSingleStage->isHidden());
        ASSERT_FALSE(w.sgStages->isHidden());
        // item() returns null for a missing row, so the three stages are counted before any cell
        // is read.
        ASSERT_EQ(w.sgStages->rowCount(), 3);
        EXPECT_EQ(w.sgStages->horizontalHeaderItem(4)->text(), "Points");
        EXPECT_EQ(w.sgStages->item(1, 1)->text(), "1 kHz");
        EXPECT_EQ(w.sgStages->item(2, 4)->text(), "30");
        EXPECT_EQ(w.sgStages->item(2, 0)->textAlignment(), Qt::AlignCenter);
        // Filled while its tab was hidden: the columns must still span the grid once shown.
        w.pcMeasurement->setCurrentWidget(w.findChild<QWidget*>("tsConfigurations"));
        QCoreApplication::processEvents();
        const int width = w.sgStages->viewport()->width();
        ASSERT_GT(width, 300);
        // Columns 1 to 3 each get 22 percent, rounded down: a width of 405 gives 8910 / 100 = 89.
        // That leaves about a third for columns 0 and 4.
        for (int column = 1; column <= 3; ++column)
            EXPECT_EQ(w.sgStages->columnWidth(column), width * 22 / 100) << column;
        EXPECT_GT(w.sgStages->columnWidth(4), width / 10);
        w.btnClose->click();
    });
    run(window, curves, 3, cdPhase, [](TCurveInfoWin& w) {
        EXPECT_EQ(w.windowTitle(), "Difference Curve");
        EXPECT_FALSE(w.pcMeasurement->isVisible());
        EXPECT_EQ(w.lblCurve->text(), "Curve = [a] - [b]");
        EXPECT_EQ(w.edLimit->toolTip(), "Phase Limit Value");
        EXPECT_EQ(w.edLimit->text(), "10 °");
        EXPECT_FALSE(w.edLimit->isEnabled());
        EXPECT_EQ(w.lblMinus->text(), "-10 °");
        w.rbWithLimit->setChecked(true);
        EXPECT_TRUE(w.edLimit->isEnabled());
        w.btnClose->click();
    });
    run(window, curves, 4, cdMagnitude, [](TCurveInfoWin& w) {
        EXPECT_EQ(w.windowTitle(), "Coherence Curve");
        EXPECT_FALSE(w.pnlDifference->isVisible());
        EXPECT_EQ(w.lblSources[0]->text(), "1.  a");
        EXPECT_EQ(w.lblSources[1]->text(), "2.  b");
        EXPECT_TRUE(w.lblSources[2]->isHidden());
        w.btnClose->click();
    });
}

TEST(CurveInfoWin, TheSwatchAsksForAColourAndFollowsTheAnswer) {
    TCurveArray curves = fourCurves();
    TCurveInfoWin window;
    QueueReceiver bus;
    RegisterWindow(&bus, true);
    window.Receiver->Register();
    run(window, curves, 2, cdMagnitude, [&](TCurveInfoWin& w) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.imgColor, &press);
        const QImage before = w.imgColor->pixmap().toImage();
        // The colour table counts from 0, so slot 2 is entry 1. It has to change before the
        // message is delivered, because the message carries the slot number and not the colour.
        AnalysisCurveColors[1] = 0x0000FF00;
        BroadcastMessage(WM_CHART_COLOR, kAnalysisColorChanged, 2);
        // Broadcasts are delivered as posted events, so the swatch follows only once these are
        // sent.
        QCoreApplication::sendPostedEvents();
        const QImage after = w.imgColor->pixmap().toImage();
        EXPECT_EQ(after.pixelColor(after.width() / 2, after.height() / 2), ToQColor(0x0000FF00));
        EXPECT_NE(before, after);
        w.btnClose->click();
    });
    // The colour table is shared beyond this test, so the defaults are put back for later ones.
    AnalysisCurveColors = DefaultCurveColors[ChartBackground];
    window.Receiver->Unregister();
    RegisterWindow(&bus, false);
    bool asked = false;
    // The queue also holds the test's own colour message, so the request is searched for instead
    // of comparing the whole list.
    for (const BusMessage& message : bus.take())
        asked = asked || (message.topic == WM_CHART_COLOR && message.wparam == kAskAnalysisColor && message.lparam == 2);
    EXPECT_TRUE(asked);
}

}  // namespace
