#pragma once
// A text grid laid out as the program's forms have them: a fixed title row and column drawn as
// cells (not as headers), every cell centred on one line, the column titles kept as "¤"-separated
// alternatives in the grid's hint (translated with the form; never shown as a tool tip), and column
// widths as fixed fractions of the grid width.
#include <QTableWidget>
#include <vector>

class TStringGrid : public QTableWidget {
    Q_OBJECT
  public:
    TStringGrid(int columns, int rows, QWidget* parent = nullptr);

    // Cells are addressed column first, as the forms name them.
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);
    // Empties every cell below the title row.
    void ClearRows();

    // Alternative index of the hint; empty when there is no such alternative.
    QString HintTitle(int index) const;

    // Cells of the column outside the title row are edited in place.
    void SetColumnEditable(int column, bool editable);

    // Column 0 firstWidth pixels, the next ones trunc(width × fraction), the last the rest (less
    // the lines between columns, a border of 4 and, when the rows do not fit, a scroll bar).
    // Applied now and whenever the grid is resized.
    void SetColumnLayout(int firstWidth, std::vector<double> fractions);
    void SizeColumns();

    // Every data cell's text by row then column, the title row included (as the sequence reads it).
    std::vector<std::vector<std::string>> Rows() const;

  signals:
    // Enter on a cell, also when it ends editing in place.
    void enterPressed();

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  private:
    bool isTitleCell(int column, int row) const { return column == 0 || row == 0; }
    Qt::ItemFlags flagsOf(int column, int row) const;

    std::vector<bool> editableColumns_;
    int firstWidth_ = 0;
    std::vector<double> fractions_;
};
