/*
 * Keeps the list of measurements, the count of unsaved ones and the global CurrentMeasurement in
 * step. CurrentMeasurement does not own its record, so it is cleared before that record is
 * deleted, alone or with the whole list. A pointer to a record outside this document's list is
 * left as it is.
 */
#include "core/document/testdata.h"

std::unique_ptr<TTestData> TestData;
TMeasurementData* CurrentMeasurement = nullptr;

TTestData::TTestData() : CreationDate(Now()) {}

void TTestData::Clear() {
    Reset(TDUTInfo{}, TSequenceDef{});
}

void TTestData::Reset(const TDUTInfo& dut, const TSequenceDef& sequence) {
    CreationDate = Now();
    FileName.clear();
    DUTInfo = dut;
    Sequence = sequence;
    releaseCurrentMeasurement();
    Measurements.Clear();
    NewMeasurementCount = 0;
    AutoSavePending = 0;
}

void TTestData::DeleteMeasurement(std::int32_t index) {
    const TMeasurementData* measurement = GetMeasurement(index);
    if (!measurement)
        return;
    if (CurrentMeasurement == measurement)
        CurrentMeasurement = nullptr;
    // The new records are the tail of the list: with 5 records and 2 of them new, firstNew is 3,
    // so deleting index 4 lowers the count and deleting index 1 does not.
    const std::int32_t firstNew = GetMeasurementCount() - NewMeasurementCount;
    if (index >= firstNew && NewMeasurementCount > 0)
        --NewMeasurementCount;
    Measurements.Delete(index);
}

std::int32_t TTestData::IndexOfMeasurement(const TMeasurementData* measurement) const {
    for (std::int32_t i = 0; i < GetMeasurementCount(); ++i)
        if (GetMeasurement(i) == measurement)
            return i;
    return -1;
}

void TTestData::releaseCurrentMeasurement() {
    if (IndexOfMeasurement(CurrentMeasurement) >= 0)
        CurrentMeasurement = nullptr;
}

void TTestData::DeleteLastMeasurement() {
    DeleteMeasurement(GetMeasurementCount() - 1);
}
