// The test sequence in its grid: one row per item, edited in place or by click, and its popup menu.
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/base/messages.h"
#include "core/base/units.h"
#include "core/document/setupentry.h"
#include "core/document/testdata.h"
#include "ui/dialogs/formparts.h"
#include "ui/dialogs/stringgrid.h"
#include "ui/dialogs/stringlisteditorwin.h"
#include "ui/dialogs/templateselectwin.h"
#include "ui/measurement/measurementpanel.h"
#include "ui/measurement/pageimages.h"

namespace {

// Grid columns in display order. Columns 7 to 9 have no name because terminalText reaches them by
// their distance from SourceColumn. Values 1 to 4 are also passed to EditStages and repeated as
// plain numbers in SweepFieldClick, so renumbering them means changing both.
enum TColumn : int {
    NumberColumn = 0,
    StartColumn = 1,
    StopColumn = 2,
    ModeColumn = 3,
    PointsColumn = 4,
    AmplitudeColumn = 5,
    SourceColumn = 6,
    TapColumn = 10,
    ZeroCalColumn = 11,
    NotesColumn = 12,
    ColumnCount = 13
};
// Marks a row's number cell with the item's enabled flag, for the selection image.
constexpr int EnabledRole = Qt::UserRole;
constexpr int ImageLeft = 4;
constexpr int ImageTop = 3;

// The row's number, after the image that says whether the item runs.
class TRowNumberDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A cell without the enabled flag, such as the one in the empty placeholder row, is painted
    // the standard way. For an item's row the base painter is not called, so background, image and
    // number all have to be drawn here.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant enabled = index.data(EnabledRole);
        if (!enabled.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QBrush>());
        const QPixmap image = RowSelectionImage(enabled.toBool());
        painter->drawPixmap(option.rect.left() + ImageLeft, option.rect.top() + ImageTop, image);
        // The number is centred in what the image leaves free: with an image 16 pixels wide, the
        // text area starts 20 pixels from the cell's left edge.
        const QRect rest = option.rect.adjusted(ImageLeft + image.width(), 0, 0, 0);
        painter->drawText(rest, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    }
};

QString texted(const std::string& text) {
    return QString::fromStdString(text);
}

// Columns 6 to 10: source, receiver, grounded, shorted, tap.
template <typename Config>
auto& terminalText(Config& config, int column) {
    // Taking the pointer type from the config lets one function serve both uses: a const config
    // yields read-only texts for showing, a non-const one yields texts that can be assigned. The
    // column must lie between SourceColumn and TapColumn, as the index is not checked; column 8
    // gives texts[2], Grounded.
    decltype(&config.SourceConnected) const texts[] = {&config.SourceConnected, &config.ReceiverConnected,
                                                       &config.Grounded, &config.ShortCircuited, &config.TapPosition};
    return *texts[column - SourceColumn];
}

}  // namespace

// Builds the grid and its popup menu and connects both to the handlers below. Row 0 of the grid is
// the heading, so the item at index i stands in row i + 1 throughout.
QWidget* TMeasurementPanel::createSequenceTab() {
    auto* tab = Named(new QWidget, "tsSequence");
    sgSequence = Named(new TStringGrid(ColumnCount, 2, tab), "sgSequence");
    // One title per column, in the order of TColumn and divided by the currency sign. The notes
    // editor takes its heading from here through HintTitle, so a new column needs a title at the
    // matching place.
    sgSequence->setToolTip(QString::fromUtf8("No.\u00A4Start\u00A4Stop\u00A4Mode\u00A4Points\u00A4Amplitude\u00A4Source"
                                             "\u00A4Receiver\u00A4Grounded\u00A4Shorted\u00A4Tap\u00A4Z.Calib.\u00A4Notes"));
    // The view does not take ownership of a delegate; passing the grid as its parent gets it
    // deleted with the grid.
    sgSequence->setItemDelegateForColumn(NumberColumn, new TRowNumberDelegate(sgSequence));
    sgSequence->SetColumnLayout(50, {0.06, 0.06, 0.06, 0.06, 0.06, 0.09, 0.09, 0.09, 0.09, 0.08, 0.06});
    sgSequence->setContextMenuPolicy(Qt::CustomContextMenu);
    sgSequence->installEventFilter(this);

    pmSequence = Named(new QMenu(this), "pmSequence");
    const auto item = [this](const char* name, const char* caption) {
        return Named(pmSequence->addAction(QString::fromUtf8(caption)), name);
    };
    miSelectAll = item("miSelectAll", "Select All");
    miSelectNone = item("miSelectNone", "Select None");
    pmSequence->addSeparator();
    miAppendRow = item("miAppendRow", "Append Row");
    miInsertRow = item("miInsertRow", "Insert Row");
    miDeleteRow = item("miDeleteRow", "Delete Row");
    pmSequence->addSeparator();
    miCopyNext = item("miCopyNext", "Copy Value to Next One");
    miCopyAllNext = item("miCopyAllNext", "Copy Value to All Next");
    miCopyAll = item("miCopyAll", "Copy Value to All");
    pmSequence->addSeparator();
    miLoadTemplate = item("miLoadTemplate", "Load from Template");

    connect(miSelectAll, &QAction::triggered, this, [this] { SelectAllItems(true); });
    connect(miSelectNone, &QAction::triggered, this, [this] { SelectAllItems(false); });
    connect(miAppendRow, &QAction::triggered, this, &TMeasurementPanel::AppendRow);
    connect(miInsertRow, &QAction::triggered, this, &TMeasurementPanel::InsertRow);
    connect(miDeleteRow, &QAction::triggered, this, &TMeasurementPanel::DeleteRow);
    // The argument is the reach: 0 for the next row, 1 for the rows below, 2 for all rows.
    connect(miCopyNext, &QAction::triggered, this, [this] { CopyValue(0); });
    connect(miCopyAllNext, &QAction::triggered, this, [this] { CopyValue(1); });
    connect(miCopyAll, &QAction::triggered, this, [this] { CopyValue(2); });
    connect(miLoadTemplate, &QAction::triggered, this, &TMeasurementPanel::LoadFromTemplate);
    // For a scrolling view the requested position is in viewport coordinates, so it is the
    // viewport and not the grid that maps it to the screen.
    connect(sgSequence, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmSequence->popup(sgSequence->viewport()->mapToGlobal(at)); });
    // itemChanged comes for changes made by code as well as for typing. The guard lets through the
    // user's edits and drops the signals raised while rows are being filled.
    connect(sgSequence, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* cell) {
        if (!updating_.IsSet())
            SequenceCellAction(cell->column(), cell->row(), false);
    });
    connect(sgSequence, &QTableWidget::cellClicked, this,
            [this](int row, int column) { sequenceCellClicked(row, column); });
    // Enter moves on to the next column, from the last back to the first data column.
    connect(sgSequence, &TStringGrid::enterPressed, this, [this] {
        // From column 5 the cursor goes to 6, from the notes in column 12 back to 1. The row stays
        // the same.
        const int column = sgSequence->currentColumn();
        sgSequence->setCurrentCell(sgSequence->currentRow(), column >= NotesColumn ? StartColumn : column + 1);
    });

    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(sgSequence);
    return tab;
}

// Rebuilds the rows from the document and also copes with no document, which counts as an empty
// sequence.
void TMeasurementPanel::FillSequenceGrid() {
    const bool previous = updating_.Begin();
    const std::int32_t count = TestData ? TestData->GetSequenceCount() : 0;
    // One heading row plus at least one data row: three items give four rows, none gives two.
    sgSequence->setRowCount(std::max(count, 1) + 1);
    if (count == 0) {
        // A grid keeps one data row; without items it is empty and out of sight.
        for (int column = 0; column < ColumnCount; ++column)
            sgSequence->SetCell(column, 1, QString());
        // Without this the placeholder row would keep the flag of an item shown there earlier, and
        // the delegate would go on treating it as an item's row. The cell may not exist yet, hence
        // the test.
        if (QTableWidgetItem* number = sgSequence->item(1, NumberColumn))
            number->setData(EnabledRole, QVariant());
        sgSequence->setRowHeight(1, 0);
    } else {
        for (int row = 1; row <= count; ++row) {
            // Row 1 may have been given height 0 while the sequence was empty, so the height is
            // restored before the row is shown.
            sgSequence->setRowHeight(row, sgSequence->verticalHeader()->defaultSectionSize());
            showSequenceRow(row);
        }
    }
    SizeSequenceColumns();
    updating_.End(previous);
}

// Writes one item's values into its row. The guard matters here: without it each cell written
// would come back as an edit, and the formatted text would be parsed into the set-up again.
void TMeasurementPanel::showSequenceRow(int row) {
    const TSequenceItem* item = TestData->Sequence.GetItem(row - 1);
    if (!item)
        return;
    const bool previous = updating_.Begin();
    const TMeasConfig& config = item->Config;
    const auto set = [&](int column, const QString& text) { sgSequence->SetCell(column, row, text); };
    set(NumberColumn, QString::number(row));
    // Has to follow the writing of the number, because item() returns null for a cell that has
    // never been given an item.
    sgSequence->item(row, NumberColumn)->setData(EnabledRole, item->Enabled != 0);
    set(StartColumn, texted(ShownValueWithUnit(StrUnitHz, true, 6, config.GetStartFrequency())));
    set(StopColumn, texted(ShownValueWithUnit(StrUnitHz, true, 6, config.GetStopFrequency())));
    set(ModeColumn, texted(config.GetSweepModeText()));
    set(PointsColumn, QString::number(config.GetTotalPoints()));
    set(AmplitudeColumn, texted(ShownValueWithUnit(StrUnitVoltPP, true, 6, config.Voltage)));
    for (int column = SourceColumn; column <= TapColumn; ++column)
        set(column, texted(terminalText(config, column)));
    set(ZeroCalColumn, texted(config.ZeroCalibration ? StrYes : StrNo));
    set(NotesColumn, config.Notes.empty() ? QString() : QStringLiteral(" ......"));
    updating_.End(previous);
}

void TMeasurementPanel::SizeSequenceColumns() {
    sgSequence->SizeColumns();
}

// Typing is allowed in single-stage mode, except in the mode, zero calibration and notes columns.
// It also steers the clicks, since sequenceCellClicked passes on clicks in cells that are not
// editable: a click in the stop column starts an edit in one mode and reaches EditStages in the
// other.
void TMeasurementPanel::setGridEditing() {
    for (int column = StartColumn; column < ColumnCount; ++column) {
        const bool inPlace = column != ModeColumn && column != ZeroCalColumn && column != NotesColumn;
        sgSequence->SetColumnEditable(column, inPlace && !settingsMultiStage_);
    }
}

// A click acts on the cells that are not edited in place; false for the others.
bool TMeasurementPanel::sequenceCellClicked(int row, int column) {
    const QModelIndex cell = sgSequence->model()->index(row, column);
    if (!cell.isValid() || (sgSequence->model()->flags(cell) & Qt::ItemIsEditable))
        return false;
    SequenceCellAction(column, row, true);
    return true;
}

// Handles both a finished edit (click false, the new text is already in the cell) and a click on a
// cell that is not typed into (click true). Cases that end in break redraw the row, so the cell
// shows the stored value in its usual format, or the old one if nothing was taken.
void TMeasurementPanel::SequenceCellAction(int column, int row, bool click) {
    TSequenceItem* item = TestData ? TestData->Sequence.GetItem(row - 1) : nullptr;
    if (!item || row < 1)
        return;
    TMeasConfig& config = item->Config;
    const std::string text = sgSequence->Cell(column, row).toStdString();
    switch (column) {
        case NumberColumn:
            // This also stops an echo: setData below raises itemChanged, which calls this method
            // again with click false. Without the return the flag would be switched straight back.
            if (!click)
                return;
            item->Enabled = item->Enabled ? 0 : 1;
            sgSequence->item(row, NumberColumn)->setData(EnabledRole, item->Enabled != 0);
            UpdateControls();
            return;
        case StartColumn:
        case StopColumn:
        case PointsColumn:
            // The cell shows figures for the whole chain of stages, so it is not parsed; a click
            // opens the stage editor at this column.
            if (settingsMultiStage_) {
                if (click)
                    config.EditStages(column);
            } else if (!click) {
                if (column == StartColumn)
                    EnterStartFrequency(config, text);
                else if (column == StopColumn)
                    EnterStopFrequency(config, text);
                else
                    EnterSweepPoints(config, text);
            }
            break;
        case ModeColumn:
            // The mode is changed by click alone, so the cell's text is never read back.
            if (!click)
                return;
            if (settingsMultiStage_)
                config.EditStages(column);
            else
                ToggleSweepMode(config);
            break;
        case AmplitudeColumn:
            if (!click)
                EnterVoltage(config, text);
            break;
        case ZeroCalColumn:
            if (click && !settingsMultiStage_)
                config.ZeroCalibration = config.ZeroCalibration ? 0 : 1;
            break;
        case NotesColumn:
            if (click) {
                // The cell holds just a marker for existing notes, not their text, so they are
                // edited in a window of their own.
                TStringListEditorWin editor(this);
                editor.Execute(sgSequence->HintTitle(NotesColumn).toStdString(), config.Notes);
            }
            break;
        // The cases above leave columns 6 to 10 for this branch, which is exactly the range
        // terminalText accepts. A new column needs its own case, or it would index past that
        // table.
        default:
            if (!click)
                terminalText(config, column) = text;
            break;
    }
    showSequenceRow(row);
}

// Refilling the grid renews the selection images, as each row's flag is written again from its
// item.
void TMeasurementPanel::SelectAllItems(bool enabled) {
    for (std::int32_t i = 0; i < TestData->GetSequenceCount(); ++i)
        TestData->Sequence.GetItem(i)->Enabled = enabled ? 1 : 0;
    FillSequenceGrid();
    UpdateControls();
}

void TMeasurementPanel::AppendRow() {
    TestData->Sequence.AddItem();
    rowsChanged();
}

void TMeasurementPanel::InsertRow() {
    // The new item goes in before the current row: with row 3 current it gets index 2 and becomes
    // row 3. With the heading or no row current the result would be negative, and the item is put
    // at the front instead.
    TestData->Sequence.InsertItem(std::max(sgSequence->currentRow() - 1, 0));
    rowsChanged();
}

void TMeasurementPanel::DeleteRow() {
    TestData->Sequence.DeleteItem(sgSequence->currentRow() - 1);
    rowsChanged();
}

// Adding or removing an item shifts the ones after it, so the whole grid is filled again and not
// just one row.
void TMeasurementPanel::rowsChanged() {
    FillSequenceGrid();
    UpdateControls();
}

// A value is copied from a data cell of a row that has rows after it.
bool TMeasurementPanel::currentRowCopyable(int& row, int& column) const {
    // Row and column are written even when the answer is false, so a caller must test the result
    // before using them. With four items, rows 1 to 3 can be a source and row 4 cannot, whatever
    // the reach.
    row = sgSequence->currentRow();
    column = sgSequence->currentColumn();
    return column > NumberColumn && row > 0 && row < TestData->GetSequenceCount();
}

// With row 2 current out of five, reach 0 copies to row 3, reach 1 to rows 3 to 5, and reach 2 to
// rows 1, 3, 4 and 5. The source row is skipped when the range includes it.
void TMeasurementPanel::CopyValue(int reach) {
    int row = 0, column = 0;
    if (!currentRowCopyable(row, column))
        return;
    const int count = TestData->GetSequenceCount();
    const int first = reach == 2 ? 1 : row + 1;
    const int last = reach == 0 ? row + 1 : count;
    for (int target = first; target <= last; ++target) {
        if (target != row) {
            copyCell(column, row, target);
            showSequenceRow(target);
        }
    }
}

// Copies the stored value and not the cell's text, so nothing is lost to rounding in the display.
// It changes the set-up only; CopyValue redraws the target row.
void TMeasurementPanel::copyCell(int column, int fromRow, int toRow) {
    const TMeasConfig& from = TestData->Sequence.GetItem(fromRow - 1)->Config;
    TMeasConfig& to = TestData->Sequence.GetItem(toRow - 1)->Config;
    if (column <= PointsColumn) {
        if (settingsMultiStage_) {
            // In multi-stage mode start, stop, mode and points all describe the same chain, so
            // copying any of these columns copies every stage.
            to.Stages = from.Stages;
        } else if (!from.Stages.empty() && !to.Stages.empty()) {
            // Single-stage mode works on the first stage alone. The test above is needed because
            // front() on an empty list is undefined; if either list is empty, nothing is copied.
            const TSweepStage& source = from.Stages.front();
            TSweepStage& target = to.Stages.front();
            switch (column) {
                case StartColumn:
                    target.StartFrequency = source.StartFrequency;
                    break;
                case StopColumn:
                    target.StopFrequency = source.StopFrequency;
                    break;
                case ModeColumn:
                    target.SweepModeLog = source.SweepModeLog;
                    break;
                default:
                    target.PointsPerSweep = source.PointsPerSweep;
                    break;
            }
        }
    } else if (column == AmplitudeColumn) {
        to.Voltage = from.Voltage;
    } else if (column <= TapColumn) {
        // Columns 6 to 10 arrive here, as the lower ones were dealt with above. The source is
        // const and the target is not, so the two calls use different forms of terminalText.
        terminalText(to, column) = terminalText(from, column);
    } else if (column == ZeroCalColumn) {
        to.ZeroCalibration = from.ZeroCalibration;
    } else {
        to.Notes = from.Notes;
    }
}

// If the selection is not confirmed, the sequence and the grid stay as they were. The rows are
// taken while the window object still exists, and rowsChanged then rebuilds the grid, whose row
// count may differ.
void TMeasurementPanel::LoadFromTemplate() {
    TTemplateSelectWin selection(this);
    if (selection.Execute()) {
        TestData->Sequence.LoadFromGrid(selection.TemplateRows());
        rowsChanged();
    }
}
