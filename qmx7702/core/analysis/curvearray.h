#pragma once
// The ten curve slots of the analysis page, numbered 1 to 10, and every computation on curves:
// the common grid of two curves, their difference, the coherence of several and the correlation
// factors of a comparison in three frequency bands. Sources of a computation are Measurement
// slots; their measurements' processed values are read.
#include <array>
#include <cstdint>
#include <string>

#include "core/analysis/comparisondata.h"
#include "core/analysis/curve.h"
#include "core/exchange/csvdata.h"

inline constexpr std::int32_t kCurveSlotCount = 10;

// Slot numbers stored in files and curves are checked against this before use.
inline bool IsCurveSlot(std::int32_t slot) {
    return slot >= 1 && slot <= kCurveSlotCount;
}

class TCurveArray {
  public:
    // Slot accessors take slot numbers 1..10 and throw std::out_of_range for any other.
    TCurve& GetCurve(std::int32_t slot);
    const TCurve& GetCurve(std::int32_t slot) const;
    void SetUsed(std::int32_t slot, bool used) { GetCurve(slot).Used = used ? 1 : 0; }
    bool IsUsed(std::int32_t slot) const { return GetCurve(slot).Used != 0; }
    void SetFileName(std::int32_t slot, const std::string& name) { GetCurve(slot).FileName = name; }
    void SetDUTInfo(std::int32_t slot, const TDUTInfo& info) { GetCurve(slot).DUTInfo = info; }
    void SetMeasurement(std::int32_t slot, const TMeasurementData& m) { GetCurve(slot).Measurement = m; }
    TMeasurementData& GetMeasurement(std::int32_t slot) { return GetCurve(slot).Measurement; }
    const TMeasurementData& GetMeasurement(std::int32_t slot) const { return GetCurve(slot).Measurement; }
    void SetCurveType(std::int32_t slot, TCurveType type) { GetCurve(slot).CurveType = type; }
    TCurveType GetCurveType(std::int32_t slot) const { return GetCurve(slot).CurveType; }
    void SetTitle(std::int32_t slot, const std::string& title) { GetCurve(slot).Title = title; }
    const std::string& GetTitle(std::int32_t slot) const { return GetCurve(slot).Title; }
    // The measurement's curve name, with number as the fallback.
    void SetTitleFromMeasurement(std::int32_t slot, std::int32_t number);
    // display: TCurveDisplay.
    bool GetLimitFlag(std::int32_t slot, std::int32_t display) const;
    double GetLimitValue(std::int32_t slot, std::int32_t display) const;
    void SetSources(std::int32_t slot, std::uint16_t source1, std::uint16_t source2);
    // which: 1 the minuend, 2 the subtrahend. The title is empty for a source that is no slot.
    std::uint16_t GetSource(std::int32_t slot, std::int32_t which) const;
    std::string GetSourceTitle(std::int32_t slot, std::int32_t which) const;
    std::int32_t GetCoherenceSourceCount(std::int32_t slot) const;
    // index from 0.
    std::uint16_t GetCoherenceSource(std::int32_t slot, std::int32_t index) const;
    std::string GetCoherenceSourceTitle(std::int32_t slot, std::int32_t index) const;
    TDataSeries& GetResult(std::int32_t slot) { return GetCurve(slot).Result; }
    const TDataSeries& GetResult(std::int32_t slot) const { return GetCurve(slot).Result; }

    std::int32_t GetUsedCount() const;
    std::int32_t GetMeasurementCurveCount() const;
    // Over every used slot's measurement (Difference and Coherence slots too); 10 Hz and 10 MHz
    // when nothing narrows them.
    double GetMinStartFrequency() const;
    double GetMaxStopFrequency() const;
    // Marks the slot used, as a Measurement curve with copies of the measurement and nameplate.
    void SetMeasurementCurve(std::int32_t slot, const std::string& fileName, const TMeasurementData& measurement,
                             std::int32_t number, const TDUTInfo& dut);

    // Each computation answers true on success and false on failure, never throws, and changes
    // the slot's Result only on success.
    // The grid spans the frequencies both sweeps cover. An empty grid is a success.
    bool PrepareCompData(std::int32_t first, std::int32_t second, TCompData& data) const;
    bool CalcDifference(std::int32_t slot);
    bool CalcCoherence(std::int32_t slot);
    // The first of the slot's coherence sources with a point that lacks a measured voltage (U1
    // or U2, as in a curve imported from IEC XML), which the coherence is computed from; 0 when
    // every source has both.
    std::int32_t CoherenceSourceWithoutVoltages(std::int32_t slot) const;
    // Magnitude (0..1) and phase (radians) per index of the longest spectrum in the list; a
    // spectrum shorter than that contributes nothing beyond its end. Both result arrays must be
    // at least that long.
    static bool CoherenceOfSpectra(const TCoherenceList& list, TDoubleArray& magnitudes, TDoubleArray& phases);
    // Bands 1 kHz-100 kHz, 100 kHz-600 kHz, 600 kHz-1 MHz of the processed magnitudes.
    bool CalcBandCorrelation(std::int32_t first, std::int32_t second, TBandFactors& bands) const;

    // The curve records of the analysis file: a word with the number of used slots, then each
    // used slot's number and record. A slot number outside 1..10, a slot named twice and an
    // unknown curve type are not valid.
    bool SaveToFile() const;
    TCurveRead LoadFromFile(bool oldDates, const TFormatSettings& settings);

    // The CSV sections of the analysis export, over the used Measurement slots numbered among
    // themselves from 1. first and second head the points section.
    bool WriteCsvAnalysis(TCSVData& csv, const std::string& first, const std::string& second) const;
    bool WriteCsvVoltage(TCSVData& csv) const;
    bool WriteCsvSetup(TCSVData& csv) const;

  private:
    std::array<TCurve, kCurveSlotCount> curves_;
};
