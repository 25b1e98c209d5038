#pragma once
// Pieces of the chart panel that stand on their own: number patterns, tickers, draw hooks and
// the arithmetic of legend cells and cursor points.
#include <qcustomplot.h>

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

// The value-mark format every curve starts with: three optional decimals.
inline const QString DefaultValueFormat = QStringLiteral("#,##0.###");

// The chart's texts: Arial, 8 points.
QFont ChartFont();

// Formats with a number pattern of grouped integer digits and optional decimals ("#,##0",
// "#,##0.###"): trailing zero decimals are dropped; "," groups thousands.
QString FormatChartNumber(double value, const QString& pattern);
// One more optional decimal after each call, from six back to none: 3 -> 4, 5, 6, 0, 1, 2, 3.
QString CycledValueFormat(const QString& format);
// 1-based entry of the legend cell at point (cells of equal size, row by row); 0 outside.
int LegendEntryAt(const QRect& legend, int columns, int rows, const QPoint& point);
// The point whose screen position is nearest to middle; on a tie the right-hand one.
// pixels are ascending; -1 when empty.
int NearestPointIndex(const std::vector<double>& pixels, double middle);

// Linear ticks with a fixed number of minor ticks and labels by number pattern.
class TChartTicker : public QCPAxisTicker {
  public:
    TChartTicker(QString pattern, int subTicks) : pattern_(std::move(pattern)), subTicks_(subTicks) {}

  protected:
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

  private:
    QString pattern_;
    int subTicks_;
};

// Decade ticks with eight minor ticks; a view narrower than two decade ticks is labelled at
// 1..9 times its decade, or in plain steps, so that a zoomed axis keeps its numbers.
class TChartLogTicker : public QCPAxisTickerLog {
  public:
    explicit TChartLogTicker(QString pattern);

  protected:
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

  private:
    QString pattern_;
    bool decadeTicks_ = true;
};

// Draws whatever the panel gives it on its layer; never takes a click.
class TChartDrawHook : public QCPLayerable {
  public:
    using Draw = std::function<void(QCPPainter&)>;
    TChartDrawHook(QCustomPlot* plot, const QString& layer, Draw draw);

  protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

  private:
    Draw draw_;
};
