#pragma once
// The five charts of a measurement, as the measurement page and the history frame show them: one
// of four upper charts chosen by MeasurementDisplay, and the phase chart below in a splitter that
// keeps its share of the height.
#include <QSplitter>
#include <array>
#include <cstdint>
#include <functional>

class TChartPanel;
struct TData;
class TDataSeries;

// Magnitude, impedance, admittance, ratio (the order of MeasurementDisplay), then phase.
using TMeasurementCharts = std::array<TChartPanel*, 5>;
constexpr std::size_t PhaseChart = 4;

// Axes, minimum spans, log switches and curve 1 shown; then the colours.
void SetupMeasurementCharts(const TMeasurementCharts& charts);
// The left axis (title, scale, range, minimum span) of chart index of TMeasurementCharts, and the
// frequency axis; for pages that initialise their charts themselves.
void SetupDisplayAxes(TChartPanel& chart, std::size_t index);
bool IsDisplayLeftLog(std::size_t index);
// withScheme: the colour scheme too, not only the measurement curve's colour.
void ApplyMeasurementChartColors(const TMeasurementCharts& charts, bool withScheme);
// The curve of each chart gets the point at its frequency; a missing admittance leaves a gap.
void PlotMeasurementPoint(const TMeasurementCharts& charts, const TData& point, int curve = 1);
// One point of a Difference curve on a chart, the value drawn times factor. With a limit the grey
// companion shows the whole difference and the curve only where |value| exceeds the limit (which
// is kept unscaled, as the value); a value not given is a gap.
void PlotDifferencePoint(TChartPanel& chart, int curve, double frequency, double value, double factor,
                         bool limited, double limit);
// Curve 1 of each chart cleared and filled with the whole series.
void PlotMeasurementSeries(const TMeasurementCharts& charts, const TDataSeries& series);

// While a run draws the curve live (tag 1): the scale found for the first point stays until the
// curve leaves it; from then on the chart follows the curve and the tag is cleared.
void LiveScaleCheck(TChartPanel& chart, int curve, std::uint8_t& tag);

// Upper charts above, the phase chart below. Moving the handle sets the phase chart's share of
// the height; resizing keeps it.
class TPhaseSplitter final : public QSplitter {
    Q_OBJECT
  public:
    TPhaseSplitter(QWidget* upper, QWidget* phase, QWidget* parent);

    double Share() const { return share_; }
    // The phase chart's height := the splitter's height × share, rounded.
    void ApplyShare();
    // The phase chart and the handle, shown or hidden together.
    void ShowPhase(bool on);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    double share_ = 0.3;
};
