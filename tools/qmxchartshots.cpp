// qmxchartshots OUTDIR: screenshots of the chart panel in both colour schemes, for a person to look
// at: a frequency response with a gap and a cursor, and a chart with value marks.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ui/chart/chartcolors.h"
#include "ui/chart/chartpanel.h"

namespace {

// A made-up winding response: a falling line with a few resonances.
double magnitude(double frequency, double shift) {
    const double decade = std::log10(frequency);
    double value = -8.0 - 9.0 * (decade - 1.3) + shift;
    for (const double centre : {3.1, 3.8, 4.5, 5.4})
        value -= 18.0 * std::exp(-std::pow((decade - centre - shift / 40.0) / 0.06, 2.0));
    return value;
}

bool uniform(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != rgb.pixel(0, 0))
                return false;
    return true;
}

bool save(TChartPanel& panel, const QString& path) {
    panel.show();
    QApplication::processEvents();
    const QImage shot = panel.grab().toImage();
    if (uniform(shot) || !shot.save(path)) {
        std::fprintf(stderr, "qmxchartshots: could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool responseChart(int scheme, const QString& folder) {
    TChartPanel panel;
    panel.resize(900, 560);
    panel.Initialize(true, true, true, true, true, true, true, true);
    panel.ApplyColorScheme(scheme);
    panel.SetupLeftAxis(QStringLiteral("Magnitude [dB]"), false, -80.0, 0.0, 10.0);
    panel.SetupBottomAxis(QStringLiteral("Frequency [Hz]"), true, 20.0, 2e6);
    panel.SetTitle(QStringLiteral("Transformer T1, HV winding A-N, open circuit"));
    panel.AddFootLines(QStringLiteral("Measurement"),
                       {QStringLiteral("2026-03-14 10:22:05"), QStringLiteral("Serial 77021"),
                        QStringLiteral("Tap 9"), QStringLiteral("Oil temperature 24 \u00B0C")},
                       true);
    const std::array<double, 3> shifts = {0.0, 4.0, -6.0};
    for (int curve = 1; curve <= 3; ++curve) {
        panel.SetSeriesVisible(curve, true);
        panel.SetSeriesColor(
            curve, DefaultCurveColors[static_cast<std::size_t>(scheme)][static_cast<std::size_t>(curve - 1)]);
        panel.SetSeriesTitle(curve, QStringLiteral("Phase %1").arg(QChar(u'A' + curve - 1)));
        for (int i = 0; i <= 400; ++i) {
            const double frequency = 20.0 * std::pow(10.0, 5.0 * i / 400.0);
            // Curve 2 misses a stretch of points: the line has a gap there.
            if (curve == 2 && i >= 180 && i < 200)
                panel.AddGapPoint(curve, frequency, 0.0);
            else
                panel.AddPoint(curve, frequency,
                               magnitude(frequency, shifts[static_cast<std::size_t>(curve - 1)]));
        }
    }
    panel.show();
    QApplication::processEvents();
    panel.PlaceCursor(1, 1);
    return save(panel, folder + QStringLiteral("/response-scheme%1.png").arg(scheme));
}

bool marksChart(int scheme, const QString& folder) {
    TChartPanel panel;
    panel.resize(700, 440);
    panel.Initialize(false, false, false, true, true, true, true, true);
    panel.ApplyColorScheme(scheme);
    panel.SetupLeftAxis(QStringLiteral("Impedance [Ohm]"), true, 1.0, 1000.0, 1.0);
    panel.SetupBottomAxis(QStringLiteral("Frequency [Hz]"), true, 10.0, 1e6);
    panel.SetSeriesVisible(1, true);
    panel.SetSeriesColor(1, DefaultCurveColors[static_cast<std::size_t>(scheme)][2]);
    panel.SetSeriesTitle(1, QStringLiteral("Impedance"));
    for (int i = 0; i <= 10; ++i) {
        const double frequency = 10.0 * std::pow(10.0, 0.5 * i);
        panel.AddPoint(1, frequency, 2.0 + 300.0 * std::exp(-std::pow((i - 6.0) / 2.5, 2.0)));
    }
    panel.ShowMarks(true);
    return save(panel, folder + QStringLiteral("/marks-scheme%1.png").arg(scheme));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qmxchartshots OUTDIR\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "qmxchartshots: cannot create %s\n", argv[1]);
        return 1;
    }
    bool written = true;
    for (int scheme = 0; scheme <= 1; ++scheme) {
        written = responseChart(scheme, folder) && written;
        written = marksChart(scheme, folder) && written;
    }
    return written ? 0 : 1;
}
