// The CSV export of an analysis: the Measurement curves' processed points side by side, their
// voltages in service mode, and optionally their set-ups.
#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/base/log.h"
#include "core/exchange/measurement_csv.h"

namespace {

void addRow(TCSVData& csv, TCSVRow fields) {
    if (!csv.AddRow(std::make_unique<TCSVRow>(std::move(fields))))
        throw std::bad_alloc();
}

// The measurements of the used Measurement slots, in slot order.
std::vector<const TMeasurementData*> exportedMeasurements(const TCurveArray& curves) {
    std::vector<const TMeasurementData*> measurements;
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot) {
        if (curves.IsUsed(slot) && curves.GetCurveType(slot) == TCurveType::Measurement)
            measurements.push_back(&curves.GetMeasurement(slot));
    }
    return measurements;
}

// Runs a section builder; an exception (out of memory) fails the section.
template <typename Build>
bool collect(const char* section, Build build) {
    try {
        build();
        return true;
    } catch (const std::exception& e) {
        LogError(std::string("Analysis CSV export, section ") + section + ": " + e.what());
        return false;
    }
}

void writePointsSection(const TCurveArray& curves, TCSVData& csv, TCSVRow heading, bool voltages) {
    const auto measurements = exportedMeasurements(curves);
    addRow(csv, std::move(heading));
    TCSVRow numbers;
    TCSVRow titles;
    std::int32_t rows = 0;
    for (std::size_t i = 0; i < measurements.size(); ++i) {
        numbers.insert(numbers.end(), 3, std::to_string(i + 1));
        WriteCsvPointHeader(titles, measurements[i]->Config, voltages);
        rows = std::max(rows, measurements[i]->GetPointCount());
    }
    addRow(csv, std::move(numbers));
    addRow(csv, std::move(titles));
    const TCsvPointValues values = voltages ? TCsvPointValues::ProcessedVoltage : TCsvPointValues::Processed;
    for (std::int32_t index = 0; index < rows; ++index) {
        TCSVRow row;
        for (const TMeasurementData* measurement : measurements)
            WriteCsvPointValues(row, measurement->GetPoint(index), values);
        addRow(csv, std::move(row));
    }
    addRow(csv, {});
}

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
    return collect("ANALYSIS", [&] { writePointsSection(*this, csv, {"--- ANALYSIS ---", first, second}, false); });
}

bool TCurveArray::WriteCsvVoltage(TCSVData& csv) const {
    return collect("ANALYSIS [Voltage in RMS]",
                   [&] { writePointsSection(*this, csv, {"--- ANALYSIS [Voltage in RMS] ---"}, true); });
}

bool TCurveArray::WriteCsvSetup(TCSVData& csv) const {
    return collect("SETUP", [&] {
        addRow(csv, {"--- SETUP ---"});
        TCSVRow titles;
        WriteCsvSetupHeader(titles);
        addRow(csv, std::move(titles));
        const auto measurements = exportedMeasurements(*this);
        for (std::size_t i = 0; i < measurements.size(); ++i) {
            TCSVRow row;
            WriteCsvSetupValues(row, *measurements[i], static_cast<std::int32_t>(i + 1));
            addRow(csv, std::move(row));
        }
        addRow(csv, {});
    });
}

bool TAnalysisData::ExportCsv(const std::string& path) const {
    return exportFile(*this, path, false);
}

bool TAnalysisData::ExportVoltageCsv(const std::string& path) const {
    return exportFile(*this, path, true);
}
