/*
 * Builds the CSV rows of a test in memory and writes the file as the last step, once the requested
 * sections are complete. The points come first; with CsvWithSettings on, the set-up rows and the
 * nameplate follow in the same table. Each section builder runs inside CollectCsvSection, so an
 * exception thrown while adding rows turns into false and stops the chain before the file is
 * touched. Titles and values are appended by separate functions that match by position alone, so a
 * column added, removed or moved in one must be changed in its partner too.
 */
#include "core/exchange/measurement_csv.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "core/base/datestamps.h"
#include "core/base/log.h"
#include "core/base/messages.h"
#include "core/base/texthelpers.h"
#include "core/base/units.h"

namespace {

// Used for column titles only. The SETUP rows write the terminals as stored, so a blank terminal
// stays an empty field there.
std::string terminalText(const std::string& terminal) {
    return IsBlank(terminal) ? "?" : terminal;
}

// Seven titles, in the order in which writeMeasInfoValues appends its fields.
void writeMeasInfoHeader(TCSVRow& row) {
    row.insert(row.end(), {"Operator", "Supervisor", "JobNumber", "OilTemperature", "AmbientTemperature",
                           "TemperatureUnit", "AmbientHumidity (% r.h.)"});
}

void writeMeasInfoValues(TCSVRow& row, const TMeasInfo& info) {
    row.insert(row.end(),
               {info.Operator, info.Supervisor, info.JobNumber, CsvNumber(info.OilTemperature),
                CsvNumber(info.AmbientTemperature), info.TemperatureUnit, CsvNumber(info.AmbientHumidity)});
}

// Thirteen titles, paired by position with writeMeasConfigValues. Together with the three leading
// fields and the seven of the measurement info, a SETUP row has 23 columns.
void writeMeasConfigHeader(TCSVRow& row) {
    row.insert(row.end(), {"StartFrequency", "StopFrequency", "SweepMode", "PointsPerSweep", "Voltage (Vpp)",
                           "SourceConnected", "ReceiverConnected", "Grounded", "ShortCircuited",
                           "TapPosition", "InputImpedance", "ZeroCalibration", "Notes"});
}

// The notes are joined into a single field, so a measurement with many note lines still fills
// exactly thirteen columns. InputImpedance and ZeroCalibration are flags here: zero or non-zero
// picks the text.
void writeMeasConfigValues(TCSVRow& row, const TMeasConfig& config) {
    row.insert(row.end(),
               {FormatValueWithUnit(StrUnitHz, true, 6, config.GetStartFrequency()),
                FormatValueWithUnit(StrUnitHz, true, 6, config.GetStopFrequency()), config.GetSweepModeText(),
                std::to_string(config.GetTotalPoints()), CsvNumber(config.Voltage), config.SourceConnected,
                config.ReceiverConnected, config.Grounded, config.ShortCircuited, config.TapPosition,
                InputImpedanceText(config.InputImpedance != 0), YesNoText(config.ZeroCalibration != 0),
                JoinLines(config.Notes)});
}

// The first section: the measurements' points side by side.
void writePointsSection(const TMeasurementDataSeries& measurements, TCSVData& csv, bool voltages) {
    const std::int32_t count = measurements.GetCount();
    AddCsvRow(csv, {voltages ? "--- MEASUREMENT [Voltage in RMS] ---" : "--- MEASUREMENT ---"});

    TCSVRow numbers;
    TCSVRow titles;
    std::int32_t rows = 0;
    // One pass builds both title rows and finds the longest measurement. With measurements of 3
    // and 5 points, rows ends as 5 and each data row has 6 fields.
    for (std::int32_t i = 0; i < count; ++i) {
        const TMeasurementData& measurement = *measurements.GetItem(i);
        // The number is repeated over the three columns of its measurement, so two measurements
        // give 1, 1, 1, 2, 2, 2.
        numbers.insert(numbers.end(), 3, std::to_string(i + 1));
        WriteCsvPointHeader(titles, measurement.Config, voltages);
        rows = std::max(rows, measurement.GetPointCount());
    }
    AddCsvRow(csv, std::move(numbers));
    AddCsvRow(csv, std::move(titles));

    const TCsvPointValues values = voltages ? TCsvPointValues::RawVoltage : TCsvPointValues::Raw;
    // A measurement shorter than the longest one still takes its three columns. The loop relies on
    // GetPoint giving nullptr past its last point, which WriteCsvPointValues turns into empty
    // fields.
    for (std::int32_t index = 0; index < rows; ++index) {
        TCSVRow row;
        for (std::int32_t i = 0; i < count; ++i)
            WriteCsvPointValues(row, measurements.GetItem(i)->GetPoint(index), values);
        AddCsvRow(csv, std::move(row));
    }
    // The empty row separates this section from the one after it.
    AddCsvRow(csv, {});
}

bool exportFile(const TTestData& test, const std::string& path, bool voltages) {
    TCSVData csv;
    bool ok =
        voltages ? WriteCsvVoltage(test.Measurements, csv) : WriteCsvMeasurement(test.Measurements, csv);
    // The && chain keeps the section order and skips the nameplate when the set-up failed. A
    // failure here also prevents the write below, even though the points were collected.
    if (ok && CsvWithSettings != 0)
        ok = WriteCsvSetup(test.Measurements, csv) && WriteCsvDutInfo(test.DUTInfo, csv);
    return ok && csv.WriteToFile(path);
}

}  // namespace

// Takes the row by value so that callers can move theirs in. A refused row becomes an exception,
// which spares the builders a check after each row; call it inside CollectCsvSection or be ready
// to catch.
void AddCsvRow(TCSVData& csv, TCSVRow fields) {
    if (!csv.AddRow(std::make_unique<TCSVRow>(std::move(fields))))
        throw std::bad_alloc();
}

bool CollectCsvSection(const char* section, const std::function<void()>& build) {
    try {
        build();
        return true;
    } catch (const std::exception& e) {
        // Rows added before the exception stay in the table, so a caller that gets false should
        // discard the whole table, as exportFile does with its local one.
        LogError(std::string("CSV export, section ") + section + ": " + e.what());
        return false;
    }
}

// Both branches add two titles after the frequency. That fixed width of three is what the number
// row and WriteCsvPointValues count on.
void WriteCsvPointHeader(TCSVRow& row, const TMeasConfig& config, bool voltages) {
    const std::string source = terminalText(config.SourceConnected);
    const std::string receiver = terminalText(config.ReceiverConnected);
    const std::string terminals = source + "-" + receiver;
    row.push_back("Frequency[Hz]_" + terminals);
    if (voltages) {
        row.push_back(source + "[V]");
        row.push_back(receiver + "[V]");
    } else {
        row.push_back("Magnitude[dB]_" + terminals);
        row.push_back("Phase[°]_" + terminals);
    }
}

void WriteCsvPointValues(TCSVRow& row, const TData* point, TCsvPointValues values) {
    // The empty fields hold the place of the missing point; without them the values of the
    // measurements to the right would slide under the wrong titles.
    if (!point) {
        row.insert(row.end(), 3, std::string());
        return;
    }
    row.push_back(CsvNumber(point->Frequency));
    // Each case adds two fields to the frequency already written. A new enumerator needs its own
    // case, or its rows would come out two fields short.
    switch (values) {
        case TCsvPointValues::Raw:
            row.insert(row.end(), {CsvNumber(point->Magnitude), CsvNumber(point->Phase)});
            break;
        case TCsvPointValues::RawVoltage:
            row.insert(row.end(), {CsvNumber(point->U1), CsvNumber(point->U2)});
            break;
        case TCsvPointValues::Processed:
            row.insert(row.end(), {CsvNumber(point->ProcessedMagnitude), CsvNumber(point->ProcessedPhase)});
            break;
        case TCsvPointValues::ProcessedVoltage:
            row.insert(row.end(), {CsvNumber(point->ProcessedU1), CsvNumber(point->ProcessedU2)});
            break;
    }
}

void WriteCsvSetupHeader(TCSVRow& row) {
    row.insert(row.end(), {"Counter", "Execution", "InstrumentSN"});
    writeMeasInfoHeader(row);
    writeMeasConfigHeader(row);
}

// The leading fields, the info and the configuration must be appended in the same order as in
// WriteCsvSetupHeader.
void WriteCsvSetupValues(TCSVRow& row, const TMeasurementData& measurement, std::int32_t number) {
    row.insert(row.end(), {std::to_string(number), DateTimeToExportText(measurement.DateTime),
                           measurement.InstrumentSN});
    writeMeasInfoValues(row, measurement.Info);
    writeMeasConfigValues(row, measurement.Config);
}

bool WriteCsvMeasurement(const TMeasurementDataSeries& measurements, TCSVData& csv) {
    return CollectCsvSection("MEASUREMENT", [&] { writePointsSection(measurements, csv, false); });
}

bool WriteCsvVoltage(const TMeasurementDataSeries& measurements, TCSVData& csv) {
    return CollectCsvSection("MEASUREMENT [Voltage in RMS]", [&] { writePointsSection(measurements, csv, true); });
}

bool WriteCsvSetup(const TMeasurementDataSeries& measurements, TCSVData& csv) {
    return CollectCsvSection("SETUP", [&] {
        AddCsvRow(csv, {"--- SETUP ---"});
        TCSVRow titles;
        WriteCsvSetupHeader(titles);
        AddCsvRow(csv, std::move(titles));
        for (std::int32_t i = 0; i < measurements.GetCount(); ++i) {
            TCSVRow row;
            // Passing i + 1 gives the same number as the top row of the points section, so a
            // reader can match a set-up row to its three columns.
            WriteCsvSetupValues(row, *measurements.GetItem(i), i + 1);
            AddCsvRow(csv, std::move(row));
        }
        AddCsvRow(csv, {});
    });
}

// The last four of the twelve titles are data: they come from the item titles of the nameplate,
// and their contents sit at the same positions in the next row.
bool WriteCsvDutInfo(const TDUTInfo& dut, TCSVData& csv) {
    return CollectCsvSection("DUT Info", [&] {
        AddCsvRow(csv, {"--- DUT Info ---"});
        // "Loaction" is the column title the exported files have always carried.
        AddCsvRow(csv, {"Type", "Built", "Serial No.", "Manufacturer", "Description", "User", "Loaction",
                     "Inventory No.", dut.Item1Title, dut.Item2Title, dut.Item3Title, dut.Item4Title});
        AddCsvRow(csv, {dut.Type, dut.Built, dut.SerialNumber, dut.Manufacturer, dut.Description, dut.User,
                     dut.Location, dut.InventoryNumber, dut.Item1Content, dut.Item2Content, dut.Item3Content,
                     dut.Item4Content});
        AddCsvRow(csv, {"Notes:"});
        // Unlike the measurement notes, these get one row per line. With no notes the section ends
        // at the "Notes:" row.
        for (const std::string& line : dut.Notes)
            AddCsvRow(csv, {line});
    });
}

bool ExportCsv(const TTestData& test, const std::string& path) {
    return exportFile(test, path, false);
}

// Differs from ExportCsv in the points section alone; the set-up and nameplate rows follow under
// the same setting.
bool ExportVoltageCsv(const TTestData& test, const std::string& path) {
    return exportFile(test, path, true);
}
