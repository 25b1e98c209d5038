/*
 * Paints colour samples into images the caller owns. The two curve functions pick a global colour
 * and hand over to PaintLegendSwatch, which reads the global colour scheme, so a swatch has to be
 * painted again after either changes.
 */
#include "ui/chart/legendswatch.h"

#include <QPainter>

#include "ui/chart/chartsettings.h"

namespace {

// Right and bottom edges exclusive, as the swatch is laid out.
void fill(QPainter& painter, int left, int top, int right, int bottom, TColor colour) {
    if (right > left && bottom > top)
        painter.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(colour));
}

}  // namespace

void PaintLegendSwatch(QImage& bitmap, bool enabled, bool withBar, TColor colour) {
    if (bitmap.isNull())
        return;
    QPainter painter(&bitmap);
    if (!painter.isActive())
        return;
    const int width = bitmap.width();
    const int height = bitmap.height();
    const TColor background = enabled ? ColorSchemes[ChartBackground].Background : RGBColor(224, 224, 224);
    fill(painter, 1, 1, width - 2, height - 2, background);
    // In a 40 x 20 image the bar covers columns 10 to 29 and rows 9 and 10; it stays two rows high
    // in taller images.
    if (enabled && withBar)
        fill(painter, width / 4, height / 2 - 1, 3 * width / 4, height / 2 + 1, colour);
}

void PaintAnalysisCurveSwatch(QImage& bitmap, bool enabled, bool withBar, int n) {
    // Tested before the subtraction, so curve 1 reads index 0 and curve 0 cannot wrap round to a
    // huge index.
    if (n >= 1 && n <= static_cast<int>(AnalysisCurveColors.size()))
        PaintLegendSwatch(bitmap, enabled, withBar, AnalysisCurveColors[static_cast<std::size_t>(n - 1)]);
}

void PaintMeasurementCurveSwatch(QImage& bitmap, bool enabled, bool withBar) {
    PaintLegendSwatch(bitmap, enabled, withBar, MeasurementCurveColor);
}
