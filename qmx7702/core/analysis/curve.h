#pragma once
// One of the ten curve slots of the analysis page: a copy of a measurement, the difference of
// two slots or the coherence of several.
#include <libxml/tree.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/formatsettings.h"
#include "core/document/dataseries.h"
#include "core/document/dutinfo.h"
#include "core/document/measurementdata.h"

// The value is what the analysis file stores.
enum class TCurveType : std::uint8_t { Measurement = 0, Difference = 1, Coherence = 2 };

// Displays of the analysis page, in the order of TCurve::Limits.
enum TCurveDisplay : std::int32_t { cdMagnitude = 0, cdPhase, cdImpedance, cdAdmittance, cdRatio };
inline constexpr std::int32_t kCurveDisplayCount = 5;

// How the read of a curve record ended: a damaged file (a slot number or curve type that cannot
// be) is told apart from one that merely ends early or cannot be read.
enum class TCurveRead { Read, Failed, NotValid };

// Whether the plot of a Difference curve marks the points whose absolute value exceeds Limit.
struct TCurveLimit {
    std::uint8_t WithLimit = 0;
    double Limit = 0.0;
};

class TCurve {
  public:
    // Unused, a new nameplate and a measurement on the default sweep, the default limits.
    TCurve();

    std::uint8_t Used = 0;
    std::string Title;
    TCurveType CurveType = TCurveType::Measurement;
    std::string FileName;  // where the measurement came from; empty for the running one
    TDUTInfo DUTInfo;
    TMeasurementData Measurement;
    TDataSeries Result;  // the computed points of a Difference or Coherence curve
    std::uint16_t Source1 = 0;  // minuend slot of a Difference curve
    std::uint16_t Source2 = 0;  // subtrahend slot
    // Per display: 5 dB, 10°, 1 Ω, 0.01 S, 0.01.
    std::array<TCurveLimit, kCurveDisplayCount> Limits;
    std::vector<std::uint16_t> CoherenceSources;

    // The curve record of the analysis file; a type other than the three is not valid. oldDates
    // and settings as for measurement records.
    bool SaveToFile() const;
    TCurveRead LoadFromFile(bool oldDates, const TFormatSettings& settings);
};

// The text the report gives the type: "Measurement", "Difference" or "Coherence".
const char* CurveTypeText(TCurveType type);
