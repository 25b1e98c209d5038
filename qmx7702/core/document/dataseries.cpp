#include "core/document/dataseries.h"

#include <cstddef>
#include <limits>
#include <utility>

#include "core/base/datafile.h"

TDataSeries::TDataSeries(const TDataSeries& other) {
    points_.reserve(other.points_.size());
    for (const auto& point : other.points_)
        points_.push_back(std::make_unique<TData>(*point));
}

TDataSeries& TDataSeries::operator=(const TDataSeries& other) {
    if (this != &other) {
        TDataSeries copy(other);
        points_ = std::move(copy.points_);
    }
    return *this;
}

void TDataSeries::AddPoint(double frequency, double magnitude, double phase, double u1, double u2) {
    auto point = std::make_unique<TData>();
    point->Frequency = frequency;
    point->Magnitude = magnitude;
    point->Phase = phase;
    point->U1 = u1;
    point->U2 = u2;
    points_.push_back(std::move(point));
}

void TDataSeries::AddEmptyPoint() {
    points_.push_back(std::make_unique<TData>());
}

TData* TDataSeries::GetPoint(std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < points_.size() ? points_[index].get() : nullptr;
}

const TData* TDataSeries::GetPoint(std::int32_t index) const {
    return const_cast<TDataSeries*>(this)->GetPoint(index);
}

TData* TDataSeries::GetLastPoint() {
    return points_.empty() ? nullptr : points_.back().get();
}

const TData* TDataSeries::GetLastPoint() const {
    return points_.empty() ? nullptr : points_.back().get();
}

std::int32_t TDataSeries::GetCount() const {
    return static_cast<std::int32_t>(points_.size());
}

void TDataSeries::Clear() {
    points_.clear();
}

void TDataSeries::CalcImpedance(bool inputImpedance50) {
    for (const auto& point : points_)
        point->CalcImpedance(inputImpedance50);
}

void TDataSeries::ResetProcessed() {
    for (const auto& point : points_)
        point->ResetProcessed();
}

void TDataSeries::ApplyProcessed() {
    for (const auto& point : points_)
        point->ApplyProcessed();
}

bool TDataSeries::WriteToFile() const {
    if (points_.size() > std::numeric_limits<std::uint16_t>::max() ||
        !WriteWord(static_cast<std::uint16_t>(points_.size())))
        return false;
    for (const auto& point : points_) {
        if (!point->WriteToFile())
            return false;
    }
    return true;
}

bool TDataSeries::ReadFromFile() {
    points_.clear();
    std::uint16_t count = 0;
    if (!ReadWord(count))
        return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        auto point = std::make_unique<TData>();
        if (!point->ReadFromFile())
            return false;
        points_.push_back(std::move(point));
    }
    return true;
}
