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
    Measurements.Clear();
    NewMeasurementCount = 0;
    AutoSavePending = 0;
}

void TTestData::DeleteMeasurement(std::int32_t index) {
    const std::int32_t firstNew = GetMeasurementCount() - NewMeasurementCount;
    if (index >= firstNew && index < GetMeasurementCount())
        --NewMeasurementCount;
    Measurements.Delete(index);
}

void TTestData::DeleteLastMeasurement() {
    DeleteMeasurement(GetMeasurementCount() - 1);
}
