/*
 * Fills the chart's title and foot with text wrapped to the panel's width, and switches the title,
 * foot and legend rows on and off. Title and foot each have a list of lines and a layout element:
 * the list is edited first, then showLines joins it into the element and redraws.
 * AppendWrappedLines measures with lineFits and hands a line that is still too wide to breakLine.
 */
#include <qcustomplot.h>

#include <initializer_list>

#include "ui/chart/chartpanel.h"

QStringList& TChartPanel::linesOf(TChartText target) {
    return target == TChartText::Title ? titleLines_ : footLines_;
}

QCPTextElement* TChartPanel::elementOf(TChartText target) const {
    return target == TChartText::Title ? titleElement_ : footElement_;
}

bool TChartPanel::lineFits(TChartText target, const QString& line) const {
    const QCPTextElement* element = elementOf(target);
    const QMargins margins = element->margins();
    return QFontMetrics(element->font()).horizontalAdvance(line) + margins.left() + margins.right() <=
           width();
}

void TChartPanel::showLines(TChartText target) {
    elementOf(target)->setText(linesOf(target).join(u'\n'));
    Redraw();
}

// Sums the rows that are in the layout and visible; a row taken out or hidden adds nothing. The
// heights are read only after Redraw().
int TChartPanel::TextRowsHeight() {
    chartImageSize();
    Redraw();
    int height = 0;
    for (QCPLayoutElement* row :
         std::initializer_list<QCPLayoutElement*>{titleElement_, legendRow_, footElement_})
        if (row->layout() && row->visible())
            height += row->outerRect().height();
    return height;
}

void TChartPanel::ShowTitle(bool on) {
    titleShown_ = on;
    rebuildLayout();
}

void TChartPanel::ShowFoot(bool on) {
    footShown_ = on;
    rebuildLayout();
}

void TChartPanel::ShowLegend(bool on) {
    legendShown_ = on;
    rebuildLayout();
}

void TChartPanel::SetTitle(const QString& text) {
    titleLines_ = {text};
    showLines(TChartText::Title);
}

void TChartPanel::AddFootLines(const QString& label, const QStringList& items, bool clear) {
    if (clear) {
        footLines_.clear();
        FootLineIndex = -1;
    }
    AppendWrappedLines(TChartText::Foot, label, FootLineIndex, items);
}

// Items are joined by " / " behind the label, so label "A" with items "x" and "y" gives "A : x /
// y". The separator belongs to the item before it and counts in the fit. With no items the new
// line stays empty.
void TChartPanel::AppendWrappedLines(TChartText target, const QString& label, int& lineIndex,
                                     const QStringList& items) {
    QStringList& lines = linesOf(target);
    lines.append(QString());
    // The new line, whatever index the caller kept: writing elsewhere would overwrite its text.
    lineIndex = static_cast<int>(lines.size()) - 1;
    const QString indent(8, u' ');
    QString running = label.isEmpty() ? QString() : label + " : ";
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString piece = i + 1 < items.size() ? items[i] + " / " : items[i];
        // Not to be used after an append below, which may move the list's strings.
        QString& line = lines[lineIndex];
        const QString before = line;
        running += piece;
        line = running;
        if (lineFits(target, line))
            continue;
        // A line that held nothing yet keeps its item (and label): moving it on would not help.
        if (!before.isEmpty()) {
            line = before;
            lines.append(indent + piece);
            lineIndex = static_cast<int>(lines.size()) - 1;
        }
        // An item wider than the chart is broken, at a blank where it can be, so that none is cut.
        while (width() > 0 && !lineFits(target, lines[lineIndex])) {
            // Continuation lines keep their eight blanks and at least one character more, so each
            // further rest gets shorter and the loop ends; an empty rest ends it too.
            const QString rest = breakLine(target, lines[lineIndex], lineIndex == 0 ? 0 : indent.size());
            if (rest.isEmpty())
                break;
            lines.append(indent + rest);
            lineIndex = static_cast<int>(lines.size()) - 1;
        }
        running = lines[lineIndex];
    }
    showLines(target);
}

// Cuts line down to its head and returns the rest without leading blanks, empty when nothing is
// left to move on. With keep 0 and room for 7 characters, "alpha beta" becomes "alpha" and "beta"
// is returned.
QString TChartPanel::breakLine(TChartText target, QString& line, qsizetype keep) const {
    // The longest head that fits, at least one character past what the line must keep.
    qsizetype low = keep + 1, high = line.size();
    while (low < high) {
        // Rounded up: with high one above low the middle is high, so the range still shrinks.
        const qsizetype middle = (low + high + 1) / 2;
        if (lineFits(target, line.left(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    qsizetype cut = low;
    if (const qsizetype blank = line.lastIndexOf(u' ', cut); blank > keep)
        cut = blank + 1;
    qsizetype restStart = cut;
    while (restStart < line.size() && line[restStart] == u' ')
        ++restStart;
    const QString rest = line.mid(restStart);
    line.truncate(cut);
    while (line.size() > keep + 1 && line.endsWith(u' '))
        line.chop(1);
    return rest;
}
