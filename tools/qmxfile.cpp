// Reads measurement and analysis files as the program does.
//   qmxfile dump FILE          the whole test document as JSON on stdout; an analysis file
//                              (".qva") with the results of its Difference and Coherence curves
//   qmxfile roundtrip IN OUT   loads IN and saves it as OUT (".qvm" or ".qva")
//   qmxfile compare QVM1 N QVM2 M
//                              the band correlation of measurement N of QVM1 and M of QVM2:
//                              one line "band=B from=F to=T count=C R=X" per band
//   qmxfile export-csv QVM OUT [--voltage] [--settings] [--decimal C]
//                              the CSV export (--voltage: the voltage file of service mode;
//                              --settings: with the set-up and nameplate sections)
//   qmxfile report-xml QVM OUT [--report N,...] [--nameplate] [--setups]
//                              the report data; --report names the measurements in the
//                              report, as a ".qvm" does not store that choice; without
//                              it the report lists none, and the tool says so
//   qmxfile export-iec FILE DIR the IEC XML exchange files, one per measurement, in DIR; prints
//                              their paths; a file already in DIR is never replaced. FILE is a
//                              measurement file or an import file (as "import" takes them)
//   qmxfile import FILE [--data]
//                              an IEC XML (".xml"), FRAX (".frax") or SFRA (".sfra") file as the
//                              dump's JSON, headed by the file's root element; --data reads the
//                              points too
// Every command numbers the measurements of a file from 1, as the program shows them. A file that
// does not load ends the tool with status 1 and one line on stderr.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/analysis/analysisdata.h"
#include "core/exchange/csvdata.h"
#include "core/base/datafile.h"
#include "core/base/datetime.h"
#include "core/base/filefault.h"
#include "core/base/fileheaders.h"
#include "core/base/formatsettings.h"
#include "core/exchange/fraximport.h"
#include "core/exchange/iecxml_export.h"
#include "core/exchange/iecxml_import.h"
#include "core/exchange/measurement_csv.h"
#include "core/exchange/measurement_report.h"
#include "core/base/messages.h"
#include "core/base/numbertext.h"
#include "core/exchange/sfraimport.h"
#include "core/document/testdata.h"
#include "core/base/userdialogs.h"
#include "jsonstream.h"

namespace {

namespace fs = std::filesystem;
using Json = TJsonStream::Json;

// The tool says itself what failed; the boxes the core would show stay unshown.
class QuietDialogs : public HeadlessDialogs {
  public:
    void ShowMessage(TMessageKind, const std::string&) override {}
    bool AskYesNo(TMessageKind, const std::string&) override { return false; }
};

Json number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// yyyy-mm-ddThh:nn:ss.zzz, printed directly: a large import has a date in every measurement.
Json isoDate(TDateTime value) {
    TDateTimeParts parts;
    if (!TryDecodeDateTime(value, parts))
        return nullptr;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", parts.Year, parts.Month, parts.Day,
                  parts.Hour, parts.Minute, parts.Second, parts.Millisecond);
    return text;
}

Json dutInfo(const TDUTInfo& dut) {
    return {{"Type", dut.Type},
            {"Built", dut.Built},
            {"SerialNumber", dut.SerialNumber},
            {"Manufacturer", dut.Manufacturer},
            {"Description", dut.Description},
            {"User", dut.User},
            {"Location", dut.Location},
            {"InventoryNumber", dut.InventoryNumber},
            {"Item1Title", dut.Item1Title},
            {"Item1Content", dut.Item1Content},
            {"Item2Title", dut.Item2Title},
            {"Item2Content", dut.Item2Content},
            {"Item3Title", dut.Item3Title},
            {"Item3Content", dut.Item3Content},
            {"Item4Title", dut.Item4Title},
            {"Item4Content", dut.Item4Content},
            {"Notes", dut.Notes}};
}

// Set-ups and conditions are written as they are read too, never built as values first.
void writeMeasConfig(TJsonStream& json, const TMeasConfig& config) {
    json.BeginObject();
    json.Key("Stages");
    json.BeginArray();
    for (const TSweepStage& stage : config.Stages) {
        json.BeginObject();
        json.Field("StartFrequency", number(stage.StartFrequency));
        json.Field("StopFrequency", number(stage.StopFrequency));
        json.Field("SweepModeLog", stage.SweepModeLog);
        json.Field("PointsPerSweep", stage.PointsPerSweep);
        json.End();
    }
    json.End();
    json.Field("Voltage", number(config.Voltage));
    json.Field("SourceConnected", config.SourceConnected);
    json.Field("ReceiverConnected", config.ReceiverConnected);
    json.Field("Grounded", config.Grounded);
    json.Field("ShortCircuited", config.ShortCircuited);
    json.Field("TapPosition", config.TapPosition);
    json.Field("InputImpedance", config.InputImpedance);
    json.Field("ZeroCalibration", config.ZeroCalibration);
    json.Field("Notes", config.Notes);
    json.End();
}

void writeMeasInfo(TJsonStream& json, const TMeasInfo& info) {
    json.BeginObject();
    json.Field("Operator", info.Operator);
    json.Field("Supervisor", info.Supervisor);
    json.Field("JobNumber", info.JobNumber);
    json.Field("OilTemperature", number(info.OilTemperature));
    json.Field("AmbientTemperature", number(info.AmbientTemperature));
    json.Field("TemperatureUnit", info.TemperatureUnit);
    json.Field("AmbientHumidity", number(info.AmbientHumidity));
    json.End();
}

// Points are written as they are read, never built as values: a file holds hundreds of thousands.
void writePoint(TJsonStream& json, const TData& data) {
    const std::pair<const char*, double> fields[] = {{"Frequency", data.Frequency},
                                                     {"Magnitude", data.Magnitude},
                                                     {"Phase", data.Phase},
                                                     {"U1", data.U1},
                                                     {"U2", data.U2},
                                                     {"ProcessedMagnitude", data.ProcessedMagnitude},
                                                     {"ProcessedPhase", data.ProcessedPhase},
                                                     {"ProcessedU1", data.ProcessedU1},
                                                     {"ProcessedU2", data.ProcessedU2},
                                                     {"Impedance", data.Impedance},
                                                     {"Admittance", data.Admittance},
                                                     {"Ratio", data.Ratio}};
    json.BeginObject();
    for (const auto& [key, value] : fields)
        json.Field(key, number(value));
    json.End();
}

template <typename Series>
void writePoints(TJsonStream& json, const Series& series, std::int32_t count) {
    json.BeginArray();
    for (std::int32_t i = 0; i < count; ++i)
        writePoint(json, *series.GetPoint(i));
    json.End();
}

void writeMeasurement(TJsonStream& json, const TMeasurementData& m) {
    json.BeginObject();
    json.Field("DateTime", isoDate(m.DateTime));
    json.Field("InstrumentSN", m.InstrumentSN);
    json.Key("Info");
    writeMeasInfo(json, m.Info);
    json.Key("Config");
    writeMeasConfig(json, m.Config);
    json.Key("Points");
    writePoints(json, m, m.GetPointCount());
    json.End();
}

// The loaded document keeps no kind line; it is read again from the file.
std::string headerLine(const std::string& path) {
    std::string line;
    DataFile.Assign(path);
    if (!DataFile.Reset() || !ReadAnsiLine(line))
        line.clear();
    DataFile.Close();
    return line;
}

// The document on stdout, one measurement at a time, and a line end.
void writeTestDocument(const TTestData& test, const std::string& header) {
    TJsonStream json(std::cout);
    json.BeginObject();
    json.Field("Header", header);
    json.Field("Version", MeasFileVersion);
    json.Field("CreationDate", isoDate(test.CreationDate));
    json.Field("DUTInfo", dutInfo(test.DUTInfo));
    json.Key("Sequence");
    json.BeginArray();
    for (std::int32_t i = 0; i < test.GetSequenceCount(); ++i) {
        const TSequenceItem& item = *test.Sequence.GetItem(i);
        json.BeginObject();
        json.Field("Enabled", item.Enabled);
        json.Key("Config");
        writeMeasConfig(json, item.Config);
        json.End();
    }
    json.End();
    json.Key("Measurements");
    json.BeginArray();
    for (std::int32_t i = 0; i < test.GetMeasurementCount(); ++i)
        writeMeasurement(json, *test.GetMeasurement(i));
    json.End();
    json.End();
    std::cout << '\n';
}

Json chartPara(const TChartPara& para) {
    return {{"LeftLog", para.LeftLog},
            {"LeftMin", number(para.LeftMin)},
            {"LeftMax", number(para.LeftMax)},
            {"BottomLog", para.BottomLog},
            {"BottomMin", number(para.BottomMin)},
            {"BottomMax", number(para.BottomMax)}};
}

Json curveSources(const TCurve& curve) {
    switch (curve.CurveType) {
        case TCurveType::Difference:
            return Json::array({curve.Source1, curve.Source2});
        case TCurveType::Coherence:
            return curve.CoherenceSources;
        case TCurveType::Measurement:
            break;
    }
    return Json::array();
}

void writeCurveEntry(TJsonStream& json, const TCurve& curve, std::int32_t slot) {
    Json limits = Json::array();
    for (const TCurveLimit& limit : curve.Limits)
        limits.push_back({{"WithLimit", limit.WithLimit}, {"Limit", number(limit.Limit)}});
    json.BeginObject();
    json.Field("Slot", slot);
    json.Field("Title", curve.Title);
    json.Field("CurveType", static_cast<int>(curve.CurveType));
    json.Field("FileName", curve.FileName);
    json.Field("Sources", curveSources(curve));
    json.Field("Limits", limits);
    if (curve.CurveType == TCurveType::Measurement) {
        json.Field("DUTInfo", dutInfo(curve.DUTInfo));
        json.Key("Measurement");
        writeMeasurement(json, curve.Measurement);
    } else {
        json.Key("Result");
        writePoints(json, curve.Result, curve.Result.GetCount());
    }
    json.End();
}

// The document on stdout, one curve at a time, and a line end.
void writeAnalysisDocument(const TAnalysisData& analysis, const std::string& header) {
    Json displays = Json::array();
    for (std::size_t d = 0; d < kCurveDisplayCount; ++d)
        displays.push_back(chartPara(analysis.ChartPara[d]));
    TJsonStream json(std::cout);
    json.BeginObject();
    json.Field("Header", header);
    json.Field("Version", AnaFileVersion);
    json.Field("DateTime", isoDate(analysis.DateTime));
    json.Field("Author", analysis.Author);
    json.Field("Comment", analysis.Comment);
    json.Key("Processing");
    json.Value({{"Filtering", analysis.Filtering},
                {"FilteringMag", number(analysis.FilteringMag)},
                {"FilteringPha", number(analysis.FilteringPha)},
                {"Smoothing", analysis.Smoothing},
                {"SmoothingPoints", analysis.SmoothingPoints}});
    json.Field("ChartPara", displays);
    json.Key("Curves");
    json.BeginArray();
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot) {
        if (analysis.Curves.IsUsed(slot))
            writeCurveEntry(json, analysis.Curves.GetCurve(slot), slot);
    }
    json.End();
    json.End();
    std::cout << '\n';
}

// One line on stderr: the line breaks of a message's text become single blanks.
int fail(const std::string& path, const std::string& why) {
    std::string line;
    for (const char c : why) {
        if (c != '\r' && c != '\n')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    std::cerr << "qmxfile: " << path << ": " << line << '\n';
    return 1;
}

// Why a file did not read: it is not there, or it is no file, before what the reader says.
std::string readFailure(const std::string& path, const std::string& readerSays) {
    std::error_code ignored;
    if (!fs::exists(path, ignored))
        return "no such file";
    if (!fs::is_regular_file(path, ignored))
        return "not a file";
    return readerSays;
}

// Why an output was not written: its folder is missing, before the general failure.
std::string writeFailure(const std::string& path, const std::string& general) {
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ignored;
    if (!folder.empty() && !fs::is_directory(folder, ignored))
        return "the folder " + folder.string() + " does not exist";
    return general;
}

int load(TTestData& test, const std::string& path) {
    TFileFault fault = TFileFault::None;
    if (test.LoadFromFile(path, &fault))
        return 0;
    return fail(path, readFailure(path, FileFaultReason(fault, StrNotValidMeasFile)));
}

std::string lowerCaseExtension(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return "";
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

int loadAnalysis(TAnalysisData& analysis, const std::string& path) {
    TFileFault fault = TFileFault::None;
    if (analysis.LoadFromFile(path, &fault))
        return 0;
    return fail(path, readFailure(path, FileFaultReason(fault, StrNotValidAnaFile)));
}

bool isAnalysisFile(const std::string& path) {
    return lowerCaseExtension(path) == ".qva";
}

// As the analysis page shows a document it has opened: the curves processed, the Difference and
// Coherence results computed.
int dumpAnalysis(const std::string& path) {
    TAnalysisData analysis;
    if (const int status = loadAnalysis(analysis, path))
        return status;
    analysis.ProcessCurves(TAnalysisPara());
    writeAnalysisDocument(analysis, headerLine(path));
    return 0;
}

int roundtripAnalysis(const std::string& in, const std::string& out) {
    TAnalysisData analysis;
    if (const int status = loadAnalysis(analysis, in))
        return status;
    return analysis.SaveToFile(out) ? 0 : fail(out, "could not be written");
}

int dump(const std::string& path) {
    if (isAnalysisFile(path))
        return dumpAnalysis(path);
    TTestData test;
    if (const int status = load(test, path))
        return status;
    test.CalcImpedance();
    writeTestDocument(test, headerLine(path));
    return 0;
}

int roundtrip(const std::string& in, const std::string& out) {
    if (isAnalysisFile(in))
        return roundtripAnalysis(in, out);
    TTestData test;
    if (const int status = load(test, in))
        return status;
    return test.SaveToFile(out) ? 0 : fail(out, writeFailure(out, "could not be written"));
}

int usage() {
    std::cerr << "usage: qmxfile dump FILE | qmxfile roundtrip IN OUT\n"
                 "       qmxfile compare QVM1 N QVM2 M\n"
                 "       qmxfile export-csv QVM OUT [--voltage] [--settings] [--decimal C]\n"
                 "       qmxfile report-xml QVM OUT [--report N,...] [--nameplate] [--setups]\n"
                 "       qmxfile export-iec FILE DIR | qmxfile import FILE [--data]\n"
                 "measurements are numbered from 1\n";
    return 2;
}

// Options after the fixed arguments; false for one the command does not know.
bool takeOption(const std::vector<std::string>& options, std::size_t& i, const std::string& name,
                std::string& value) {
    if (options[i] != name || i + 1 >= options.size())
        return false;
    value = options[++i];
    return true;
}

int exportCsv(const std::string& in, const std::string& out, const std::vector<std::string>& options) {
    bool voltages = false;
    CsvWithSettings = 0;
    for (std::size_t i = 0; i < options.size(); ++i) {
        std::string separator;
        if (options[i] == "--voltage")
            voltages = true;
        else if (options[i] == "--settings")
            CsvWithSettings = 1;
        else if (takeOption(options, i, "--decimal", separator) && separator.size() == 1)
            FormatSettings.DecimalSeparator = separator;
        else
            return usage();
    }
    TTestData test;
    if (const int status = load(test, in))
        return status;
    const bool written = voltages ? ExportVoltageCsv(test, out) : ExportCsv(test, out);
    return written ? 0 : fail(out, writeFailure(out, "could not be written"));
}

// A ".qvm" does not store which measurements go into the report: --report names them.
bool flagForReport(TTestData& test, const std::string& numbers) {
    std::size_t start = 0;
    while (start <= numbers.size()) {
        const std::size_t end = std::min(numbers.find(',', start), numbers.size());
        const std::string item = numbers.substr(start, end - start);
        const std::optional<std::int32_t> number = ParseWholeNumber<std::int32_t>(item);
        TMeasurementData* measurement = number && *number >= 1 ? test.GetMeasurement(*number - 1) : nullptr;
        if (!measurement)
            return false;
        measurement->Report = 1;
        start = end + 1;
    }
    return true;
}

int reportXml(const std::string& in, const std::string& out, const std::vector<std::string>& options) {
    bool withNameplate = false;
    bool withSetups = false;
    std::string numbers;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == "--nameplate")
            withNameplate = true;
        else if (options[i] == "--setups")
            withSetups = true;
        else if (!takeOption(options, i, "--report", numbers))
            return usage();
    }
    TTestData test;
    if (const int status = load(test, in))
        return status;
    if (!numbers.empty() && !flagForReport(test, numbers))
        return fail(in, "no measurement numbered " + numbers);
    if (!SaveReportXml(test, out, withNameplate, withSetups))
        return fail(out, writeFailure(out, "could not be written"));
    if (numbers.empty())
        std::cerr << "qmxfile: " << out << ": no measurement listed; --report N,... names those to list\n";
    return 0;
}


// Reads an import file by its extension; root names the format's root element. Nothing when the
// extension is none of the import formats, else whether the file read.
std::optional<bool> readImportFile(TTestData& test, const std::string& path, bool withData, std::string& root) {
    const std::string extension = lowerCaseExtension(path);
    if (extension == ".xml") {
        root = "IECFraFile";
        return ImportIecFile(test, path, withData);
    }
    if (extension == ".frax") {
        root = "Frameworx";
        return ImportFraxFile(test, path, withData);
    }
    if (extension == ".sfra") {
        root = "sfraData";
        return ImportSfraFile(test, path, withData);
    }
    return std::nullopt;
}

int exportIec(const std::string& in, const std::string& folder) {
    TTestData test;
    std::string root;
    if (const std::optional<bool> read = readImportFile(test, in, true, root)) {
        if (!*read)
            return fail(in, readFailure(in, "not a readable " + root + " file"));
    } else if (const int status = load(test, in)) {
        return status;
    }
    // The export takes only the folder and the extension from the path; names come from the data.
    const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "export.xml";
    std::vector<std::string> written;
    const bool exported = ExportIecXml(test, path, &written);
    for (const std::string& file : written)
        std::cout << file << '\n';
    std::error_code ignored;
    if (!exported && !fs::is_directory(folder, ignored))
        return fail(folder, "no such folder");
    return exported ? 0 : fail(folder, "the exchange files could not be written");
}

int importFile(const std::string& path, const std::vector<std::string>& options) {
    bool withData = false;
    for (const std::string& option : options) {
        if (option != "--data")
            return usage();
        withData = true;
    }
    TTestData test;
    std::string root;
    const std::optional<bool> read = readImportFile(test, path, withData, root);
    if (!read)
        return fail(path, "not an import file (\".xml\", \".frax\" or \".sfra\")");
    if (!*read)
        return fail(path, readFailure(path, "not a readable " + root + " file"));
    test.CalcImpedance();
    writeTestDocument(test, root);
    return 0;
}

// The measurement numbered so of a measurement file, with its file's nameplate.
int loadMeasurement(const std::string& path, const std::string& numberText, TTestData& test,
                    const TMeasurementData*& chosen) {
    const std::optional<std::int32_t> number = ParseWholeNumber<std::int32_t>(numberText);
    if (!number)
        return usage();
    if (const int status = load(test, path))
        return status;
    chosen = *number >= 1 ? test.GetMeasurement(*number - 1) : nullptr;
    return chosen ? 0 : fail(path, "has no measurement " + numberText);
}

int compare(char** argv) {
    TTestData firstTest, secondTest;
    const TMeasurementData* first = nullptr;
    const TMeasurementData* second = nullptr;
    if (const int status = loadMeasurement(argv[2], argv[3], firstTest, first))
        return status;
    if (const int status = loadMeasurement(argv[4], argv[5], secondTest, second))
        return status;
    TAnalysisData analysis;
    analysis.Curves.SetMeasurementCurve(1, argv[2], *first, 1, firstTest.DUTInfo);
    analysis.Curves.SetMeasurementCurve(2, argv[4], *second, 2, secondTest.DUTInfo);
    TBandFactors bands;
    if (!analysis.Curves.CalcBandCorrelation(1, 2, bands))
        return fail(argv[2], "the band correlation cannot be computed for these curves");
    const TFormatSettings& neutral = FileFormatSettings();
    for (std::size_t b = 0; b < bands.size(); ++b)
        std::cout << "band=" << b + 1 << " from=" << FormatNumber(kBandEdges[b], 15, neutral)
                  << " to=" << FormatNumber(kBandEdges[b + 1], 15, neutral) << " count=" << bands[b].Count
                  << " R=" << FormatNumber(bands[b].R, 15, neutral) << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The dumps write many small pieces: through the stream's own buffer, not locked stdio calls.
    std::ios::sync_with_stdio(false);
    QuietDialogs quiet;
    InstallUserDialogs(&quiet);
    const std::string command = argc > 1 ? argv[1] : "";
    int status = 2;
    if (command == "dump" && argc == 3)
        status = dump(argv[2]);
    else if (command == "roundtrip" && argc == 4)
        status = roundtrip(argv[2], argv[3]);
    else if (command == "export-csv" && argc >= 4)
        status = exportCsv(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    else if (command == "report-xml" && argc >= 4)
        status = reportXml(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    else if (command == "export-iec" && argc == 4)
        status = exportIec(argv[2], argv[3]);
    else if (command == "compare" && argc == 6)
        status = compare(argv);
    else if (command == "import" && argc >= 3)
        status = importFile(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    else
        status = usage();
    InstallUserDialogs(nullptr);
    return status;
}
