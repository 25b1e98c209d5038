/*
 * Keeps two cursors on the chart, each stored as a curve number and an index into that curve's
 * points, with a cross label lying over the plot. PlaceCursor takes the curve's point nearest the
 * middle of the chart and StepCursor moves the index; both then rely on UpdateCursorImage to turn
 * the point into pixels and move the label. The coordinate getters read through cursorPoint, which
 * checks the stored pair again on each call.
 */
#include <qcustomplot.h>

#include <QLabel>
#include <cmath>

#include "ui/chart/chartpanel.h"
#include "ui/chart/chartpanel_parts.h"

namespace {

bool validCursor(int cursor) {
    return cursor == 1 || cursor == 2;
}

// Callers check the number first: 0 would become a huge unsigned index.
std::size_t slot(int cursor) {
    return static_cast<std::size_t>(cursor - 1);
}

}  // namespace

bool TChartPanel::cursorPoint(int cursor, TSeriesPoint& point, const TSeries*& series) const {
    if (!validCursor(cursor))
        return false;
    series = curveSeries(CursorCurve[slot(cursor)]);
    const int index = CursorPoint[slot(cursor)];
    // Checked against the present number of points, so an index left over from a longer curve
    // fails here and point keeps its old value.
    if (!series || index < 0 || static_cast<std::size_t>(index) >= series->Points.size())
        return false;
    point = series->Points[static_cast<std::size_t>(index)];
    return true;
}

void TChartPanel::PlaceCursor(int cursor, int curve) {
    const TSeries* series = curveSeries(curve);
    if (!validCursor(cursor) || !series)
        return;
    CursorCurve[slot(cursor)] = curve;
    Redraw();
    std::vector<double> pixels;
    pixels.reserve(series->Points.size());
    for (const TSeriesPoint& point : series->Points) {
        const double pixel = series->Graph->keyAxis()->coordToPixel(point.X);
        // NaN would fail the comparison in NearestPointIndex and stop its scan early; minus
        // infinity counts as left of the middle and is passed over.
        pixels.push_back(std::isfinite(pixel) ? pixel : -std::numeric_limits<double>::infinity());
    }
    // Half the chart's width, rounded half to even.
    const double middle = std::nearbyint(Chart->width() / 2.0);
    CursorPoint[slot(cursor)] = NearestPointIndex(pixels, middle);
    if (CursorPoint[slot(cursor)] < 0)
        return;  // a curve without points has nowhere to put the cursor
    // Must come before the update, which skips a hidden cross.
    crosses_[slot(cursor)]->setVisible(true);
    UpdateCursorImage(cursor);
}

void TChartPanel::StepCursor(int cursor, int direction) {
    const TSeries* series = nullptr;
    TSeriesPoint point;
    if (!cursorPoint(cursor, point, series))
        return;
    int& index = CursorPoint[slot(cursor)];
    const int last = static_cast<int>(series->Points.size()) - 1;
    // 0 steps to the next point, 1 to the one before; at either end the index stays put.
    if (direction == 0 && index < last)
        ++index;
    else if (direction == 1 && index > 0)
        --index;
    UpdateCursorImage(cursor);
}

void TChartPanel::ShowCursor(int cursor, bool on) {
    if (validCursor(cursor))
        crosses_[slot(cursor)]->setVisible(on);
}

void TChartPanel::UpdateCursorImage(int cursor) {
    const TSeries* series = nullptr;
    TSeriesPoint point;
    if (!validCursor(cursor) || crosses_[slot(cursor)]->isHidden() || !cursorPoint(cursor, point, series))
        return;
    const double x = series->Graph->keyAxis()->coordToPixel(point.X);
    const double y = series->Graph->valueAxis()->coordToPixel(point.Y);
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    QLabel* cross = crosses_[slot(cursor)];
    // Centres the cross on the point: x = 120.6 and a width of 15 give 121 - 7 = 114.
    const int left = static_cast<int>(std::lround(x)) - cross->width() / 2;
    const int top = static_cast<int>(std::lround(y)) - cross->height() / 2;
    cross->move(left, top);
    cross->raise();
}

double TChartPanel::GetCursorX(int cursor) const {
    const TSeries* series = nullptr;
    TSeriesPoint point;
    return cursorPoint(cursor, point, series) ? point.X : std::numeric_limits<double>::quiet_NaN();
}

double TChartPanel::GetCursorY(int cursor) const {
    const TSeries* series = nullptr;
    TSeriesPoint point;
    return cursorPoint(cursor, point, series) ? point.Y : std::numeric_limits<double>::quiet_NaN();
}

bool TChartPanel::IsCursorOnLeftAxis(int cursor) const {
    if (!validCursor(cursor))
        return false;
    const TSeries* series = curveSeries(CursorCurve[slot(cursor)]);
    return series && series->Graph->valueAxis() == Chart->yAxis;
}
