#pragma once
// The tunable constants of the sweep engine, kept in section "MeasParam" of "Advanced.cfg" in the
// configuration folder. The file is read only in service mode or with "/lmp"; otherwise the
// built-in defaults stay.
#include <cstdint>
#include <string>

// Values read from the file are held to ranges a sweep can run with.
inline constexpr std::int32_t kMaxPeriods = 65535;
// Well above any useful window, small enough to keep smoothing cheap.
inline constexpr std::int32_t kMaxSmoothingWindow = 1001;

// The parameters as values: what a run takes a copy of.
struct TSamplingValues {
    // Field order is key order in the file.
    bool AutoRangSrc = true;  // library auto ranging of the source channel
    bool AutoRangRcv = true;  // and of the receiver channel
    double SensSrc = 20.0;    // initial input range of the source channel, volts
    double SensRcv = 20.0;    // initial input range of the receiver channel, volts
    bool Use12bOnly = false;  // 12 bits throughout instead of lowering from 16
    bool FixedAvg = false;    // AvgFixed repetitions instead of the frequency and amplitude rule
    std::int32_t AvgMin = 1;
    std::int32_t AvgFixed = 1;
    bool FixedPrd = false;  // PrdFixed periods in zero calibrations and measurements
    std::int32_t PrdMin = 1;
    std::int32_t PrdFixed = 5;
    std::int32_t Samples = 8000;  // target samples per record of zero calibrations and measurements
    bool RampUpAct = true;
    bool RampDnAct = true;
    std::int32_t RampCycle = 10;    // ramp length in signal periods
    std::int32_t RampMinTime = 10;  // milliseconds
    std::int32_t SmingPntsM = 3;    // smoothing windows: odd; 1 or even means none
    std::int32_t SmingPntsZC = 3;
    std::int32_t PrdMinFC = 5;
    std::int32_t SamplesFC = 8000;
    std::int32_t SmingPntsFC = 3;
    bool CaliAct = true;  // apply the factory calibration to zero calibrations and measurements
};

// The program's one set of parameters, with its file.
class TSamplingPara : public TSamplingValues {
  public:
    TSamplingPara() = default;
    // In service mode the parameters are saved to the file first.
    ~TSamplingPara();
    // One object for the program's lifetime: a copy would save again on destruction. Copy the
    // values (TSamplingValues) instead.
    TSamplingPara(const TSamplingPara&) = delete;
    TSamplingPara& operator=(const TSamplingPara&) = delete;

    void SetDefaults() { static_cast<TSamplingValues&>(*this) = TSamplingValues{}; }
    // Every key missing from the file (or a missing file) keeps its current value.
    void LoadFromFile();
    // Writes all 22 keys; false with nothing lost when the file cannot be written.
    bool SaveToFile() const;
    static bool FileExists();
    static std::string GetFileName();
};
