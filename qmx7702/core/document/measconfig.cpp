/*
 * Builds a measurement set-up from ini files or from the binary record, and answers questions
 * about its chain of stages. Ini loading fills gaps with built-in defaults, while the binary
 * reader stops at the first failed read. A new object loads the default sweep at once, so a later
 * read replaces values that are already usable. Stage order matters: the sweep starts where the
 * first stage starts and stops where the last one stops.
 */
#include "core/document/measconfig.h"

#include <algorithm>
#include <limits>

#include "core/base/datafile.h"
#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/messages.h"
#include "core/base/notgiven.h"
#include "core/base/recordversion.h"

namespace {

constexpr double kDefaultVoltage = 10.0;
constexpr double kDefaultStartFrequency = 10.0;
constexpr double kDefaultStopFrequency = 2000000.0;
constexpr bool kDefaultSweepModeLog = true;
constexpr std::int32_t kDefaultPointsPerSweep = 800;

std::string defaultConfigFileName() {
    return GetExeFolder() + "Default.cfg";
}

// Counts are held to the word a set-up stores them in; wrapping would make -1 into 65535.
std::uint16_t readCount(const TIniFile& ini, const std::string& section, const std::string& key,
                        std::int32_t defaultValue) {
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(ini.ReadInteger(section, key, defaultValue), 0,
                                                                std::numeric_limits<std::uint16_t>::max()));
}

// Sections count from 1, so Stages[0] lives in "Stage_1".
std::string stageSection(std::uint32_t number) {
    return "Stage_" + std::to_string(number);
}

TSweepStage readStage(const TIniFile& ini, std::uint32_t number) {
    const std::string section = stageSection(number);
    TSweepStage stage;
    stage.StartFrequency = ini.ReadFloat(section, "StartFrequency", kDefaultStartFrequency);
    stage.StopFrequency = ini.ReadFloat(section, "StopFrequency", kDefaultStopFrequency);
    stage.SweepModeLog = ini.ReadBool(section, "SweepModeLog", kDefaultSweepModeLog) ? 1 : 0;
    stage.PointsPerSweep = readCount(ini, section, "PointsPerSweep", kDefaultPointsPerSweep);
    return stage;
}

// Field order here must match readStageRecord, since the record carries no field names.
bool writeStageRecord(const TSweepStage& stage) {
    return WriteDouble(stage.StartFrequency) && WriteDouble(stage.StopFrequency) &&
           WriteByte(stage.SweepModeLog) && WriteWord(stage.PointsPerSweep);
}

bool readStageRecord(TSweepStage& stage) {
    return ReadDouble(stage.StartFrequency) && ReadDouble(stage.StopFrequency) &&
           ReadByte(stage.SweepModeLog) && ReadWord(stage.PointsPerSweep);
}

}  // namespace

std::int64_t CountSweepPoints(const std::vector<TSweepStage>& stages) {
    if (stages.empty())
        return 0;
    // A later stage's point 0 is the last point of the stage before it, measured once.
    std::int64_t total = stages.front().PointsPerSweep;
    // Stages of 800, 401 and 1 points give 800 + 400 + 0 = 1200. The subtraction is done in int,
    // so a stage of 0 points yields -1, which the maximum lifts to 0 instead of lowering the
    // total.
    for (std::size_t i = 1; i < stages.size(); ++i)
        total += std::max<std::int64_t>(stages[i].PointsPerSweep - 1, 0);
    return total;
}

TMeasConfig::TMeasConfig() {
    LoadDefaults();
}

bool TMeasConfig::LoadDefaults() {
    LoadSweep(TIniFile(defaultConfigFileName()));
    return true;
}

void TMeasConfig::LoadSweep(const TIniFile& ini) {
    // A stored 0 or -3 is clamped to 0 and then raised to 1, so loading from an ini file leaves at
    // least one stage. A count larger than the sections present gives further stages with default
    // values.
    const auto stageCount = std::max<std::uint16_t>(readCount(ini, "Measurement", "NumberOfStage", 1), 1);
    Stages.clear();
    Stages.reserve(stageCount);
    // The counter is wider than the count: a 16-bit one would wrap from 65535 to 0 and the loop
    // would not end.
    for (std::uint32_t n = 1; n <= stageCount; ++n)
        Stages.push_back(readStage(ini, n));
    Voltage = ini.ReadFloat("Measurement", "Voltage", kDefaultVoltage);
}

bool TMeasConfig::SaveSweep(TIniFile& ini) const {
    if (Stages.size() > std::numeric_limits<std::uint16_t>::max())
        return false;
    // The && chains stop at the first refused value; nothing after it is written, but the values
    // before it stay in the ini object.
    bool written = ini.WriteInteger("Measurement", "NumberOfStage", static_cast<std::int32_t>(Stages.size())) &&
                   ini.WriteFloat("Measurement", "Voltage", Voltage);
    for (std::size_t i = 0; i < Stages.size(); ++i) {
        const std::string section = stageSection(static_cast<std::uint32_t>(i + 1));
        written = written && ini.WriteFloat(section, "StartFrequency", Stages[i].StartFrequency) &&
                  ini.WriteFloat(section, "StopFrequency", Stages[i].StopFrequency) &&
                  ini.WriteBool(section, "SweepModeLog", Stages[i].SweepModeLog != 0) &&
                  ini.WriteInteger(section, "PointsPerSweep", Stages[i].PointsPerSweep);
    }
    return written;
}

void TMeasConfig::SetStages(const std::vector<TSweepStage>& stages) {
    Stages = stages;
}

bool TMeasConfig::IsMultiStage() const {
    return Stages.size() > 1;
}

std::int32_t TMeasConfig::GetStageCount() const {
    return static_cast<std::int32_t>(Stages.size());
}

double TMeasConfig::GetStartFrequency() const {
    return Stages.empty() ? NotGiven() : Stages.front().StartFrequency;
}

double TMeasConfig::GetStopFrequency() const {
    return Stages.empty() ? NotGiven() : Stages.back().StopFrequency;
}

// Counts the linear stages; a SweepModeLog other than 0 passes as logarithmic. One linear stage
// out of three gives 0, three out of three give -1.
std::int32_t TMeasConfig::GetSweepMode() const {
    const auto linear = std::count_if(Stages.begin(), Stages.end(),
                                      [](const TSweepStage& stage) { return stage.SweepModeLog == 0; });
    // Must be tested first: without stages the linear count also equals the stage count, and the
    // result would be -1.
    if (linear == 0)
        return 1;
    return linear == static_cast<std::ptrdiff_t>(Stages.size()) ? -1 : 0;
}

std::string TMeasConfig::GetSweepModeText() const {
    switch (GetSweepMode()) {
        case 1:
            return StrLog;
        case -1:
            return StrLin;
        default:
            return StrMixed;
    }
}

// The sum is made in 64 bits and clamped before it is narrowed. Two stages of 40000 points sum to
// 79999 and return 65535; a bare cast would return 14463.
std::uint16_t TMeasConfig::GetTotalPoints() const {
    return static_cast<std::uint16_t>(
        std::clamp<std::int64_t>(CountSweepPoints(Stages), 0, kMostSweepPoints));
}

// Writes the layout with a stage count, so a file holding this record needs a version text above
// 2.0 to be read back correctly.
bool TMeasConfig::WriteToFile() const {
    if (Stages.size() > std::numeric_limits<std::uint16_t>::max() ||
        !WriteWord(static_cast<std::uint16_t>(Stages.size())))
        return false;
    for (const TSweepStage& stage : Stages) {
        if (!writeStageRecord(stage))
            return false;
    }
    return WriteDouble(Voltage) && WriteWideLine(SourceConnected) && WriteWideLine(ReceiverConnected) &&
           WriteWideLine(Grounded) && WriteWideLine(ShortCircuited) && WriteWideLine(TapPosition) &&
           WriteByte(InputImpedance) && WriteByte(ZeroCalibration) && WriteStringList(Notes);
}

bool TMeasConfig::ReadFromFile(bool inAnalysisFile) {
    // Three outcomes: no value when the version cannot be judged, which fails the read; true for
    // records without a stage count; false for those with one.
    const std::optional<bool> withoutStageCount = RecordVersionAtMost(inAnalysisFile, "2.0");
    std::uint16_t stageCount = 1;
    // ReadWord runs only for the newer layout. In an older record it would swallow the first bytes
    // of the start frequency and shift everything after it.
    if (!withoutStageCount || (!*withoutStageCount && !ReadWord(stageCount)))
        return false;
    // Cleared only once the count is known, so a failure before this point keeps the old stages. A
    // later failure leaves the stages read so far.
    Stages.clear();
    for (std::uint16_t i = 0; i < stageCount; ++i) {
        TSweepStage stage;
        if (!readStageRecord(stage))
            return false;
        Stages.push_back(stage);
    }
    return ReadDouble(Voltage) && ReadWideLine(SourceConnected) && ReadWideLine(ReceiverConnected) &&
           ReadWideLine(Grounded) && ReadWideLine(ShortCircuited) && ReadWideLine(TapPosition) &&
           ReadByte(InputImpedance) && ReadByte(ZeroCalibration) && ReadStringList(Notes);
}
