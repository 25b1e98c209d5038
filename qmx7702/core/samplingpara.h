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

class TSamplingPara {
  public:
    TSamplingPara();
    // In service mode the parameters are saved to the file first.
    ~TSamplingPara();
    // One object for the program's lifetime: a copy would save again on destruction.
    TSamplingPara(const TSamplingPara&) = delete;
    TSamplingPara& operator=(const TSamplingPara&) = delete;

    void SetDefaults();
    // Every key missing from the file (or a missing file) keeps its current value.
    void LoadFromFile();
    // Writes all 22 keys; false with nothing lost when the file cannot be written.
    bool SaveToFile() const;
    static bool FileExists();
    static std::string GetFileName();

    // Field order is key order in the file.
    bool AutoRangSrc;  // library auto ranging of the source channel
    bool AutoRangRcv;  // and of the receiver channel
    double SensSrc;    // initial input range of the source channel, volts
    double SensRcv;    // initial input range of the receiver channel, volts
    bool Use12bOnly;   // 12 bits throughout instead of lowering from 16
    bool FixedAvg;     // AvgFixed repetitions instead of the frequency and amplitude rule
    std::int32_t AvgMin;
    std::int32_t AvgFixed;
    bool FixedPrd;  // PrdFixed periods in zero calibrations and measurements
    std::int32_t PrdMin;
    std::int32_t PrdFixed;
    std::int32_t Samples;  // target samples per record of zero calibrations and measurements
    bool RampUpAct;
    bool RampDnAct;
    std::int32_t RampCycle;    // ramp length in signal periods
    std::int32_t RampMinTime;  // milliseconds
    std::int32_t SmingPntsM;   // smoothing windows: odd; 1 or even means none
    std::int32_t SmingPntsZC;
    std::int32_t PrdMinFC;
    std::int32_t SamplesFC;
    std::int32_t SmingPntsFC;
    bool CaliAct;  // apply the factory calibration to zero calibrations and measurements
};
