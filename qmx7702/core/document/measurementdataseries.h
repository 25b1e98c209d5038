#pragma once
// The measurements of one test, in the order they were taken. Measurements are held apart, so
// a pointer to one stays valid while others are added or removed; they live in a store of their
// own, as a list of many thousands is read in one go.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/formatsettings.h"
#include "core/document/blockstore.h"
#include "core/document/measurementdata.h"

class TMeasurementDataSeries {
  public:
    TMeasurementDataSeries() = default;
    // Copies are deep.
    TMeasurementDataSeries(const TMeasurementDataSeries& source);
    TMeasurementDataSeries& operator=(const TMeasurementDataSeries& source);
    TMeasurementDataSeries(TMeasurementDataSeries&&) noexcept = default;
    TMeasurementDataSeries& operator=(TMeasurementDataSeries&& source) noexcept;
    ~TMeasurementDataSeries() = default;

    // Each appends and returns the new measurement's index.
    std::int32_t Add(const TMeasInfo& info, const TMeasConfig& config);
    std::int32_t AddCopy(const TMeasurementData& measurement);
    std::int32_t AddMoved(TMeasurementData&& measurement);

    // nullptr when out of range or empty.
    TMeasurementData* GetItem(std::int32_t index);
    const TMeasurementData* GetItem(std::int32_t index) const;
    TMeasurementData* GetLast();
    const TMeasurementData* GetLast() const;

    // Ignored when out of range or empty.
    void Delete(std::int32_t index);
    void DeleteLast();
    void Clear();

    std::int32_t GetCount() const;
    // The measurements chosen for the report.
    std::int32_t GetReportCount() const;
    void CalcImpedance();

    // A word with the count, then each measurement's record. More than 65535 measurements
    // cannot be counted in the word and are refused (false) rather than stored cut short.
    bool WriteToFile() const;
    // Empties the list, then appends every measurement read completely; false at the first
    // that is not.
    bool ReadFromFile(bool inAnalysisFile, bool oldDates, const TFormatSettings& settings);

  private:
    using TStore = TBlockStore<TMeasurementData>;

    template <typename... Args>
    std::int32_t append(Args&&... args);
    bool inRange(std::int32_t index) const;

    // Made with the first measurement; the items go before it, as they live in it.
    std::unique_ptr<TStore> store_;
    std::vector<TStore::Pointer, TStoreBlockAllocator<TStore::Pointer>> items_;
};
