/*
 * Keeps the ten curve slots, answers summary questions about the used ones, and writes and reads
 * their records. Lookups by slot number pass through GetCurve, which checks the number, while the
 * summaries walk the array directly and skip slots whose Used flag is 0. SaveToFile and
 * LoadFromFile share one layout, a count word followed by a slot word and a record per used slot,
 * so they have to change together.
 */
#include "core/analysis/curvearray.h"

#include <stdexcept>

#include "core/analysis/curvegrid.h"
#include "core/base/datafile.h"

TCurve& TCurveArray::GetCurve(std::int32_t slot) {
    // Checked before the subtraction: slot 10 is element 9, but slot 0 would become -1 and wrap to
    // a huge index.
    if (!IsCurveSlot(slot))
        throw std::out_of_range("curve slot " + std::to_string(slot));
    return curves_[static_cast<std::size_t>(slot - 1)];
}

const TCurve& TCurveArray::GetCurve(std::int32_t slot) const {
    // Borrows the range check of the other overload; that one changes nothing itself, and the
    // result leaves here as const again.
    return const_cast<TCurveArray*>(this)->GetCurve(slot);
}

void TCurveArray::SetTitleFromMeasurement(std::int32_t slot, std::int32_t number) {
    TCurve& curve = GetCurve(slot);
    curve.Title = curve.Measurement.GetTitle(number);
}

bool TCurveArray::GetLimitFlag(std::int32_t slot, std::int32_t display) const {
    // The cast turns a negative display into a very large index, so at() refuses it like one past
    // the end.
    return GetCurve(slot).Limits.at(static_cast<std::size_t>(display)).WithLimit != 0;
}

double TCurveArray::GetLimitValue(std::int32_t slot, std::int32_t display) const {
    return GetCurve(slot).Limits.at(static_cast<std::size_t>(display)).Limit;
}

void TCurveArray::SetSources(std::int32_t slot, std::uint16_t source1, std::uint16_t source2) {
    TCurve& curve = GetCurve(slot);
    curve.Source1 = source1;
    curve.Source2 = source2;
}

std::uint16_t TCurveArray::GetSource(std::int32_t slot, std::int32_t which) const {
    const TCurve& curve = GetCurve(slot);
    // Whatever is not 1 answers the second source, 0 and 3 included.
    return which == 1 ? curve.Source1 : curve.Source2;
}

namespace {

std::string titleOfSlot(const TCurveArray& curves, std::int32_t slot) {
    // A stored source may be 0 or another number that is no slot; without this check GetTitle
    // would throw for it.
    return IsCurveSlot(slot) ? curves.GetTitle(slot) : std::string();
}

}  // namespace

std::string TCurveArray::GetSourceTitle(std::int32_t slot, std::int32_t which) const {
    return titleOfSlot(*this, GetSource(slot, which));
}

std::int32_t TCurveArray::GetCoherenceSourceCount(std::int32_t slot) const {
    return static_cast<std::int32_t>(GetCurve(slot).CoherenceSources.size());
}

std::uint16_t TCurveArray::GetCoherenceSource(std::int32_t slot, std::int32_t index) const {
    return GetCurve(slot).CoherenceSources.at(static_cast<std::size_t>(index));
}

std::string TCurveArray::GetCoherenceSourceTitle(std::int32_t slot, std::int32_t index) const {
    return titleOfSlot(*this, GetCoherenceSource(slot, index));
}

std::int32_t TCurveArray::GetUsedCount() const {
    std::int32_t count = 0;
    for (const TCurve& curve : curves_)
        count += curve.Used != 0 ? 1 : 0;
    return count;
}

std::int32_t TCurveArray::GetMeasurementCurveCount() const {
    std::int32_t count = 0;
    for (const TCurve& curve : curves_)
        count += curve.Used != 0 && curve.CurveType == TCurveType::Measurement ? 1 : 0;
    return count;
}

double TCurveArray::GetMinStartFrequency() const {
    // The top of the range doubles as the mark for "nothing found". Used curves starting at 20 Hz
    // and 100 Hz give 20; with no used curve the mark survives and the answer becomes 10 Hz.
    double lowest = kAnalysisHighestFrequency;
    for (const TCurve& curve : curves_) {
        const double start = curve.Measurement.Config.GetStartFrequency();
        if (curve.Used != 0 && start < lowest)
            lowest = start;
    }
    return lowest == kAnalysisHighestFrequency ? kAnalysisLowestFrequency : lowest;
}

double TCurveArray::GetMaxStopFrequency() const {
    // The mirror image: stops of 1e6 and 2e6 give 2e6, and an untouched 10 Hz turns into 10 MHz.
    double highest = kAnalysisLowestFrequency;
    for (const TCurve& curve : curves_) {
        const double stop = curve.Measurement.Config.GetStopFrequency();
        if (curve.Used != 0 && stop > highest)
            highest = stop;
    }
    return highest == kAnalysisLowestFrequency ? kAnalysisHighestFrequency : highest;
}

void TCurveArray::SetMeasurementCurve(std::int32_t slot, const std::string& fileName,
                                      const TMeasurementData& measurement, std::int32_t number,
                                      const TDUTInfo& dut) {
    TCurve& curve = GetCurve(slot);
    curve.Used = 1;
    curve.FileName = fileName;
    curve.DUTInfo = dut;
    curve.Measurement = measurement;
    // Has to follow the assignment of Measurement, because the title is taken from the slot's own
    // copy.
    SetTitleFromMeasurement(slot, number);
    curve.CurveType = TCurveType::Measurement;
}

bool TCurveArray::SaveToFile() const {
    if (!WriteWord(static_cast<std::uint16_t>(GetUsedCount())))
        return false;
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot) {
        const TCurve& curve = GetCurve(slot);
        if (curve.Used != 0 && !(WriteWord(static_cast<std::uint16_t>(slot)) && curve.SaveToFile()))
            return false;
    }
    return true;
}

TCurveRead TCurveArray::LoadFromFile(bool oldDates, const TFormatSettings& settings) {
    // Clears the flags alone, so a slot the file does not name keeps its other fields. The cleared
    // flags also serve to detect duplicates below.
    for (TCurve& curve : curves_)
        curve.Used = 0;
    std::uint16_t count = 0;
    if (!ReadWord(count))
        return TCurveRead::Failed;
    for (std::uint16_t entry = 0; entry < count; ++entry) {
        std::uint16_t slot = 0;
        if (!ReadWord(slot))
            return TCurveRead::Failed;
        // The range test comes first because IsUsed throws outside 1..10. A file listing slots 2,
        // 5, 2 is refused at its third entry.
        if (!IsCurveSlot(slot) || IsUsed(slot))
            return TCurveRead::NotValid;
        TCurve& curve = GetCurve(slot);
        curve.Used = 1;
        const TCurveRead read = curve.LoadFromFile(oldDates, settings);
        if (read != TCurveRead::Read)
            return read;
    }
    return TCurveRead::Read;
}
