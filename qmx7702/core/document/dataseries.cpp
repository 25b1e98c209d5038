/*
 * Holds the points of a sweep in a chunked array and passes whole-series operations on to each
 * point in turn. Lookups answer with a pointer into that array, or null. The binary record is a
 * count followed by the points, so the reader needs the count before it can take the first point.
 */
#include "core/document/dataseries.h"

#include <cstddef>
#include <limits>
#include <utility>

#include "core/base/datafile.h"

// The sign is tested first because a negative count would become a huge size in the cast.
void TDataSeries::Reserve(std::int32_t count) {
    if (count > 0)
        points_.Reserve(static_cast<std::size_t>(count));
}

void TDataSeries::AddPoint(double frequency, double magnitude, double phase, double u1, double u2) {
    TData& point = points_.Append();
    point.Frequency = frequency;
    point.Magnitude = magnitude;
    point.Phase = phase;
    point.U1 = u1;
    point.U2 = u2;
}

void TDataSeries::AddEmptyPoint() {
    points_.Append();
}

TData* TDataSeries::GetPoint(std::int32_t index) {
    // The test for a negative index must come before the cast, which would otherwise turn -1 into
    // the largest size.
    return index >= 0 && static_cast<std::size_t>(index) < points_.Size() ? &points_[static_cast<std::size_t>(index)]
                                                                           : nullptr;
}

const TData* TDataSeries::GetPoint(std::int32_t index) const {
    // Casting const away is harmless here: the other overload changes nothing in the series
    // itself.
    return const_cast<TDataSeries*>(this)->GetPoint(index);
}

TData* TDataSeries::GetLastPoint() {
    return points_.Empty() ? nullptr : &points_.Back();
}

const TData* TDataSeries::GetLastPoint() const {
    return points_.Empty() ? nullptr : &points_.Back();
}

std::int32_t TDataSeries::GetCount() const {
    return static_cast<std::int32_t>(points_.Size());
}

void TDataSeries::Clear() {
    points_.Clear();
}

void TDataSeries::CalcImpedance(bool inputImpedance50) {
    for (std::size_t i = 0; i < points_.Size(); ++i)
        points_[i].CalcImpedance(inputImpedance50);
}

void TDataSeries::ResetProcessed() {
    for (std::size_t i = 0; i < points_.Size(); ++i)
        points_[i].ResetProcessed();
}

void TDataSeries::ApplyProcessed() {
    for (std::size_t i = 0; i < points_.Size(); ++i)
        points_[i].ApplyProcessed();
}

bool TDataSeries::WriteToFile() const {
    if (points_.Size() > std::numeric_limits<std::uint16_t>::max() ||
        !WriteWord(static_cast<std::uint16_t>(points_.Size())))
        return false;
    for (std::size_t i = 0; i < points_.Size(); ++i) {
        if (!points_[i].WriteToFile())
            return false;
    }
    return true;
}

bool TDataSeries::ReadFromFile() {
    points_.Clear();
    std::uint16_t count = 0;
    if (!ReadWord(count))
        return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        // Read into a local first, so that a record that breaks off halfway leaves no partial
        // point behind.
        TData point;
        if (!point.ReadFromFile())
            return false;
        points_.Append(point);
    }
    return true;
}
