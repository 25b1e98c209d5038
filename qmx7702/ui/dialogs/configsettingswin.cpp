/*
 * Shows a chain of sweep stages in a grid and keeps the two in step, with stages_ as the master.
 * EditCell parses a cell into stages_ and then writes the row back from it, so that refused or
 * limited input gives way to the value that holds. Grid writes run under updating_, which stops
 * itemChanged from treating them as edits. Grid row 0 holds the titles, so row r shows stages_[r -
 * 1]. Each change of the stages ends in updateOk, which decides whether the dialog can be
 * accepted.
 */
#include "ui/dialogs/configsettingswin.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/language.h"
#include "core/base/messages.h"
#include "core/base/texthelpers.h"
#include "core/base/units.h"
#include "core/document/setupentry.h"
#include "ui/common/formtranslation.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/centring.h"
#include "ui/dialogs/formparts.h"
#include "ui/dialogs/messagetext.h"
#include "ui/dialogs/stringgrid.h"

namespace {

constexpr int stageColumn = 0;
constexpr int startColumn = 1;
constexpr int stopColumn = 2;
constexpr int modeColumn = 3;
constexpr int pointsColumn = 4;
constexpr int columnCount = 5;

constexpr double relativeTolerance = 1e-12;

// The tolerance is relative to the smaller magnitude but at least 1e-12: for values near 1000 it
// is about 1e-9, near 0 it is 1e-12. A NaN equals nothing, since the comparison then fails.
bool sameFrequency(double a, double b) {
    const double tolerance =
        std::max(relativeTolerance * std::min(std::fabs(a), std::fabs(b)), relativeTolerance);
    return std::fabs(a - b) <= tolerance;
}

QString frequencyText(double value) {
    return QString::fromStdString(ShownValueWithUnit(StrUnitHz, true, 6, value));
}

}  // namespace

TConfigSettingsWin::TConfigSettingsWin(QWidget* parent) : QDialog(parent) {
    setObjectName("ConfigSettingsWin");
    setWindowTitle("Settings");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(640, 300);

    sgSettings = Named(new TStringGrid(columnCount, 2, this), "sgSettings");
    // One part per column, in the order of the column constants.
    sgSettings->setToolTip(QString::fromUtf8("Stage\u00A4Start\u00A4Stop\u00A4Mode\u00A4Points"));
    // The stage number follows from the row and the mode is switched by click or space, so neither
    // is typed.
    for (int column : {startColumn, stopColumn, pointsColumn})
        sgSettings->SetColumnEditable(column, true);
    pmSettings = Named(new QMenu(this), "pmSettings");
    miAppendRow = Named(pmSettings->addAction("Append Row"), "miAppendRow");
    miInsertRow = Named(pmSettings->addAction("Insert Row"), "miInsertRow");
    miDeleteRow = Named(pmSettings->addAction("Delete Row"), "miDeleteRow");
    sgSettings->setContextMenuPolicy(Qt::CustomContextMenu);
    btnOK = Named(new TTntBitBtn("OK", this), "btnOK");
    btnCancel = Named(new TTntBitBtn("Cancel", this), "btnCancel");

    QHBoxLayout* buttons = ButtonRow({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sgSettings);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The table reports the position in viewport coordinates, hence the mapping through the
    // viewport and not the table.
    connect(sgSettings, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmSettings->popup(sgSettings->viewport()->mapToGlobal(at)); });
    connect(miAppendRow, &QAction::triggered, this, &TConfigSettingsWin::AppendRow);
    connect(miInsertRow, &QAction::triggered, this, &TConfigSettingsWin::InsertRow);
    connect(miDeleteRow, &QAction::triggered, this, &TConfigSettingsWin::DeleteRow);
    // Without the check, each SetCell in showRow would come back here as an edit.
    connect(sgSettings, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!updating_.IsSet())
            EditCell(item->column(), item->row(), false);
    });
    // A click on a cell that is not edited in place, or the space key, acts on the mode.
    connect(sgSettings, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == modeColumn)
            EditCell(column, row, true);
    });
    connect(sgSettings, &TStringGrid::enterPressed, this, &TConfigSettingsWin::moveToNextColumn);
    sgSettings->installEventFilter(this);

    if (Lang)
        TranslateForm(*Lang, *this);
}

// The replacement for an empty list gives AppendRow and the grid a stage to work from. The column
// is held within 1 to 4: 0 selects the start and 9 the points. The caller's list is untouched,
// whatever the outcome.
bool TConfigSettingsWin::Execute(const std::vector<TSweepStage>& stages, std::int32_t column) {
    stages_ = stages.empty() ? TMeasConfig().Stages : stages;
    column_ = std::clamp(column, startColumn, pointsColumn);
    return exec() == QDialog::Accepted;
}

void TConfigSettingsWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    showTitles();
    // The rows must exist before the current cell is set, as the grid may still have the row count
    // of an earlier run.
    showRows();
    sgSettings->SetColumnLayout(50, {0.22, 0.22, 0.22});
    sgSettings->setCurrentCell(1, column_);
    updateOk();
    CentreOnScreen(*this);
    btnCancel->setFocus();
}

bool TConfigSettingsWin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sgSettings && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && sgSettings->currentColumn() == modeColumn) {
        EditCell(modeColumn, sgSettings->currentRow(), true);
        // Consumed, so the table does not act on the space as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TConfigSettingsWin::IsValid() const {
    return StagesFault() == NoFault;
}

// Gives the first fault found from the top, within a stage the falling range before the gap. The
// points are counted only once the chain is whole.
TConfigSettingsWin::TStagesFault TConfigSettingsWin::StagesFault() const {
    if (stages_.empty())
        return NoStage;
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        const TSweepStage& stage = stages_[i];
        // Negated so that NaN fails too. Equal ends also fail: a stage from 100 to 100 is a
        // FallingStage.
        if (!(stage.StartFrequency < stage.StopFrequency))
            return FallingStage;
        if (i > 0 && !sameFrequency(stage.StartFrequency, stages_[i - 1].StopFrequency))
            return GapBetweenStages;
    }
    // A sum of exactly kMostSweepPoints still passes.
    return CountSweepPoints(stages_) > kMostSweepPoints ? TooManyPoints : NoFault;
}

void TConfigSettingsWin::EditCell(int column, int row, bool click) {
    // Leaves out the title row and, when no cell is current, row -1.
    if (row < 1 || row > static_cast<int>(stages_.size()))
        return;
    const auto index = static_cast<std::size_t>(row - 1);
    TSweepStage& stage = stages_[index];
    const QString text = sgSettings->Cell(column, row);
    // 0 means no neighbour changed; it cannot be mistaken for a stage, being the title row.
    int neighbour = 0;
    if (column == startColumn || column == stopColumn) {
        const double value = ParseValueWithUnit(text.toStdString()).Value;
        // Text that is no number leaves the stage as it is, and showRow below puts the former
        // value back in the cell.
        if (!std::isnan(value)) {
            const double frequency = std::min(HighestSweepFrequency, std::max(LowestSweepFrequency, value));
            // The chain stays joined: the neighbour's end moves along.
            if (column == startColumn) {
                stage.StartFrequency = frequency;
                if (index > 0) {
                    // With stages 10 to 20 and 20 to 30, a start of 25 in the second makes the
                    // first 10 to 25. Only the joined end moves, so a large change can leave the
                    // neighbour falling, which updateOk then reports.
                    stages_[index - 1].StopFrequency = frequency;
                    neighbour = row - 1;
                }
            } else {
                stage.StopFrequency = frequency;
                if (index + 1 < stages_.size()) {
                    stages_[index + 1].StartFrequency = frequency;
                    neighbour = row + 1;
                }
            }
        }
    } else if (column == modeColumn) {
        // Without a click the mode stays, so text arriving in this column cannot change it.
        if (click)
            stage.SweepModeLog = stage.SweepModeLog ? 0 : 1;
    } else if (column == pointsColumn) {
        stage.PointsPerSweep = SweepPointsOf(text.toStdString());
    }
    showRow(row);
    if (neighbour > 0)
        showRow(neighbour);
    updateOk();
}

// After a stage from 10 to 20 comes one from 20 to 20 with the same mode and points. The chain
// stays joined, but the zero width keeps OK off until a higher stop is entered. back() needs a
// stage, which Execute provides and DeleteRow preserves.
void TConfigSettingsWin::AppendRow() {
    TSweepStage added = stages_.back();
    added.StartFrequency = added.StopFrequency;
    stages_.push_back(added);
    rowsChanged();
}

// The new stage goes before the current row with zero width, placed at the join: inserting at row
// 2 of 10 to 20, 20 to 30 puts 20 to 20 between them. Before the first row there is no previous
// stage, so the first one's start and settings are used.
void TConfigSettingsWin::InsertRow() {
    const int row = currentStageRow();
    const auto index = static_cast<std::size_t>(row - 1);
    TSweepStage added;
    if (index == 0) {
        added = stages_.front();
        added.StopFrequency = added.StartFrequency;
    } else {
        added = stages_[index - 1];
        added.StartFrequency = added.StopFrequency;
    }
    stages_.insert(stages_.begin() + static_cast<std::ptrdiff_t>(index), added);
    rowsChanged();
}

// The last stage cannot be deleted. Taking the middle one from 10 to 20, 20 to 30, 30 to 40 leaves
// a gap from 20 to 30; OK is then off until an edit of either end joins them again.
void TConfigSettingsWin::DeleteRow() {
    if (stages_.size() <= 1)
        return;
    stages_.erase(stages_.begin() + (currentStageRow() - 1));
    rowsChanged();
}

// The row of the current cell, the first when none is current.
int TConfigSettingsWin::currentStageRow() const {
    const int row = sgSettings->currentRow();
    return row >= 1 && row <= static_cast<int>(stages_.size()) ? row : 1;
}

void TConfigSettingsWin::showTitles() {
    const bool previous = updating_.Begin();
    for (int column = 0; column < columnCount; ++column)
        sgSettings->SetCell(column, 0, sgSettings->HintTitle(column));
    updating_.End(previous);
}

void TConfigSettingsWin::showRow(int row) {
    const bool previous = updating_.Begin();
    const TSweepStage& stage = stages_[static_cast<std::size_t>(row - 1)];
    sgSettings->SetCell(stageColumn, row, QString::number(row));
    sgSettings->SetCell(startColumn, row, frequencyText(stage.StartFrequency));
    sgSettings->SetCell(stopColumn, row, frequencyText(stage.StopFrequency));
    sgSettings->SetCell(modeColumn, row, QString::fromStdString(stage.SweepModeLog ? StrLog : StrLin));
    sgSettings->SetCell(pointsColumn, row, QString::number(stage.PointsPerSweep));
    updating_.End(previous);
}

void TConfigSettingsWin::showRows() {
    // One row more than there are stages, for the titles; rows left from a longer list disappear.
    sgSettings->setRowCount(static_cast<int>(stages_.size()) + 1);
    for (int row = 1; row <= static_cast<int>(stages_.size()); ++row)
        showRow(row);
}

void TConfigSettingsWin::rowsChanged() {
    showRows();
    sgSettings->SizeColumns();
    updateOk();
}

void TConfigSettingsWin::updateOk() {
    const TStagesFault fault = StagesFault();
    btnOK->setEnabled(fault == NoFault);
    // The fault numbers 0 to 3 pick the part of the hint text, so NoFault, being -1, must not get
    // that far. The "%d" in a hint receives the present number of points.
    const std::string hint =
        fault == NoFault ? std::string() : SelectCaptionItem(StrStagesFaultHints, fault, "\u00A4");
    btnOK->setToolTip(
        QString::fromStdString(FillPlaceholder(hint, "%d", std::to_string(CountSweepPoints(stages_)))));
}

// Enter ends the cell and goes on along the row: start, stop, mode, points, start again.
void TConfigSettingsWin::moveToNextColumn() {
    const int column = sgSettings->currentColumn();
    // From points (4) it goes back to start (1), from mode (3) on to points (4); column 0 or no
    // current column (-1) leads to start.
    const int next = column >= pointsColumn || column < startColumn ? startColumn : column + 1;
    sgSettings->setCurrentCell(currentStageRow(), next);
}

// The dialog lives only for this call, so the list is returned by value. Nothing comes back on
// Cancel, which tells it apart from a list accepted without changes.
std::optional<std::vector<TSweepStage>> TStageEditorDialog::Edit(const std::vector<TSweepStage>& stages,
                                                                 std::int32_t column) {
    TConfigSettingsWin editor;
    if (!editor.Execute(stages, column))
        return std::nullopt;
    return editor.Stages();
}
