/*
 * One table of key names and member pointers drives both reading and writing, so the two cannot
 * differ in a name or a type. Construction fills in the defaults, loading lays the file's values
 * over whatever the fields hold and then clamps them, and destruction in service mode writes the
 * result back.
 */
#include "core/samplingpara.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>

#include "core/folders.h"
#include "core/inifile.h"
#include "core/log.h"
#include "core/servicemode.h"

namespace {

constexpr const char* kSection = "MeasParam";

using FieldPtr = std::variant<bool TSamplingPara::*, std::int32_t TSamplingPara::*, double TSamplingPara::*>;

// The type of the member pointer held in field selects the ini call, so a row needs no type entry
// of its own.
struct Key {
    const char* name;
    FieldPtr field;
};

// The file's keys, in the order they are read and written.
constexpr Key kKeys[] = {
    {"AutoRangSrc", &TSamplingPara::AutoRangSrc}, {"AutoRangRcv", &TSamplingPara::AutoRangRcv},
    {"SensSrc", &TSamplingPara::SensSrc},         {"SensRcv", &TSamplingPara::SensRcv},
    {"Use12bOnly", &TSamplingPara::Use12bOnly},   {"FixedAvg", &TSamplingPara::FixedAvg},
    {"AvgMin", &TSamplingPara::AvgMin},           {"AvgFixed", &TSamplingPara::AvgFixed},
    {"FixedPrd", &TSamplingPara::FixedPrd},       {"PrdMin", &TSamplingPara::PrdMin},
    {"PrdFixed", &TSamplingPara::PrdFixed},       {"Samples", &TSamplingPara::Samples},
    {"RampUpAct", &TSamplingPara::RampUpAct},     {"RampDnAct", &TSamplingPara::RampDnAct},
    {"RampCycle", &TSamplingPara::RampCycle},     {"RampMinTime", &TSamplingPara::RampMinTime},
    {"SmingPntsM", &TSamplingPara::SmingPntsM},   {"SmingPntsZC", &TSamplingPara::SmingPntsZC},
    {"PrdMinFC", &TSamplingPara::PrdMinFC},       {"SamplesFC", &TSamplingPara::SamplesFC},
    {"SmingPntsFC", &TSamplingPara::SmingPntsFC}, {"CaliAct", &TSamplingPara::CaliAct},
};
// Adding or removing a row stops the build until this count is changed with it. A field without a
// row is neither loaded nor saved.
static_assert(std::size(kKeys) == 22);

// A period count of 0 divides by zero in the sample-frequency rule; 0 samples gives no record;
// a window below 1 is no smoothing, and a huge one costs time for nothing.
void clampForSweep(TSamplingPara& p) {
    // A count of 0 becomes 1 and 70000 becomes 65535.
    for (std::int32_t* periods : {&p.PrdMin, &p.PrdFixed, &p.PrdMinFC})
        *periods = std::clamp(*periods, 1, kMaxPeriods);
    // Sample counts have a lower bound only.
    for (std::int32_t* samples : {&p.Samples, &p.SamplesFC})
        *samples = std::max(*samples, 1);
    // Even windows pass unchanged: 4 stays 4, 0 becomes 1 and 5000 becomes 1001.
    for (std::int32_t* window : {&p.SmingPntsM, &p.SmingPntsZC, &p.SmingPntsFC})
        *window = std::clamp(*window, 1, kMaxSmoothingWindow);
}

}  // namespace

// The fields have no initialisers, and LoadFromFile uses their current values as fallbacks, so
// they must be set before anything else runs.
TSamplingPara::TSamplingPara() {
    SetDefaults();
}

TSamplingPara::~TSamplingPara() {
    if (!ServiceMode)
        return;
    // An exception that left a destructor would end the program, so a failed save is only logged.
    try {
        SaveToFile();
    } catch (const std::exception& e) {
        LogError(std::string("TSamplingPara: saving the measurement parameters failed: ") + e.what());
    }
}

// These values must lie within the ranges of clampForSweep themselves, because that runs only
// after a load.
void TSamplingPara::SetDefaults() {
    AutoRangSrc = true;
    AutoRangRcv = true;
    SensSrc = 20.0;
    SensRcv = 20.0;
    Use12bOnly = false;
    FixedAvg = false;
    AvgMin = 1;
    AvgFixed = 1;
    FixedPrd = false;
    PrdMin = 1;
    PrdFixed = 5;
    Samples = 8000;
    RampUpAct = true;
    RampDnAct = true;
    RampCycle = 10;
    RampMinTime = 10;
    SmingPntsM = 3;
    SmingPntsZC = 3;
    PrdMinFC = 5;
    SamplesFC = 8000;
    SmingPntsFC = 3;
    CaliAct = true;
}

void TSamplingPara::LoadFromFile() {
    const TIniFile ini(GetFileName());
    for (const Key& key : kKeys) {
        std::visit(
            [&](auto member) {
                // The reference is both the fallback for a missing key and the target of the
                // assignment.
                auto& value = this->*member;
                using T = std::remove_reference_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>)
                    value = ini.ReadBool(kSection, key.name, value);
                else if constexpr (std::is_same_v<T, std::int32_t>)
                    value = ini.ReadInteger(kSection, key.name, value);
                else
                    value = ini.ReadFloat(kSection, key.name, value);
            },
            key.field);
    }
    // The clamped values replace those from the file, so a later save writes them: Samples=0 is
    // used as 1 and saved as 1.
    clampForSweep(*this);
}

bool TSamplingPara::SaveToFile() const {
    TIniFile ini(GetFileName());
    for (const Key& key : kKeys) {
        std::visit(
            [&](auto member) {
                // In this const method the reference is to a const value. T must lose the const as
                // well, or neither is_same test would match and every field would be written as a
                // float.
                const auto& value = this->*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, bool>)
                    ini.WriteBool(kSection, key.name, value);
                else if constexpr (std::is_same_v<T, std::int32_t>)
                    ini.WriteInteger(kSection, key.name, value);
                else
                    ini.WriteFloat(kSection, key.name, value);
            },
            key.field);
    }
    std::string reason;
    // The outcome is decided here alone; the single write calls above are not checked.
    if (ini.UpdateFile(&reason))
        return true;
    LogError("TSamplingPara: cannot write \"" + GetFileName() + "\": " + reason);
    return false;
}

// With the error code, a file system error gives false instead of an exception. A directory of
// that name does not count as the file either.
bool TSamplingPara::FileExists() {
    std::error_code ec;
    return std::filesystem::is_regular_file(GetFileName(), ec);
}

std::string TSamplingPara::GetFileName() {
    return GetAdvancedCfgFileName();
}
