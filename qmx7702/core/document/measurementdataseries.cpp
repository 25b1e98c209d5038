/*
 * Keeps an ordered list of measurements whose objects are made by a store belonging to the same
 * list. Additions, copies and file reads go through append, which creates the store when it is
 * first needed. Items are released before the store that made them, an order that clearing and
 * move assignment both keep. Callers get plain pointers or indices, and the list stays the owner.
 */
#include "core/document/measurementdataseries.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/base/datafile.h"

// Appending makes the copies in this list's own store, so the two lists share no objects. An empty
// source leaves the store uncreated.
TMeasurementDataSeries::TMeasurementDataSeries(const TMeasurementDataSeries& source) {
    items_.reserve(source.items_.size());
    for (const auto& item : source.items_)
        append(*item);
}

TMeasurementDataSeries& TMeasurementDataSeries::operator=(const TMeasurementDataSeries& source) {
    // The copy is completed in a temporary and then moved in, so an exception while copying leaves
    // this list as it was.
    if (this != &source)
        *this = TMeasurementDataSeries(source);
    return *this;
}

TMeasurementDataSeries& TMeasurementDataSeries::operator=(TMeasurementDataSeries&& source) noexcept {
    if (this != &source) {
        // Items first: this releases the old ones while their store still exists. Swapping the two
        // lines would destroy the store under them.
        items_ = std::move(source.items_);
        store_ = std::move(source.store_);
    }
    return *this;
}

std::int32_t TMeasurementDataSeries::Add(const TMeasInfo& info, const TMeasConfig& config) {
    return append(info, config);
}

std::int32_t TMeasurementDataSeries::AddCopy(const TMeasurementData& measurement) {
    return append(measurement);
}

std::int32_t TMeasurementDataSeries::AddMoved(TMeasurementData&& measurement) {
    return append(std::move(measurement));
}

// Forwards its arguments to the construction of a measurement, so one body serves new, copied and
// moved ones. Returns the index of the new item.
template <typename... Args>
std::int32_t TMeasurementDataSeries::append(Args&&... args) {
    // Also the case after Clear, which drops the store.
    if (!store_)
        store_ = std::make_unique<TStore>();
    items_.push_back(store_->Make(std::forward<Args>(args)...));
    return GetCount() - 1;
}

bool TMeasurementDataSeries::inRange(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < items_.size();
}

TMeasurementData* TMeasurementDataSeries::GetItem(std::int32_t index) {
    return inRange(index) ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

const TMeasurementData* TMeasurementDataSeries::GetItem(std::int32_t index) const {
    return inRange(index) ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

TMeasurementData* TMeasurementDataSeries::GetLast() {
    return items_.empty() ? nullptr : items_.back().get();
}

const TMeasurementData* TMeasurementDataSeries::GetLast() const {
    return items_.empty() ? nullptr : items_.back().get();
}

// Later items move down by one, so an index kept from before may mean another measurement. An
// index out of range is ignored.
void TMeasurementDataSeries::Delete(std::int32_t index) {
    if (inRange(index))
        items_.erase(items_.begin() + index);
}

void TMeasurementDataSeries::DeleteLast() {
    if (!items_.empty())
        items_.pop_back();
}

void TMeasurementDataSeries::Clear() {
    // The items must go before the store they were made in.
    items_.clear();
    store_.reset();
}

std::int32_t TMeasurementDataSeries::GetCount() const {
    return static_cast<std::int32_t>(items_.size());
}

std::int32_t TMeasurementDataSeries::GetReportCount() const {
    return static_cast<std::int32_t>(
        std::count_if(items_.begin(), items_.end(), [](const auto& item) { return item->Report != 0; }));
}

void TMeasurementDataSeries::CalcImpedance() {
    for (auto& item : items_)
        item->CalcImpedance();
}

bool TMeasurementDataSeries::WriteToFile() const {
    if (items_.size() > std::numeric_limits<std::uint16_t>::max() ||
        !WriteWord(static_cast<std::uint16_t>(items_.size())))
        return false;
    // Stops at the first measurement that fails; the count and the earlier records are already
    // written by then.
    return std::all_of(items_.begin(), items_.end(), [](const auto& item) { return item->WriteToFile(); });
}

bool TMeasurementDataSeries::ReadFromFile(bool inAnalysisFile, bool oldDates,
                                          const TFormatSettings& settings) {
    // Comes before the first read, so even a failed count leaves the list empty rather than with
    // its old content.
    Clear();
    std::uint16_t count = 0;
    if (!ReadWord(count))
        return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        // Read into a local and moved in only when complete. After a failure at the third of five
        // records, the list holds the first two.
        TMeasurementData measurement;
        if (!measurement.ReadFromFile(inAnalysisFile, oldDates, settings))
            return false;
        append(std::move(measurement));
    }
    return true;
}
