/*
 * Adapts QTableWidget to a grid whose titles are ordinary cells in row 0 and column 0. Cell items
 * are created on the first write, with flags that depend on their position and on the column's
 * editable mark. The column widths are worked out again at each resize, and a caller that changes
 * the number of rows has to call SizeColumns itself. Enter is reported through one signal from two
 * places, the key handler and the closing of an editor.
 */
#include "ui/dialogs/stringgrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <cmath>

namespace {
constexpr int borderAllowance = 4;
const QChar alternativeSeparator(0x00A4);
}  // namespace

// Takes columns first, while QTableWidget takes rows first. One editable mark is kept per column
// given here and flagsOf reads it unchecked, so the column count must not grow later.
TStringGrid::TStringGrid(int columns, int rows, QWidget* parent)
    : QTableWidget(rows, columns, parent), editableColumns_(static_cast<std::size_t>(columns), false) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setWordWrap(false);
    // SizeColumns makes the columns fill the width, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
}

QString TStringGrid::Cell(int column, int row) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void TStringGrid::SetCell(int column, int row, const QString& text) {
    QTableWidgetItem* cell = item(row, column);
    // Alignment, flags and background are set only when the item is made; later writes change just
    // the text. The table owns the item after setItem.
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setTextAlignment(Qt::AlignCenter);
        cell->setFlags(flagsOf(column, row));
        if (isTitleCell(column, row))
            cell->setBackground(palette().button());
        setItem(row, column, cell);
    }
    cell->setText(text);
}

void TStringGrid::ClearRows() {
    // Starts below the titles but includes column 0, so row numbers are emptied too.
    for (int row = 1; row < rowCount(); ++row) {
        for (int column = 0; column < columnCount(); ++column)
            SetCell(column, row, QString());
    }
}

QString TStringGrid::HintTitle(int index) const {
    // With the hint "No.¤Source", index 1 gives "Source", while 2 and -1 give an empty text.
    const QStringList titles = toolTip().split(alternativeSeparator);
    return index >= 0 && index < titles.size() ? titles[index] : QString();
}

void TStringGrid::SetColumnEditable(int column, bool editable) {
    // at() throws for a column outside the grid. Cells that have no item yet get the flag when
    // SetCell creates them.
    editableColumns_.at(static_cast<std::size_t>(column)) = editable;
    for (int row = 1; row < rowCount(); ++row) {
        if (QTableWidgetItem* cell = item(row, column))
            cell->setFlags(flagsOf(column, row));
    }
}

Qt::ItemFlags TStringGrid::flagsOf(int column, int row) const {
    // Title cells can be neither selected nor edited, even if their column is marked editable.
    if (isTitleCell(column, row))
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editableColumns_[static_cast<std::size_t>(column)])
        flags |= Qt::ItemIsEditable;
    return flags;
}

void TStringGrid::SetColumnLayout(int firstWidth, std::vector<double> fractions) {
    firstWidth_ = firstWidth;
    fractions_ = std::move(fractions);
    SizeColumns();
}

void TStringGrid::SizeColumns() {
    const int columns = columnCount();
    // The first and the last column have no fraction, so six columns need exactly four. With any
    // other number the widths are left as they are, as happens in a wider grid resized before
    // SetColumnLayout.
    if (columns < 2 || fractions_.size() + 2 != static_cast<std::size_t>(columns))
        return;
    const int gridWidth = width();
    // With 610 pixels, six columns, a first width of 40 and fractions 0.12, 0.12, 0.18 and 0.24,
    // this starts at 610 - 5 - 4 - 40 = 561. The columns take 73, 73, 109 and 146, leaving 160 for
    // the last.
    int rest = gridWidth - (columns - 1) - borderAllowance - firstWidth_;
    setColumnWidth(0, firstWidth_);
    for (std::size_t i = 0; i < fractions_.size(); ++i) {
        const int columnWidth = static_cast<int>(std::trunc(gridWidth * fractions_[i]));
        setColumnWidth(static_cast<int>(i) + 1, columnWidth);
        rest -= columnWidth;
    }
    // The hidden header still knows the total height of the rows, which tells whether a vertical
    // scroll bar will take some of the width.
    const int rowsHeight = verticalHeader()->length();
    if (rowsHeight > height() - 2 * frameWidth())
        rest -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setColumnWidth(columns - 1, rest);
}

std::vector<std::vector<std::string>> TStringGrid::Rows() const {
    std::vector<std::vector<std::string>> rows;
    for (int row = 0; row < rowCount(); ++row) {
        std::vector<std::string>& cells = rows.emplace_back();
        // Cells without an item give empty strings, so each row has as many entries as the grid
        // has columns.
        for (int column = 0; column < columnCount(); ++column)
            cells.push_back(Cell(column, row).toStdString());
    }
    return rows;
}

// The hint carries the column titles; shown as a tool tip it would only puzzle.
bool TStringGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        return true;
    return QTableWidget::event(event);
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter from an open editor reaches here too; the editor's own end announces it.
        if (state() != QAbstractItemView::EditingState)
            emit enterPressed();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void TStringGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    SizeColumns();
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The base class closes the editor first, so the signal goes out after the edit has ended.
    // Escape and Tab close with other hints and send nothing.
    QTableWidget::closeEditor(editor, hint);
    // The item delegate ends an edit committed with Enter with this hint.
    if (hint == QAbstractItemDelegate::SubmitModelCache)
        emit enterPressed();
}
