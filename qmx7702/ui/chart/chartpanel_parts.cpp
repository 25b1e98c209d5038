#include "ui/chart/chartpanel_parts.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <vector>

#include "core/base/formatsettings.h"

namespace {

struct TNumberPattern {
    bool Grouped = false;
    int RequiredDecimals = 0;
    int OptionalDecimals = 0;
};

TNumberPattern parsePattern(const QString& pattern) {
    TNumberPattern parsed;
    const qsizetype point = pattern.indexOf(u'.');
    parsed.Grouped = pattern.left(point < 0 ? pattern.size() : point).contains(u',');
    if (point >= 0) {
        for (const QChar c : pattern.mid(point + 1)) {
            if (c == u'0')
                ++parsed.RequiredDecimals;
            else if (c == u'#')
                ++parsed.OptionalDecimals;
        }
    }
    return parsed;
}

QString groupThousands(const QString& digits, const QString& separator) {
    QString grouped;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            grouped += separator;
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace

QFont ChartFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.0);
    return font;
}

QString FormatChartNumber(double value, const QString& pattern) {
    if (!std::isfinite(value))
        return QString();
    const TNumberPattern parsed = parsePattern(pattern);
    const int decimals = parsed.RequiredDecimals + parsed.OptionalDecimals;
    QString text = QString::number(std::fabs(value), 'f', decimals);
    QString integer = text, fraction;
    if (const qsizetype point = text.indexOf(u'.'); point >= 0) {
        integer = text.left(point);
        fraction = text.mid(point + 1);
    }
    while (fraction.size() > parsed.RequiredDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    const QString decimalSeparator = QString::fromStdString(DisplayNumbers.DecimalSeparator);
    if (parsed.Grouped)
        integer = groupThousands(integer, QString::fromStdString(DisplayNumbers.GroupSeparator));
    const bool zero = std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'0' || c == u'.'; });
    return (value < 0 && !zero ? "-" : "") + integer +
           (fraction.isEmpty() ? "" : decimalSeparator + fraction);
}

QString CycledValueFormat(const QString& format) {
    const qsizetype point = format.indexOf(u'.');
    const QString cut = point < 0 ? QString() : format.left(point + 1);
    qsizetype decimals = format.size() - cut.size() + 1;
    if (decimals > 6)
        decimals = 0;
    return cut + QString(decimals, u'#');
}

QRect MarkLabelBox(const QSize& size, const QPoint& at, const QRect& plotArea) {
    constexpr int stem = 8;
    QRect box(QPoint(at.x() - size.width() / 2, at.y() - stem - size.height()), size);
    if (box.top() < plotArea.top())
        box.moveTop(at.y() + stem);
    // Inside the axes where the plot is wide and high enough; the left and top edges win.
    box.moveLeft(std::max(plotArea.left() + 1, std::min(box.left(), plotArea.right() - size.width())));
    box.moveTop(std::max(plotArea.top() + 1, std::min(box.top(), plotArea.bottom() - size.height())));
    return box;
}

int LegendEntryAt(const QRect& legend, int columns, int rows, const QPoint& point) {
    if (columns <= 0 || rows <= 0 || !legend.contains(point))
        return 0;
    const int cellWidth = legend.width() / columns;
    const int cellHeight = legend.height() / rows;
    if (cellWidth <= 0 || cellHeight <= 0)
        return 0;
    // The pixels left over by the integer division belong to the last column and row, not to
    // the next row's first entry.
    const int column = std::min((point.x() - legend.left()) / cellWidth, columns - 1);
    const int row = std::min((point.y() - legend.top()) / cellHeight, rows - 1);
    return row * columns + column + 1;
}

int NearestPointIndex(const std::vector<double>& pixels, double middle) {
    if (pixels.empty())
        return -1;
    const int last = static_cast<int>(pixels.size()) - 1;
    if (pixels.front() >= middle)
        return 0;
    if (pixels.back() <= middle)
        return last;
    int a = 1;
    while (a < last && pixels[static_cast<std::size_t>(a)] < middle)
        ++a;
    const double left = std::fabs(middle - pixels[static_cast<std::size_t>(a - 1)]);
    const double right = std::fabs(middle - pixels[static_cast<std::size_t>(a)]);
    return left < right ? a - 1 : a;
}

int TChartTicker::getSubTickCount(double) {
    return subTicks_;
}

QString TChartTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    return FormatChartNumber(tick, pattern_);
}

namespace {

// m times every stride-th power of ten for each m of the mantissas, from below lower to above
// upper, ascending.
QVector<double> decadeMultiples(const QCPRange& range, std::initializer_list<int> mantissas, int stride) {
    const auto floorTo = [stride](double power) {
        const auto p = static_cast<std::int64_t>(std::floor(power));
        return p - ((p % stride) + stride) % stride;
    };
    const std::int64_t first = floorTo(std::log10(range.lower)) - stride;
    const std::int64_t last = floorTo(std::log10(range.upper)) + stride;
    QVector<double> ticks;
    for (std::int64_t power = first; power <= last; power += stride)
        for (const int m : mantissas)
            ticks.push_back(m * std::pow(10.0, static_cast<double>(power)));
    return ticks;
}

// Plain steps of 1, 2 or 5 times a power of ten, about count of them over the range; nothing when
// the doubles cannot tell the steps apart.
QVector<double> plainSteps(const QCPRange& range, double count) {
    const double rough = range.size() / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double mantissa = rough / magnitude;
    const double step = magnitude * (mantissa < 1.5 ? 1.0 : mantissa < 3.5 ? 2.0 : mantissa < 7.5 ? 5.0 : 10.0);
    // Counted, not summed: a step below the spacing of doubles at these values would not advance.
    const double first = std::floor(range.lower / step);
    const double steps = std::ceil(range.upper / step) - first + 1.0;
    QVector<double> ticks;
    if (!std::isfinite(steps) || steps < 2.0 || steps > 100.0 || first + 1.0 == first)
        return ticks;
    for (int i = 0; i < static_cast<int>(steps); ++i)
        ticks.push_back((first + i) * step);
    return ticks;
}

int countInside(const QVector<double>& ticks, const QCPRange& range) {
    const auto inside = [&](double tick) { return tick >= range.lower && tick <= range.upper; };
    return static_cast<int>(std::count_if(ticks.begin(), ticks.end(), inside));
}

// The axis's length in pixels as the last layout made it; before any layout, the chart's.
double axisLength(const QCPAxis& axis) {
    const bool horizontal = axis.orientation() == Qt::Horizontal;
    const QRect rect = axis.axisRect()->rect();
    const QRect viewport = axis.parentPlot()->viewport();
    const int laidOut = horizontal ? rect.width() : rect.height();
    return laidOut > 0 ? laidOut : horizontal ? viewport.width() : viewport.height();
}

// Whether the labels of the ticks inside the range keep apart, with a gap, at the axis's length;
// fraction places a tick along the axis, 0 at its lower end and 1 at its upper one.
bool labelsFit(const QCPAxis* axis, const QVector<double>& ticks, const QCPRange& range,
               const QString& pattern, const std::function<double(double)>& fraction) {
    if (!axis)
        return true;
    const double length = axisLength(*axis);
    const QFontMetricsF metrics(axis->tickLabelFont());
    const bool horizontal = axis->orientation() == Qt::Horizontal;
    const double gap = horizontal ? metrics.horizontalAdvance(QLatin1Char('0')) : 2.0;
    double lastEnd = -std::numeric_limits<double>::infinity();
    for (const double tick : ticks) {
        if (tick < range.lower || tick > range.upper)
            continue;
        const double at = fraction(tick) * length;
        const double extent =
            horizontal ? metrics.horizontalAdvance(FormatChartNumber(tick, pattern)) : metrics.height();
        const double half = extent / 2.0;
        if (at - half < lastEnd + gap)
            return false;
        lastEnd = at + half;
    }
    return true;
}

// The next step of 1, 2 or 5 times a power of ten above step.
double coarserStep(double step) {
    // A step of exactly a power of ten must not fall to the decade below by rounding.
    const double magnitude = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / magnitude;
    for (const double next : {2.0, 5.0, 10.0})
        if (next > mantissa * (1.0 + 1e-9))
            return next * magnitude;
    return 20.0 * magnitude;
}

}  // namespace

double TChartTicker::getTickStep(const QCPRange& range) {
    double step = QCPAxisTicker::getTickStep(range);
    const auto fraction = [&range](double tick) { return (tick - range.lower) / range.size(); };
    // Each step at least doubles the last; the bound only guards against a range of no size.
    for (int coarser = 0; coarser < 40 && step > 0.0 && std::isfinite(step); ++coarser) {
        const QVector<double> ticks = createTickVector(step, range);
        if (labelsFit(axis_, ticks, range, pattern_, fraction))
            return step;
        // Else the sparsest step that labels anything.
        const double next = coarserStep(step);
        const int nextInside = countInside(createTickVector(next, range), range);
        if (nextInside < 2)
            return nextInside == 1 ? next : step;
        step = next;
    }
    return step;
}

TChartLogTicker::TChartLogTicker(QString pattern, const QCPAxis* axis) : pattern_(std::move(pattern)), axis_(axis) {
    setLogBase(10.0);
}

QVector<double> TChartLogTicker::createTickVector(double tickStep, const QCPRange& range) {
    decadeTicks_ = true;
    if (!(range.lower > 0.0) || !(range.upper > range.lower) || !std::isfinite(range.upper))
        return QCPAxisTickerLog::createTickVector(tickStep, range);
    std::vector<QVector<double>> choices = {decadeMultiples(range, {1, 2, 5}, 1)};
    const double decades = std::log10(range.upper) - std::log10(range.lower);
    for (int stride = 1; stride <= std::max(1.0, decades); stride = stride < 3 ? stride + 1 : stride * 2)
        choices.push_back(decadeMultiples(range, {1}, stride));
    choices.push_back(decadeMultiples(range, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1));
    const std::size_t firstPlain = choices.size();
    for (const double count : {5.0, 3.0, 2.0, 1.0})
        choices.push_back(plainSteps(range, count));
    const double lowerPower = std::log10(range.lower);
    const auto logFraction = [lowerPower, decades](double tick) {
        return (std::log10(tick) - lowerPower) / decades;
    };

    // The first choice with two labels that fit; else the sparsest one that labels anything.
    std::optional<std::size_t> sparsest;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const int inside = countInside(choices[i], range);
        if (inside >= 2 && labelsFit(axis_, choices[i], range, pattern_, logFraction)) {
            sparsest = i;
            break;
        }
        if (inside > 0 && (!sparsest || inside < countInside(choices[*sparsest], range)))
            sparsest = i;
    }
    if (!sparsest)
        return QCPAxisTickerLog::createTickVector(tickStep, range);
    decadeTicks_ = *sparsest < firstPlain;
    return choices[*sparsest];
}

// The other whole multiples of each decade between the ticks.
QVector<double> TChartLogTicker::createSubTickVector(int, const QVector<double>& ticks) {
    QVector<double> subTicks;
    if (!decadeTicks_ || ticks.size() < 2)
        return subTicks;
    const QCPRange span(ticks.front(), ticks.back());
    for (const double tick : decadeMultiples(span, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1)) {
        const bool major = std::any_of(ticks.begin(), ticks.end(),
                                       [tick](double t) { return std::fabs(t - tick) <= 1e-9 * tick; });
        if (tick > span.lower && tick < span.upper && !major)
            subTicks.push_back(tick);
    }
    return subTicks;
}

void TChartPlot::Draw() {
    replot();
}

void TChartPlot::replot(QCustomPlot::RefreshPriority refreshPriority) {
    if (!rect().isEmpty())
        QCustomPlot::replot(refreshPriority);
}

void TChartPlot::DrawSoon() {
    if (drawQueued_)
        return;
    drawQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            drawQueued_ = false;
            Draw();
        },
        Qt::QueuedConnection);
}

void TChartPlot::resizeEvent(QResizeEvent* event) {
    // The viewport keeps its last size: QCustomPlot's constructor queues a replot that reaches
    // its own slot, not this class's, and its paint buffers take the viewport's size.
    if (rect().isEmpty())
        return;
    QCustomPlot::resizeEvent(event);
    QCustomPlot::replot(rpQueuedRefresh);
}

QString TChartLogTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    return FormatChartNumber(tick, pattern_);
}

TChartDrawHook::TChartDrawHook(QCustomPlot* plot, const QString& layer, Draw draw)
    : QCPLayerable(plot, layer), draw_(std::move(draw)) {}

void TChartDrawHook::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    painter->setAntialiasing(false);
}

void TChartDrawHook::draw(QCPPainter* painter) {
    draw_(*painter);
}
