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
// Where a value mark of the given size goes for the point at: centred above it, below it where the
// plot's top is too near, and moved sideways so that it never reaches across an axis.
QRect MarkLabelBox(const QSize& size, const QPoint& at, const QRect& plotArea);
// The point whose screen position is nearest to middle; on a tie the right-hand one.
// pixels are ascending; -1 when empty.
int NearestPointIndex(const std::vector<double>& pixels, double middle);

// Linear ticks with a fixed number of minor ticks and labels by number pattern. The step is the
// plotting library's, made coarser (2, 5, 10 times a power of ten) until the labels keep apart at
// the length of the axis it is given, as far as two labels remain; without an axis, it is kept.
class TChartTicker : public QCPAxisTicker {
  public:
    TChartTicker(QString pattern, int subTicks, const QCPAxis* axis = nullptr)
        : pattern_(std::move(pattern)), subTicks_(subTicks), axis_(axis) {}

  protected:
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

  private:
    QString pattern_;
    int subTicks_;
    const QCPAxis* axis_;
};

// Logarithmic ticks labelled at 1, 2 and 5 times each decade, or, where those labels would crowd
// the axis, at every decade or every few decades; the minor ticks fill in the other whole
// multiples of the decades. A view too narrow for two such ticks is labelled in plain steps. The
// labels never overlap at the axis's length: the ticker measures them against the axis it is
// given (without one, it takes the first choice), at the size of the chart's last layout.
class TChartLogTicker : public QCPAxisTickerLog {
  public:
    explicit TChartLogTicker(QString pattern, const QCPAxis* axis = nullptr);

  protected:
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    QVector<double> createSubTickVector(int subTickCount, const QVector<double>& ticks) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

  private:
    QString pattern_;
    const QCPAxis* axis_;
    bool decadeTicks_ = true;
};

// The panel's plot. QCustomPlot chooses the ticks before it lays the chart out, so the ticks of
// the first replot after a resize are chosen for the old size: a second one chooses them anew.
// A plot without size draws nothing; it draws once a resize gives it a size.
class TChartPlot : public QCustomPlot {
    Q_OBJECT
  public:
    using QCustomPlot::QCustomPlot;
    // Draws now, when the plot has a size.
    void Draw();
    // Draws once the events now waiting are handled; requests until then draw once.
    void DrawSoon();

  public Q_SLOTS:
    // QCustomPlot queues its own replots by this slot's name (its constructor queues one): they
    // too draw only when the plot has a size.
    void replot(QCustomPlot::RefreshPriority refreshPriority = QCustomPlot::rpRefreshHint);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool drawQueued_ = false;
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
