#pragma once
// The ordered points of one sweep, with the program's curve algorithms: binomial smoothing, the
// spike filter with gap interpolation, and impedance, admittance and ratio. Points are kept in
// sweep order; smoothing and filtering assume rising frequency.
#include <cstdint>
#include <vector>

#include "core/document/analysispara.h"
#include "core/document/chunkedarray.h"
#include "core/document/datapoint.h"

// Slope class of a point: the slope from the previous point, then the slope to the next one;
// In within the limit, Up at or above +limit, Dn at or below −limit.
enum TDataStatus : std::uint8_t {
    dsInIn = 0,
    dsUpDn = 1,
    dsDnUp = 2,
    dsUpUp = 3,
    dsDnDn = 4,
    dsInUp = 5,
    dsInDn = 6,
    dsUpIn = 7,
    dsDnIn = 8,
};

// The processed value the spike filter works on.
enum class TFilterQuantity { Magnitude, Phase };

class TDataSeries {
  public:
    TDataSeries() = default;
    // Copies are deep: every point is copied.
    TDataSeries(const TDataSeries& other) = default;
    TDataSeries& operator=(const TDataSeries& other) = default;
    TDataSeries(TDataSeries&&) noexcept = default;
    TDataSeries& operator=(TDataSeries&&) noexcept = default;

    // Room for count points, taken before the first point is added when the count is known.
    void Reserve(std::int32_t count);
    // A new point with these raw values; its processed values keep their defaults.
    void AddPoint(double frequency, double magnitude, double phase, double u1, double u2);
    void AddEmptyPoint();
    // Null when the index is out of range. Points stay where they are while the series grows.
    TData* GetPoint(std::int32_t index);
    const TData* GetPoint(std::int32_t index) const;
    TData* GetLastPoint();
    const TData* GetLastPoint() const;
    std::int32_t GetCount() const;
    void Clear();

    // Processed values of one point from the raw values around it, weighted binomially over an
    // odd window centred on it; at the edges the point stands in for missing neighbours. A window
    // of 1 or less, or an even one, copies the raw values.
    void SmoothPoint(std::int32_t index, std::int32_t window);
    void Smooth(std::int32_t window);
    // The same over the processed values, in place; only an odd window above 1 changes anything.
    void SmoothProcessed(std::uint16_t window);

    // Removes spikes from the processed magnitude (limit in dB per percent of frequency step)
    // and phase (degrees per percent), then refills each gap that has a value on both sides by
    // linear interpolation over frequency. False, and nothing changed, when the frequencies are
    // not positive and strictly rising.
    bool Filter(const TAnalysisPara& para, double magnitudeLimit, double phaseLimit);
    // Marks the spikes of one processed quantity as NaN; the first point is never marked. False,
    // and nothing marked, under the same condition as Filter.
    bool DetectSpikes(const TAnalysisPara& para, TFilterQuantity quantity, double limit);

    void CalcImpedance(bool inputImpedance50);
    void ResetProcessed();
    void ApplyProcessed();

    // The binary record: a word with the count, then each point. The reader empties the series
    // and appends every point read completely; false at the first that is not. More than 65535
    // points cannot be counted and are refused.
    bool WriteToFile() const;
    bool ReadFromFile();

  private:
    bool HasRisingFrequencies() const;
    std::vector<TDataStatus> ClassifySlopes(const TAnalysisPara& para, TFilterQuantity quantity,
                                            double limit) const;
    void InterpolateGaps(TFilterQuantity quantity);
    const std::vector<double>& WeightsFor(std::int32_t window);

    TChunkedArray<TData> points_;
    // Binomial weights of the last window used, kept for the next point.
    std::vector<double> weights_;
};
