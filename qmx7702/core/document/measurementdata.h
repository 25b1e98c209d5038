#pragma once
// One measurement: when and with which instrument it was taken, its conditions, its set-up and
// its frequency points. Copies are deep.
#include <cstdint>
#include <string>

#include "core/document/analysispara.h"
#include "core/document/dataseries.h"
#include "core/base/datetime.h"
#include "core/base/formatsettings.h"
#include "core/document/measconfig.h"
#include "core/document/measinfo.h"

class TMeasurementData {
  public:
    // Taken now, conditions and set-up new (the sweep from "Default.cfg"), no points.
    TMeasurementData();
    // Taken now, with copies of these conditions and this set-up, no points.
    TMeasurementData(const TMeasInfo& info, const TMeasConfig& config);

    TDateTime DateTime;
    std::string InstrumentSN;
    // The next three live only in memory (report selection and report images); files do not
    // store them.
    std::uint8_t Report = 0;  // 1 = in the measurement report
    std::string ImageVaried;
    std::string ImagePhase;
    TMeasInfo Info;
    TMeasConfig Config;
    TDataSeries Series;

    std::int32_t GetPointCount() const { return Series.GetCount(); }
    void AddPoint(double frequency, double magnitude, double phase, double u1, double u2) {
        Series.AddPoint(frequency, magnitude, phase, u1, u2);
    }
    TData* GetPoint(std::int32_t index) { return Series.GetPoint(index); }
    const TData* GetPoint(std::int32_t index) const { return Series.GetPoint(index); }
    TData* GetLastPoint() { return Series.GetLastPoint(); }
    const TData* GetLastPoint() const { return Series.GetLastPoint(); }
    bool Filter(const TAnalysisPara& para, double magnitudeLimit, double phaseLimit) {
        return Series.Filter(para, magnitudeLimit, phaseLimit);
    }
    void SmoothProcessed(std::uint16_t window) { Series.SmoothProcessed(window); }
    void Smooth(std::int32_t window) { Series.Smooth(window); }
    void SmoothPoint(std::int32_t index, std::int32_t window) { Series.SmoothPoint(index, window); }
    void ResetProcessed() { Series.ResetProcessed(); }
    void ApplyProcessed() { Series.ApplyProcessed(); }
    void ClearPoints() { Series.Clear(); }
    // With the termination of the receiver input this measurement was taken with.
    void CalcImpedance() { Series.CalcImpedance(Config.InputImpedance != 0); }

    // The curve name: the first six characters of the source and receiver terminals, as
    // "H1 win -> X1"; the number when both are blank.
    std::string GetTitle(std::int32_t number) const;

    // The binary record of the measurement and analysis files. oldDates: the date is a text in
    // the saving computer's formats (settings), as in files of version 2.1 and older.
    // inAnalysisFile chooses whose version text governs the reader.
    bool WriteToFile() const;
    bool ReadFromFile(bool inAnalysisFile, bool oldDates, const TFormatSettings& settings);
};
