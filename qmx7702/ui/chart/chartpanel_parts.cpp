#include "ui/chart/chartpanel_parts.h"

#include <algorithm>
#include <cmath>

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
    const QString decimalSeparator = QString::fromStdString(FormatSettings.DecimalSeparator);
    if (parsed.Grouped)
        integer = groupThousands(integer, decimalSeparator == "," ? "." : ",");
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

TChartLogTicker::TChartLogTicker(QString pattern) : pattern_(std::move(pattern)) {
    setLogBase(10.0);
    setSubTickCount(8);
    // Enough for every decade of 10 Hz to 10 MHz and more.
    setTickCount(12);
}

QVector<double> TChartLogTicker::createTickVector(double tickStep, const QCPRange& range) {
    decadeTicks_ = true;
    if (range.lower <= 0.0)
        return QCPAxisTickerLog::createTickVector(tickStep, range);
    const double firstDecade = std::ceil(std::log10(range.lower));
    const double lastDecade = std::floor(std::log10(range.upper));
    if (lastDecade - firstDecade >= 1.0)
        return QCPAxisTickerLog::createTickVector(tickStep, range);
    decadeTicks_ = false;
    auto inside = [&](const QVector<double>& ticks) {
        return std::count_if(ticks.begin(), ticks.end(),
                             [&](double tick) { return tick >= range.lower && tick <= range.upper; });
    };
    // Within about a decade: 1..9 times the decade, then plain steps for a narrower view.
    QVector<double> ticks;
    for (double decade = std::pow(10.0, firstDecade - 1.0); decade <= range.upper; decade *= 10.0)
        for (int m = 1; m <= 9; ++m)
            ticks.push_back(m * decade);
    if (inside(ticks) >= 2)
        return ticks;
    const double rough = range.size() / 5.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double mantissa = rough / magnitude;
    const double step = magnitude * (mantissa < 1.5   ? 1.0
                                     : mantissa < 3.5 ? 2.0
                                     : mantissa < 7.5 ? 5.0
                                                      : 10.0);
    // Counted, not summed: a step below the spacing of doubles at these values would not advance.
    const double first = std::floor(range.lower / step);
    const double count = std::ceil(range.upper / step) - first + 1.0;
    if (!std::isfinite(count) || count < 2.0 || count > 100.0)
        return QCPAxisTickerLog::createTickVector(tickStep, range);
    ticks.clear();
    for (int i = 0; i < static_cast<int>(count); ++i)
        ticks.push_back((first + i) * step);
    return ticks;
}

int TChartLogTicker::getSubTickCount(double tickStep) {
    return decadeTicks_ ? QCPAxisTickerLog::getSubTickCount(tickStep) : 0;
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
