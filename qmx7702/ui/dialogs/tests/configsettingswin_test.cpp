/*
 * Drives the stage editor through its grid, menu actions and buttons and checks the stages it
 * holds afterwards. The helper edit opens the modal editor, runs a test's steps inside it and
 * closes it. The stages must form a chain: each rises, each starts where the one before it stops,
 * and their points together stay within a limit; OK is enabled only then. Stages() keeps the edits
 * even after Cancel, so many cases close that way and still compare the result, while a set-up
 * edited through TMeasConfig takes them over only on OK.
 */
#include "ui/dialogs/configsettingswin.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <functional>

#include "core/base/language.h"
#include "core/document/tests/default_sweep_file.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/stringgrid.h"
#include "ui/dialogs/tests/test_language.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/language_files.h"

namespace {

using Stages = std::vector<TSweepStage>;

// The fields are start and stop frequency in Hz, the mode with 1 for Log and 0 for Linear, and the
// points.
const TSweepStage fullRange{10.0, 1e7, 1, 800};
const Stages twoStages{{10.0, 1000.0, 1, 100}, {1000.0, 1e6, 0, 200}};
// The points differ from stage to stage, so a row that was moved or removed can be told from the
// others. Without the middle stage the first stops at 1 kHz and the last starts at 100 kHz.
const Stages threeStages{{10.0, 1000.0, 1, 100}, {1000.0, 1e5, 1, 200}, {1e5, 1e6, 0, 300}};

// Types into the cell as a commit of the in-place editor does.
void type(TConfigSettingsWin& window, int column, int row, const QString& text) {
    // The grid's item takes the row first, while this helper and Cell take the column first.
    window.sgSettings->item(row, column)->setText(text);
}

// Opens the editor on the stages, runs the steps inside it and closes it with OK when it can,
// else with Cancel. The result of Execute.
bool edit(TConfigSettingsWin& window, const Stages& stages,
          const std::function<void(TConfigSettingsWin&)>& steps, bool ok = true, int column = 1) {
    // Has to exist before Execute, which blocks until the editor is closed.
    AutoResponder responder;
    responder.Answer("ConfigSettingsWin", [&](QWidget& dialog) {
        auto& shown = static_cast<TConfigSettingsWin&>(dialog);
        // The button is chosen after the steps, when the state of OK is final. Clicking a disabled
        // button does nothing, so without the change to Cancel an invalid chain would leave the
        // editor open and Execute waiting.
        steps(shown);
        (ok && shown.btnOK->isEnabled() ? shown.btnOK : shown.btnCancel)->click();
    });
    return window.Execute(stages, column);
}

TEST(ConfigSettingsWin, ShowsTheStagesWithTitlesAndOkForAWholeChain) {
    TConfigSettingsWin window;
    ASSERT_TRUE(edit(
        window, twoStages,
        [](TConfigSettingsWin& w) {
            EXPECT_EQ(w.windowTitle(), "Settings");
            const TStringGrid& grid = *w.sgSettings;
            EXPECT_EQ(grid.rowCount(), 3);
            // Row 0 holds titles, so stage n is in row n and two stages make three rows.
            const QStringList titles = {"Stage", "Start", "Stop", "Mode", "Points"};
            // Frequencies are shown with a unit: 1000 appears as "1 kHz" and 1e6 as "1 MHz".
            const QStringList first = {"1", "10 Hz", "1 kHz", "Log", "100"};
            const QStringList second = {"2", "1 kHz", "1 MHz", "Linear", "200"};
            for (int c = 0; c < 5; ++c) {
                EXPECT_EQ(grid.Cell(c, 0), titles[c]);
                EXPECT_EQ(grid.Cell(c, 1), first[c]);
                EXPECT_EQ(grid.Cell(c, 2), second[c]);
                EXPECT_EQ(grid.item(1, c)->textAlignment(), Qt::AlignCenter);
            }
            EXPECT_FALSE(grid.item(1, 3)->flags() & Qt::ItemIsEditable) << "the mode is clicked, not typed";
            EXPECT_TRUE(grid.item(1, 4)->flags() & Qt::ItemIsEditable);
            EXPECT_EQ(grid.currentRow(), 1);
            // The column handed to Execute, 2 in this test; the editor opens on the first stage.
            EXPECT_EQ(grid.currentColumn(), 2);
            EXPECT_TRUE(w.btnOK->isEnabled());
            EXPECT_EQ(w.focusWidget(), w.btnCancel);
        },
        true, 2));
    EXPECT_EQ(window.Stages(), twoStages);
}

TEST(ConfigSettingsWin, EditingCells) {
    struct Case {
        const char* what;
        Stages stages;
        int column, row;
        QString typed;
        Stages expected;
        bool valid;
    };
    // A start of 2e7 is held at 1e7, which equals the stop, so the stage no longer rises and OK is
    // disabled. Of 65586 points the lower 16 bits remain, 65586 - 65536 = 50, while 5000 fits into
    // 16 bits and is then held at 2000. Changing a shared frequency moves the neighbour too: a
    // first stop of 2000 makes the second stage start at 2000.
    const Case cases[] = {
        {"a single full stage is valid", {fullRange}, 1, 1, "10", {fullRange}, true},
        {"start above the top becomes 1e7", {fullRange}, 1, 1, "2e7", {{1e7, 1e7, 1, 800}}, false},
        {"start below 10 Hz becomes 10 Hz", {{100, 1e7, 1, 800}}, 1, 1, "1", {fullRange}, true},
        {"a unit is read", {fullRange}, 2, 1, "2.5 MHz", {{10, 2.5e6, 1, 800}}, true},
        {"no number changes nothing", {fullRange}, 2, 1, "abc", {fullRange}, true},
        {"the next stage starts where this one stops",
         twoStages,
         2,
         1,
         "2000",
         {{10, 2000, 1, 100}, {2000, 1e6, 0, 200}},
         true},
        {"the stage before stops where this one starts",
         twoStages,
         1,
         2,
         "500",
         {{10, 500, 1, 100}, {500, 1e6, 0, 200}},
         true},
        {"points are cut to 16 bits first", {fullRange}, 4, 1, "65586", {{10, 1e7, 1, 50}}, true},
        {"points at most 2000", {fullRange}, 4, 1, "5000", {{10, 1e7, 1, 2000}}, true},
        {"points that are no number", {fullRange}, 4, 1, "many", {{10, 1e7, 1, 50}}, true},
        {"points as typed", {fullRange}, 4, 1, " 321 ", {{10, 1e7, 1, 321}}, true},
    };
    for (const Case& c : cases) {
        // Each case gets a new editor, so nothing carries over from the one before.
        TConfigSettingsWin window;
        bool valid = false;
        edit(
            window, c.stages,
            [&](TConfigSettingsWin& w) {
                type(w, c.column, c.row, c.typed);
                // Read while the editor is open, directly after the commit; IsValid and the button
                // must agree.
                valid = w.btnOK->isEnabled();
                EXPECT_EQ(w.IsValid(), valid);
            },
            false);
        // The editor was closed with Cancel, yet Stages() returns the edited stages.
        EXPECT_EQ(window.Stages(), c.expected) << c.what;
        EXPECT_EQ(valid, c.valid) << c.what;
    }
}

TEST(ConfigSettingsWin, ClickOrSpaceOnTheModeSwapsLogAndLinear) {
    TConfigSettingsWin window;
    edit(window, twoStages, [](TConfigSettingsWin& w) {
        // Emits the grid's own signal in place of a mouse click; its arguments are row, then
        // column, and column 3 is the mode.
        w.sgSettings->cellClicked(1, 3);
        EXPECT_EQ(w.sgSettings->Cell(3, 1), "Linear");
        // Space acts on the current cell, so the mode cell of the second stage is made current
        // first.
        w.sgSettings->setCurrentCell(2, 3);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(w.sgSettings, &space);
        EXPECT_EQ(w.sgSettings->Cell(3, 2), "Log");
    });
    EXPECT_EQ(window.Stages()[0].SweepModeLog, 0);
    EXPECT_EQ(window.Stages()[1].SweepModeLog, 1);
}

// A disabled OK says why in its hint; an enabled one has none.
TEST(ConfigSettingsWin, ADisabledOkSaysWhyInItsHint) {
    TConfigSettingsWin window;
    edit(window, twoStages, [](TConfigSettingsWin& w) {
        // The steps build on one another. A stop of 500 lies below the second stage's start of
        // 1000; 1M repairs it; a first stop of 2k moves the second start to 2000, still below 1
        // MHz.
        const struct {
            int Column;
            int Row;
            const char* Text;
            TConfigSettingsWin::TStagesFault Fault;
            const char* Hint;
        } steps[] = {
            {2, 2, "500", TConfigSettingsWin::FallingStage, "stop frequency must lie above its start"},
            {2, 2, "1M", TConfigSettingsWin::NoFault, ""},
            {2, 1, "2k", TConfigSettingsWin::NoFault, ""},  // the next stage's start moves along
        };
        for (const auto& step : steps) {
            type(w, step.Column, step.Row, step.Text);
            EXPECT_EQ(w.StagesFault(), step.Fault) << step.Text;
            EXPECT_EQ(w.btnOK->isEnabled(), step.Fault == TConfigSettingsWin::NoFault) << step.Text;
            if (step.Fault == TConfigSettingsWin::NoFault)
                EXPECT_TRUE(w.btnOK->toolTip().isEmpty()) << step.Text;
            else
                EXPECT_TRUE(w.btnOK->toolTip().contains(step.Hint)) << w.btnOK->toolTip().toStdString();
            // U+00A4 separates the alternatives within a hint, so finding it here would mean that
            // the whole list was shown.
            EXPECT_FALSE(w.btnOK->toolTip().contains(QChar(0x00A4))) << "one alternative only";
        }
    });
    edit(window, threeStages, [](TConfigSettingsWin& w) {
        // Deleting acts on the row of the current cell.
        w.sgSettings->setCurrentCell(2, 1);
        w.miDeleteRow->trigger();  // the middle stage: a gap between the other two
        EXPECT_EQ(w.StagesFault(), TConfigSettingsWin::GapBetweenStages);
        EXPECT_FALSE(w.btnOK->isEnabled());
        EXPECT_TRUE(w.btnOK->toolTip().contains("start at the frequency where the stage before it stops"))
            << w.btnOK->toolTip().toStdString();
    });
    // Stages of a stored set-up may ask for more points than a measurement holds; the editor says
    // the limit and the count, and takes them once they fit.
    edit(window, {{10.0, 1000.0, 1, 50000}, {1000.0, 1e6, 1, 50000}}, [](TConfigSettingsWin& w) {
        EXPECT_EQ(w.StagesFault(), TConfigSettingsWin::TooManyPoints);
        EXPECT_FALSE(w.btnOK->isEnabled());
        // A frequency shared by two stages is counted once: 50000 + 50000 - 1 = 99999. With 2000
        // points in the first stage the sum is 51999, which fits.
        EXPECT_EQ(w.btnOK->toolTip(), "A measurement holds at most 65535 points; these stages hold 99999.");
        type(w, 4, 1, "2000");
        EXPECT_EQ(w.StagesFault(), TConfigSettingsWin::NoFault);
        EXPECT_TRUE(w.btnOK->isEnabled());
    });
    // Typed counts are held to 2000 a stage, so it takes 33 stages to reach the limit.
    Stages many;
    // Builds an unbroken chain from 10 Hz to 340 Hz in steps of 10 Hz, so the number of points is
    // the only fault that can appear.
    for (int i = 0; i < 33; ++i)
        many.push_back({10.0 * (i + 1), 10.0 * (i + 2), 0, 100});
    edit(window, many, [](TConfigSettingsWin& w) {
        for (int row = 1; row <= 33; ++row)
            type(w, 4, row, "2000");
        // 33 times 2000 less the 32 shared frequencies is 65968, above 65535. Removing the last
        // stage opens no gap and leaves 64000 - 31 = 63969.
        EXPECT_EQ(w.StagesFault(), TConfigSettingsWin::TooManyPoints);
        EXPECT_TRUE(w.btnOK->toolTip().endsWith("these stages hold 65968."))
            << w.btnOK->toolTip().toStdString();
        w.sgSettings->setCurrentCell(33, 1);
        w.miDeleteRow->trigger();
        EXPECT_EQ(w.StagesFault(), TConfigSettingsWin::NoFault);
    });
}

TEST(ConfigSettingsWin, RowsFromThePopupMenu) {
    TConfigSettingsWin window;
    edit(window, twoStages, [](TConfigSettingsWin& w) {
        // The new stage starts where the last one stops, at 1 MHz, and has no usable stop yet, so
        // OK is disabled until a stop above 1 MHz is typed.
        w.miAppendRow->trigger();
        EXPECT_EQ(w.sgSettings->rowCount(), 4);
        EXPECT_EQ(w.sgSettings->Cell(1, 3), "1 MHz");
        EXPECT_FALSE(w.btnOK->isEnabled()) << "the new stage is still empty";
        type(w, 2, 3, "500k");
        EXPECT_FALSE(w.btnOK->isEnabled()) << "its stop below its start";
        type(w, 2, 3, "5M");
        EXPECT_TRUE(w.btnOK->isEnabled());
    });
    // Mode 0 and 200 points were not typed; the new stage has them from the stage above it.
    EXPECT_EQ(window.Stages().back(), (TSweepStage{1e6, 5e6, 0, 200}));

    struct Case {
        const char* what;
        int currentRow;
        // Points to the member holding the menu action, so one table can drive both deleting and
        // inserting.
        QAction* TConfigSettingsWin::*action;
        Stages expected;
        bool valid;
    };
    // An inserted stage starts and stops at the same frequency, so the chain is invalid until it
    // is edited. Before row 3 it takes the stop, mode and points of the stage above, giving 1e5,
    // 1e5, 1, 200. Before the first row there is none above, so it takes the start, mode and
    // points of the first stage.
    const Case cases[] = {
        {"delete the middle one leaves a gap",
         2,
         &TConfigSettingsWin::miDeleteRow,
         {threeStages[0], threeStages[2]},
         false},
        {"insert before the first",
         1,
         &TConfigSettingsWin::miInsertRow,
         {{10, 10, 1, 100}, threeStages[0], threeStages[1], threeStages[2]},
         false},
        {"insert after the stage above",
         3,
         &TConfigSettingsWin::miInsertRow,
         {threeStages[0], threeStages[1], {1e5, 1e5, 1, 200}, threeStages[2]},
         false},
    };
    for (const Case& c : cases) {
        TConfigSettingsWin rows;
        bool valid = true;
        edit(
            rows, threeStages,
            [&](TConfigSettingsWin& w) {
                w.sgSettings->setCurrentCell(c.currentRow, 1);
                (w.*c.action)->trigger();
                // One row more than the stages, for the titles.
                EXPECT_EQ(w.sgSettings->rowCount(), static_cast<int>(c.expected.size()) + 1);
                valid = w.btnOK->isEnabled();
            },
            false);
        EXPECT_EQ(rows.Stages(), c.expected) << c.what;
        EXPECT_EQ(valid, c.valid) << c.what;
    }

    TConfigSettingsWin single;
    // With a single stage the delete action changes nothing, so the chain stays valid and the
    // editor closes with OK.
    edit(single, {fullRange}, [](TConfigSettingsWin& w) { w.miDeleteRow->trigger(); });
    EXPECT_EQ(single.Stages(), Stages{fullRange}) << "the last stage stays";
}

TEST(ConfigSettingsWin, EnterCommitsTheCellAndMovesAlongTheRow) {
    TConfigSettingsWin window;
    edit(window, twoStages, [](TConfigSettingsWin& w) {
        TStringGrid& grid = *w.sgSettings;
        // The grid can take the keyboard focus only in an active window.
        QApplication::setActiveWindow(&w);
        grid.setFocus();
        grid.setCurrentCell(1, 2);
        grid.editItem(grid.item(1, 2));
        auto* editor = grid.findChild<QLineEdit*>();
        // A failed assertion leaves just this lambda; edit still clicks a button afterwards, so
        // the test does not hang.
        ASSERT_NE(editor, nullptr);
        editor->setText("3000");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        // The editor's commit and close can be queued by Qt, so pending events are handled before
        // the cells are read.
        QApplication::processEvents();
        EXPECT_EQ(grid.Cell(2, 1), "3 kHz");
        EXPECT_EQ(grid.Cell(1, 2), "3 kHz");
        // Enter went from the stop to the mode column, and the dialog is still open: the key must
        // not reach a default button.
        EXPECT_EQ(grid.currentColumn(), 3);
        EXPECT_TRUE(w.isVisible());
        // Not editing: Enter goes on, and after the points back to the start.
        grid.setCurrentCell(1, 4);
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&grid, &again);
        // The points are the last column, so Enter wraps round to the start in the same row.
        EXPECT_EQ(grid.currentColumn(), 1);
        EXPECT_EQ(grid.currentRow(), 1);
    });
    EXPECT_EQ(window.Stages()[0].StopFrequency, 3000);
}

TEST(ConfigSettingsWin, ColumnWidthsAreFractionsOfTheGrid) {
    TConfigSettingsWin window;
    edit(
        window, twoStages,
        [](TConfigSettingsWin& w) {
            TStringGrid& grid = *w.sgSettings;
            grid.resize(600, 300);
            // The width of 132 is 0.22 of the 600 set above; the stage column has 50 and the
            // points column 146.
            const int widths[] = {50, 132, 132, 132, 146};
            for (int c = 0; c < 5; ++c)
                EXPECT_EQ(grid.columnWidth(c), widths[c]) << c;
            // Rows that do not fit leave room for the scroll bar.
            for (int i = 0; i < 30; ++i)
                w.miAppendRow->trigger();
            // The room for the scroll bar is taken from the last column, while the start column
            // keeps its 132.
            EXPECT_LT(grid.columnWidth(4), 146);
            EXPECT_EQ(grid.columnWidth(1), 132);
        },
        false);
}

TEST(ConfigSettingsWin, CancelThroughTheSetUpLeavesItUnchanged) {
    TStageEditorDialog dialog;
    // From here on EditStages opens this dialog. It is a local object, so it is taken out again at
    // the end of the test, before the pointer would dangle.
    InstallStageEditor(&dialog);
    TMeasConfig config;
    config.Stages = twoStages;
    {
        AutoResponder responder;
        responder.Answer("ConfigSettingsWin", [](QWidget& shown) {
            auto& w = static_cast<TConfigSettingsWin&>(shown);
            // The argument of EditStages arrives as the column the editor opens on.
            EXPECT_EQ(w.sgSettings->currentColumn(), 4);
            type(w, 2, 1, "2000");
            w.btnCancel->click();
        });
        EXPECT_FALSE(config.EditStages(4));
    }
    // The 2000 typed before Cancel stayed in the editor and did not reach the set-up.
    EXPECT_EQ(config.Stages, twoStages);
    {
        AutoResponder responder;
        responder.Answer("ConfigSettingsWin", [](QWidget& shown) {
            auto& w = static_cast<TConfigSettingsWin&>(shown);
            type(w, 2, 1, "2000");
            w.btnOK->click();
        });
        EXPECT_TRUE(config.EditStages(1));
    }
    // OK hands over the whole chain, including the second start that moved along to 2000.
    EXPECT_EQ(config.Stages, (Stages{{10, 2000, 1, 100}, {2000, 1e6, 0, 200}}));
    InstallStageEditor(nullptr);
}

TEST(ConfigSettingsWin, IsTranslatedWhenCreated) {
    // The language must be in place before the window is constructed, since the title and the menu
    // text are expected translated before it is shown.
    UseTestLanguage(
        "[ConfigSettingsWin]\nCaption=Einstellungen\n"
        "sgSettings.Hint=Stufe\u00A4Anfang\u00A4Ende\u00A4Art\u00A4Punkte\n"
        "miDeleteRow.Caption=Zeile l\u00F6schen\n");
    TConfigSettingsWin window;
    EXPECT_EQ(window.windowTitle(), "Einstellungen");
    EXPECT_EQ(window.miDeleteRow->text(), "Zeile l\u00F6schen");
    // The titles come from the translated hint, split at U+00A4; column 4 is its fifth part.
    edit(window, twoStages, [](TConfigSettingsWin& w) { EXPECT_EQ(w.sgSettings->Cell(4, 0), "Punkte"); });
}

}  // namespace
