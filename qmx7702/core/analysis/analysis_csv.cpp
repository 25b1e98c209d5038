// The CSV export of an analysis: the Measurement curves' processed points side by side, their
// voltages in service mode, and optionally their set-ups.
#include <algorithm>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/exchange/measurement_csv.h"

namespace {

// The measurements of the used Measurement slots, in slot order.
std::vector<const TMeasurementData*> exportedMeasurements(const TCurveArray& curves) {
    // A measurement's place in this list, not its slot, numbers it in the file: Measurement curves
    // in slots 2 and 5 are exported as 1 and 2. The points and the set-ups sections both use this
    // list, so their numbers agree.
    std::vector<const TMeasurementData*> measurements;
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot) {
        if (curves.IsUsed(slot) && curves.GetCurveType(slot) == TCurveType::Measurement)
            measurements.push_back(&curves.GetMeasurement(slot));
    }
    return measurements;
}

// Lays the measurements out as column groups under three rows: the heading, the measurement
// numbers and the column titles. Each number is repeated three times to span its group, so two
// measurements give 1, 1, 1, 2, 2, 2. A change to the columns written per point has to change that
// count too.
void writePointsSection(const TCurveArray& curves, TCSVData& csv, TCSVRow heading, bool voltages) {
    const auto measurements = exportedMeasurements(curves);
    AddCsvRow(csv, std::move(heading));
    TCSVRow numbers;
    TCSVRow titles;
    std::int32_t rows = 0;
    for (std::size_t i = 0; i < measurements.size(); ++i) {
        numbers.insert(numbers.end(), 3, std::to_string(i + 1));
        WriteCsvPointHeader(titles, measurements[i]->Config, voltages);
        rows = std::max(rows, measurements[i]->GetPointCount());
    }
    AddCsvRow(csv, std::move(numbers));
    AddCsvRow(csv, std::move(titles));
    const TCsvPointValues values = voltages ? TCsvPointValues::ProcessedVoltage : TCsvPointValues::Processed;
    // The longest curve sets the row count. With curves of 201 and 101 points, rows 101 to 200
    // still ask the second one for a point, so its cells have to be filled there as well or the
    // curves to its right would slip into its columns.
    for (std::int32_t index = 0; index < rows; ++index) {
        TCSVRow row;
        for (const TMeasurementData* measurement : measurements)
            WriteCsvPointValues(row, measurement->GetPoint(index), values);
        AddCsvRow(csv, std::move(row));
    }
    AddCsvRow(csv, {});
}

// Collects all the sections in memory and writes the file only once each has succeeded, so a
// failing section leaves nothing at path. The processing texts go only into the plain export's
// heading.
bool exportFile(const TAnalysisData& analysis, const std::string& path, bool voltages) {
    TCSVData csv;
    bool ok = false;
    if (voltages) {
        ok = analysis.Curves.WriteCsvVoltage(csv);
    } else {
        std::string first, second;
        analysis.GetProcessingText(first, second);
        ok = analysis.Curves.WriteCsvAnalysis(csv, first, second);
    }
    if (ok && CsvWithSettings != 0)
        ok = analysis.Curves.WriteCsvSetup(csv);
    return ok && csv.WriteToFile(path);
}

}  // namespace

bool TCurveArray::WriteCsvAnalysis(TCSVData& csv, const std::string& first, const std::string& second) const {
    return CollectCsvSection("ANALYSIS", [&] { writePointsSection(*this, csv, {"--- ANALYSIS ---", first, second}, false); });
}

bool TCurveArray::WriteCsvVoltage(TCSVData& csv) const {
    return CollectCsvSection("ANALYSIS [Voltage in RMS]",
                   [&] { writePointsSection(*this, csv, {"--- ANALYSIS [Voltage in RMS] ---"}, true); });
}

bool TCurveArray::WriteCsvSetup(TCSVData& csv) const {
    return CollectCsvSection("SETUP", [&] {
        AddCsvRow(csv, {"--- SETUP ---"});
        TCSVRow titles;
        WriteCsvSetupHeader(titles);
        AddCsvRow(csv, std::move(titles));
        const auto measurements = exportedMeasurements(*this);
        for (std::size_t i = 0; i < measurements.size(); ++i) {
            TCSVRow row;
            // The same count from 1 as in the number row above the points, which is how a reader
            // matches a set-up to its columns.
            WriteCsvSetupValues(row, *measurements[i], static_cast<std::int32_t>(i + 1));
            AddCsvRow(csv, std::move(row));
        }
        AddCsvRow(csv, {});
    });
}

bool TAnalysisData::ExportCsv(const std::string& path) const {
    return exportFile(*this, path, false);
}

bool TAnalysisData::ExportVoltageCsv(const std::string& path) const {
    return exportFile(*this, path, true);
}
