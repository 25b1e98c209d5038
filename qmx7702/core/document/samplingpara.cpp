/*
 * Maps the sweep parameters to and from their ini section through one table of key names and
 * member pointers, so loading and saving cannot disagree on names or types. Loading offers each
 * current value as the fallback, then pulls the integers that could break a sweep back into range.
 * Saving writes the values as they stand. The destructor saves too, but only in service mode, and
 * keeps exceptions from that save inside itself.
 */
#include "core/document/samplingpara.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/log.h"
#include "core/base/programswitches.h"

namespace {

constexpr const char* kSection = "MeasParam";

using FieldPtr =
    std::variant<bool TSamplingValues::*, std::int32_t TSamplingValues::*, double TSamplingValues::*>;

// The variant lets fields of three types share one table; std::visit later hands the loop body the
// member pointer with its real type.
struct Key {
    const char* name;
    FieldPtr field;
};

// The file's keys, in the order they are read and written.
constexpr Key kKeys[] = {
    {"AutoRangSrc", &TSamplingValues::AutoRangSrc}, {"AutoRangRcv", &TSamplingValues::AutoRangRcv},
    {"SensSrc", &TSamplingValues::SensSrc},         {"SensRcv", &TSamplingValues::SensRcv},
    {"Use12bOnly", &TSamplingValues::Use12bOnly},   {"FixedAvg", &TSamplingValues::FixedAvg},
    {"AvgMin", &TSamplingValues::AvgMin},           {"AvgFixed", &TSamplingValues::AvgFixed},
    {"FixedPrd", &TSamplingValues::FixedPrd},       {"PrdMin", &TSamplingValues::PrdMin},
    {"PrdFixed", &TSamplingValues::PrdFixed},       {"Samples", &TSamplingValues::Samples},
    {"RampUpAct", &TSamplingValues::RampUpAct},     {"RampDnAct", &TSamplingValues::RampDnAct},
    {"RampCycle", &TSamplingValues::RampCycle},     {"RampMinTime", &TSamplingValues::RampMinTime},
    {"SmingPntsM", &TSamplingValues::SmingPntsM},   {"SmingPntsZC", &TSamplingValues::SmingPntsZC},
    {"PrdMinFC", &TSamplingValues::PrdMinFC},       {"SamplesFC", &TSamplingValues::SamplesFC},
    {"SmingPntsFC", &TSamplingValues::SmingPntsFC}, {"CaliAct", &TSamplingValues::CaliAct},
};
// Stops the build when a row is added or dropped without updating the number; a field added to
// TSamplingValues alone is not noticed here.
static_assert(std::size(kKeys) == 22);

// A period count of 0 divides by zero in the sample-frequency rule; 0 samples gives no record;
// a window below 1 is no smoothing, and a huge one costs time for nothing.
void clampForSweep(TSamplingValues& p) {
    for (std::int32_t* periods : {&p.PrdMin, &p.PrdFixed, &p.PrdMinFC})
        *periods = std::clamp(*periods, 1, kMaxPeriods);
    for (std::int32_t* samples : {&p.Samples, &p.SamplesFC})
        *samples = std::max(*samples, 1);
    // Only the range is enforced, not oddness: 0 becomes 1 and 5000 becomes 1001, but 4 stays 4,
    // which the smoothing treats as none.
    for (std::int32_t* window : {&p.SmingPntsM, &p.SmingPntsZC, &p.SmingPntsFC})
        *window = std::clamp(*window, 1, kMaxSmoothingWindow);
}

}  // namespace

TSamplingPara::~TSamplingPara() {
    if (!ServiceMode)
        return;
    // An exception leaving a destructor ends the program, so it is logged here; a plain false
    // needs nothing more, as SaveToFile has logged it.
    try {
        SaveToFile();
    } catch (const std::exception& e) {
        LogError(std::string("TSamplingPara: saving the measurement parameters failed: ") + e.what());
    }
}

void TSamplingPara::LoadFromFile() {
    const TIniFile ini(GetFileName());
    for (const Key& key : kKeys) {
        std::visit(
            [&](auto member) {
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
    clampForSweep(*this);
}

bool TSamplingPara::SaveToFile() const {
    TIniFile ini(GetFileName());
    for (const Key& key : kKeys) {
        std::visit(
            [&](auto member) {
                const auto& value = this->*member;
                using T = std::remove_cvref_t<decltype(value)>;
                // The method is const, so value refers to a const field; without removing const as
                // well, no comparison would match and flags and integers would go to WriteFloat.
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
    if (ini.UpdateFile(&reason))
        return true;
    LogError("TSamplingPara: cannot write \"" + GetFileName() + "\": " + reason);
    return false;
}

bool TSamplingPara::FileExists() {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing.
    return std::filesystem::is_regular_file(GetFileName(), ec);
}

std::string TSamplingPara::GetFileName() {
    return GetAdvancedCfgFileName();
}
