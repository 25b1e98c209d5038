#pragma once
// The small colour samples beside curve names, painted like a legend entry of the charts.
#include <QImage>

#include "ui/chart/chartcolors.h"

// Leaves a one-pixel border untouched. Enabled: the scheme's background, with withBar a bar in the
// colour across the middle half; disabled: light grey only.
void PaintLegendSwatch(QImage& bitmap, bool enabled, bool withBar, TColor colour);
// n is the analysis curve, 1..10; any other n paints nothing.
void PaintAnalysisCurveSwatch(QImage& bitmap, bool enabled, bool withBar, int n);
void PaintMeasurementCurveSwatch(QImage& bitmap, bool enabled, bool withBar);
