/*
 * Sets up a curve slot and moves its record to and from the data file that is open at the time. A
 * record is the title and the type, followed by only the part that type needs. Writing and reading
 * go through the same fields in the same order, so a change on one side needs its match on the
 * other. Each step runs only if the one before it succeeded, and the first failure ends the
 * record.
 */
#include "core/analysis/curve.h"

#include "core/base/datafile.h"

TCurve::TCurve() {
    // Matched to the displays by position. If kCurveDisplayCount grows without a value added here,
    // the new display silently starts with a limit of 0.
    const double defaults[kCurveDisplayCount] = {5.0, 10.0, 1.0, 0.01, 0.01};
    for (std::int32_t d = 0; d < kCurveDisplayCount; ++d)
        Limits[static_cast<std::size_t>(d)].Limit = defaults[d];
}

const char* CurveTypeText(TCurveType type) {
    switch (type) {
        case TCurveType::Measurement:
            return "Measurement";
        case TCurveType::Difference:
            return "Difference";
        case TCurveType::Coherence:
            return "Coherence";
    }
    return "";
}

namespace {

// No count is written, so the number of displays is part of the file format.
bool writeLimits(const std::array<TCurveLimit, kCurveDisplayCount>& limits) {
    for (const TCurveLimit& limit : limits) {
        if (!(WriteByte(limit.WithLimit) && WriteDouble(limit.Limit)))
            return false;
    }
    return true;
}

bool readLimits(std::array<TCurveLimit, kCurveDisplayCount>& limits) {
    for (TCurveLimit& limit : limits) {
        if (!(ReadByte(limit.WithLimit) && ReadDouble(limit.Limit)))
            return false;
    }
    return true;
}

bool writeSources(const std::vector<std::uint16_t>& sources) {
    // The count is stored in 16 bits; without the size check 65536 sources would be written as 0.
    if (sources.size() > 0xFFFF || !WriteWord(static_cast<std::uint16_t>(sources.size())))
        return false;
    for (const std::uint16_t source : sources) {
        if (!WriteWord(source))
            return false;
    }
    return true;
}

bool readSources(std::vector<std::uint16_t>& sources) {
    std::uint16_t count = 0;
    if (!ReadWord(count))
        return false;
    // Replaces any earlier list; the 16-bit count keeps the allocation below 128 KiB even for a
    // damaged file.
    sources.assign(count, 0);
    for (std::uint16_t& source : sources) {
        if (!ReadWord(source))
            return false;
    }
    return true;
}

TCurveRead readOutcome(bool read) {
    return read ? TCurveRead::Read : TCurveRead::Failed;
}

}  // namespace

// Neither Used nor Result is in the record, so the points of a Difference or Coherence curve must
// be computed again after loading.
bool TCurve::SaveToFile() const {
    if (!(WriteWideLine(Title) && WriteWord(static_cast<std::uint16_t>(CurveType))))
        return false;
    switch (CurveType) {
        case TCurveType::Measurement:
            return WriteWideLine(FileName) && DUTInfo.WriteToFile() && Measurement.WriteToFile();
        case TCurveType::Difference:
            return WriteWord(Source1) && WriteWord(Source2) && writeLimits(Limits);
        case TCurveType::Coherence:
            return writeSources(CoherenceSources);
    }
    return false;
}

// Reads straight into the members, so after anything but Read the curve may be partly overwritten
// and should be dropped.
TCurveRead TCurve::LoadFromFile(bool oldDates, const TFormatSettings& settings) {
    std::uint16_t type = 0;
    if (!(ReadWideLine(Title) && ReadWord(type)))
        return TCurveRead::Failed;
    // Checked before the cast, so that a stored 3 is reported as NotValid. The test relies on
    // Coherence being the highest value of the enumeration.
    if (type > static_cast<std::uint16_t>(TCurveType::Coherence))
        return TCurveRead::NotValid;
    CurveType = static_cast<TCurveType>(type);
    switch (CurveType) {
        case TCurveType::Measurement:
            return readOutcome(ReadWideLine(FileName) && DUTInfo.ReadFromFile() &&
                               Measurement.ReadFromFile(true, oldDates, settings));
        case TCurveType::Difference:
            return readOutcome(ReadWord(Source1) && ReadWord(Source2) && readLimits(Limits));
        case TCurveType::Coherence:
            return readOutcome(readSources(CoherenceSources));
    }
    return TCurveRead::NotValid;
}
