#pragma once
// The set-up of one measurement: the sweep as a chain of stages, the generator voltage, the
// receiver's input impedance, the zero-calibration flag, the connected terminals and notes.
// A new set-up takes its sweep from "Default.cfg" in the program folder.
#include <cstdint>
#include <string>
#include <vector>

class TIniFile;

// The most points one sweep holds: its measurement counts them in a word.
inline constexpr std::int64_t kMostSweepPoints = 65535;

struct TSweepStage {
    double StartFrequency = 0.0;       // Hz
    double StopFrequency = 0.0;        // Hz
    std::uint8_t SweepModeLog = 0;     // 1 logarithmic, 0 linear spacing
    std::uint16_t PointsPerSweep = 0;  // both end points included

    bool operator==(const TSweepStage&) const = default;
};

// Each boundary frequency is measured once: the first stage's points, then every later stage's
// points less its first (none for a stage of fewer than 2); 0 without stages.
std::int64_t CountSweepPoints(const std::vector<TSweepStage>& stages);

class TMeasConfig {
  public:
    // Stages and Voltage from "Default.cfg"; everything else as below.
    TMeasConfig();

    // Consecutive stages meet at a shared frequency. Normally at least one stage; stored or
    // imported set-ups may hold none, or stages without points.
    std::vector<TSweepStage> Stages;
    double Voltage = 10.0;             // volts peak to peak
    std::uint8_t InputImpedance = 1;   // 1 = 50 Ω, 0 = 1 MΩ
    std::uint8_t ZeroCalibration = 0;  // 1 = a zero calibration runs first
    std::string SourceConnected;
    std::string ReceiverConnected;
    std::string Grounded;
    std::string ShortCircuited;
    std::string TapPosition;
    std::vector<std::string> Notes;

    // Replaces Stages and Voltage from "Default.cfg"; missing or unreadable values take the
    // built-in default sweep (one logarithmic stage, 10 Hz to 2 MHz, 800 points, 10 V).
    // Never fails.
    bool LoadDefaults();
    // Stages and Voltage from an ini file in the format of "Default.cfg", with the built-in
    // default sweep for what it lacks; SaveSweep writes them so. False when a value was refused.
    void LoadSweep(const TIniFile& ini);
    bool SaveSweep(TIniFile& ini) const;
    void SetStages(const std::vector<TSweepStage>& stages);
    // Runs the stage editor (stageeditor.h) with the grid column to select; on OK the edited stages
    // replace Stages. False, and nothing changed, on Cancel or when no editor is installed.
    bool EditStages(std::int32_t column);

    bool IsMultiStage() const;
    std::int32_t GetStageCount() const;
    // NaN for a set-up without stages.
    double GetStartFrequency() const;
    double GetStopFrequency() const;
    // 1 when no stage is linear (also without stages), -1 when every stage is, 0 when mixed.
    std::int32_t GetSweepMode() const;
    std::string GetSweepModeText() const;
    // CountSweepPoints of the stages held to 0..kMostSweepPoints: a wrapped count would measure a
    // different sweep. Whoever starts or accepts a sweep refuses a set-up that asks for more.
    std::uint16_t GetTotalPoints() const;

    // The binary record of the measurement and analysis files. Files of version 2.0 and older
    // hold exactly one stage and no stage count; inAnalysisFile chooses whose version text
    // governs the reader. More than 65535 stages cannot be counted and are refused.
    bool WriteToFile() const;
    bool ReadFromFile(bool inAnalysisFile);
};
