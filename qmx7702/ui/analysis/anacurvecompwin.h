#pragma once
// The comparison of two Measurement curves by a standard: per frequency band the correlation
// factor R and its point count, and R drawn over the standard's zones.
#include <QDialog>
#include <QTimer>
#include <array>

#include "core/analysis/comparisondata.h"

class QLabel;
class TCurveArray;
class TTntBitBtn;
class TZoneChart;

class TAnaCurveCompWin : public QDialog {
    Q_OBJECT
  public:
    // Bands with fewer points show no R.
    static constexpr std::int32_t MinimumCount = 10;
    static constexpr int RepaintDelayMs = 200;

    explicit TAnaCurveCompWin(QWidget* parent = nullptr);

    // Computes the comparison and shows it modally.
    void Execute(int standard, const TCurveArray& curves, int first, int second);
    // Computes the comparison without showing it; once per window.
    void ShowResult(const TCurveArray& curves, int first, int second);

    std::array<QLabel*, kBandCount> lblBands{};
    std::array<QLabel*, kBandCount> lblCounts{};
    std::array<QLabel*, kBandCount> lblValues{};
    TZoneChart* Chart;
    TTntBitBtn* btnClose;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void drawZones(const TBandFactors& bands);

    QString designCaption_;
    QString bandDesign_;
    QString countDesign_;
    QTimer repaint_;
};
