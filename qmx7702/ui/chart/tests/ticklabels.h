#pragma once
// Whether a chart axis's tick labels, as its last draw placed them, keep apart.
#include <qcustomplot.h>

#include <QFontMetricsF>
#include <cmath>
#include <string>

// The first two neighbouring labels that overlap ("150 and 100"); "" when none does, "no label"
// when the axis has none.
inline std::string OverlappingTickLabels(const QCPAxis& axis) {
    const QFontMetricsF metrics(axis.tickLabelFont());
    const bool horizontal = axis.orientation() == Qt::Horizontal;
    const QVector<double> ticks = axis.tickVector();
    const QVector<QString> labels = axis.tickVectorLabels();
    for (qsizetype i = 1; i < ticks.size(); ++i) {
        const auto extent = [&](qsizetype k) {
            return (horizontal ? metrics.horizontalAdvance(labels[k]) : metrics.height()) / 2.0;
        };
        const double distance = std::fabs(axis.coordToPixel(ticks[i]) - axis.coordToPixel(ticks[i - 1]));
        if (distance < extent(i) + extent(i - 1))
            return (labels[i - 1] + " and " + labels[i]).toStdString();
    }
    return ticks.size() >= 1 ? "" : "no label";
}
