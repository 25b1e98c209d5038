#pragma once
// The CSV export of a test: the points of all measurements side by side, then, when
// CsvWithSettings is on, the set-up of every measurement and the nameplate. In service mode a
// second file holds the two channel voltages of every point. The analysis export builds its
// sections from the same rows.
#include <cstdint>
#include <functional>
#include <string>

#include "core/exchange/csvdata.h"
#include "core/document/datapoint.h"
#include "core/document/dutinfo.h"
#include "core/document/measurementdata.h"
#include "core/document/measurementdataseries.h"
#include "core/document/testdata.h"

// Which three values of a point a data row holds.
enum class TCsvPointValues : std::uint8_t {
    Raw,               // frequency, magnitude, phase
    RawVoltage,        // frequency, U1, U2
    Processed,         // frequency, processed magnitude, processed phase
    ProcessedVoltage,  // frequency, processed U1, processed U2
};

// The three column titles of one measurement or curve: "Frequency[Hz]_S-R", "Magnitude[dB]_S-R",
// "Phase[°]_S-R", or for voltages "Frequency[Hz]_S-R", "S[V]", "R[V]", where S and R are the
// source and receiver terminals, "?" when blank.
void WriteCsvPointHeader(TCSVRow& row, const TMeasConfig& config, bool voltages);
// The three values of a point; three empty fields when there is no point (nullptr).
void WriteCsvPointValues(TCSVRow& row, const TData* point, TCsvPointValues values);

// The title row and one row per measurement of the SETUP section; number counts from 1.
void WriteCsvSetupHeader(TCSVRow& row);
void WriteCsvSetupValues(TCSVRow& row, const TMeasurementData& measurement, std::int32_t number);

// Appends a row; throws std::bad_alloc when it cannot be stored.
void AddCsvRow(TCSVData& csv, TCSVRow fields);
// Runs a builder of the named section that adds rows with AddCsvRow; false, with a log line,
// when it throws (out of memory).
bool CollectCsvSection(const char* section, const std::function<void()>& build);

// Section builders: each appends its rows and returns false when it could not.
bool WriteCsvMeasurement(const TMeasurementDataSeries& measurements, TCSVData& csv);
bool WriteCsvVoltage(const TMeasurementDataSeries& measurements, TCSVData& csv);
bool WriteCsvSetup(const TMeasurementDataSeries& measurements, TCSVData& csv);
bool WriteCsvDutInfo(const TDUTInfo& dut, TCSVData& csv);

// The two files of the export. Nothing is written (and a file already there is kept) unless
// every section was collected.
bool ExportCsv(const TTestData& test, const std::string& path);
bool ExportVoltageCsv(const TTestData& test, const std::string& path);
