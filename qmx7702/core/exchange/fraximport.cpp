#include "core/exchange/fraximport.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "core/base/datetimetext.h"
#include "core/exchange/importrules.h"
#include "core/base/log.h"
#include "core/base/notgiven.h"
#include "core/base/texthelpers.h"
#include "core/base/xmldocument.h"
#include "core/base/xmlhelpers.h"

namespace {

bool readDateAndTime(xmlNodePtr element, const TDateTimeReader& dates, TDateTime& value) {
    std::string storage;
    std::string text(ChildTextView(element, "Date", storage));
    text += ' ';
    text += ChildTextView(element, "Time", storage);
    return dates.Read(text, value);
}

// The formats the nameplate declares for every date and time of the file.
bool readDateSettings(xmlNodePtr nameplate, TFormatSettings& settings) {
    settings = TFormatSettings{"", "-", ":", "", "", 0};
    return GetAttributeText(FindChildElement(nameplate, "Date"), "format", settings.ShortDateFormat) &&
           GetAttributeText(FindChildElement(nameplate, "Time"), "format", settings.LongTimeFormat);
}

bool isLogMode(std::string_view text) {
    return text.size() == 3 && (text[0] == 'L' || text[0] == 'l') && (text[1] == 'O' || text[1] == 'o') &&
           (text[2] == 'G' || text[2] == 'g');
}

bool readStage(xmlNodePtr band, TSweepStage& stage) {
    double points = 0;
    std::string storage;
    if (!ParseImportedNumber(ChildTextView(band, "StartFreq", storage), stage.StartFrequency) ||
        !ParseImportedNumber(ChildTextView(band, "StopFreq", storage), stage.StopFrequency) ||
        !ParseImportedNumber(ChildTextView(band, "PointsDecade", storage), points) || points != std::trunc(points) ||
        !TakePointCount(points, "FRAX", stage.PointsPerSweep))
        return false;
    stage.SweepModeLog = isLogMode(ChildTextView(band, "Mode", storage)) ? 1 : 0;
    return true;
}

bool readNameplateDetails(TDUTInfo& dut, xmlNodePtr nameplate) {
    if (!nameplate)
        return false;
    TDUTInfo read;
    read.Manufacturer = GetChildText(nameplate, "Manufacturer");
    read.SerialNumber = GetChildText(nameplate, "SerialNumber");
    read.Type = GetChildText(nameplate, "Object");
    read.Built = GetChildText(nameplate, "Year");
    read.Description = GetChildText(nameplate, "Notes");
    read.User = GetChildText(nameplate, "Company");
    read.Location = GetChildText(nameplate, "Location");
    dut = std::move(read);
    return true;
}

bool holdsMeasurements(const TMeasurementDataSeries& measurements) {
    if (measurements.GetCount() > 0)
        return true;
    LogError("FRAX import: no test of the file holds data");
    return false;
}

// Adds the test's measurement when it holds data (a test without is no measurement, and no fault
// either); false when a test with data does not read. blank is a new measurement, made once, as
// the set-up's defaults come from a file. The test is read in its place in the list.
bool addTest(TMeasurementDataSeries& measurements, const TMeasurementData& blank, xmlNodePtr test,
             const TDateTimeReader& dates, bool withData) {
    measurements.AddCopy(blank);
    bool hasData = false;
    const bool read = ReadFrax(*measurements.GetLast(), test, hasData, dates, withData);
    if (!hasData || !read)
        measurements.DeleteLast();
    return read || !hasData;
}

}  // namespace

bool ParseFraxLine(TData& point, std::string_view text) {
    return WithoutExceptions([&] {
        // Frequency, U1, U2, voltage ratio, two values not read, phase in radians.
        constexpr std::size_t kValues = 7;
        double values[kValues] = {};
        std::size_t count = 0;
        TDelimitedItems items(text, ',');
        std::string_view item;
        while (count < kValues && items.Next(item)) {
            if (count != 4 && count != 5 && !ParseImportedNumber(item, values[count]))
                return false;
            ++count;
        }
        const double ratio = values[3];
        // The logarithm of a ratio at or below zero has no value in dB.
        if (count < kValues || !(ratio > 0) || !std::isfinite(ratio))
            return false;
        point.Frequency = values[0];
        point.U1 = values[1];
        point.U2 = values[2];
        point.Magnitude = 20 * std::log10(ratio);
        point.Phase = values[6] * 180 / std::numbers::pi;
        point.ResetProcessed();
        return true;
    });
}

namespace {

std::int32_t countRecords(std::string_view data) {
    std::int32_t count = 0;
    TDelimitedItems records(data, ';');
    std::string_view record;
    while (records.Next(record))
        count += IsBlank(record) ? 0 : 1;
    return count;
}

}  // namespace

bool ReadFrax(TDataSeries& series, xmlNodePtr test) {
    return WithoutExceptions([&] {
        const xmlNodePtr data = FindChildElement(test, "Data");
        if (!data)
            return false;
        series.Clear();
        std::string copy;
        const std::string_view text = ElementTextView(data, copy);
        series.Reserve(countRecords(text));
        TDelimitedItems records(text, ';');
        std::string_view record;
        while (records.Next(record)) {
            if (IsBlank(record))
                continue;
            series.AddEmptyPoint();
            if (!ParseFraxLine(*series.GetLastPoint(), record))
                return false;
        }
        return true;
    });
}

bool ReadFrax(TMeasConfig& config, xmlNodePtr test) {
    return WithoutExceptions([&] {
        const xmlNodePtr bands = FindChildElement(test, "BandSettings");
        if (!bands)
            return false;
        config.Voltage = NotGiven();
        std::string storage;
        const std::string_view name = ChildTextView(test, "Name", storage);
        const std::size_t dash = name.find('-');
        config.SourceConnected = name.substr(0, dash);
        config.ReceiverConnected = dash == std::string_view::npos ? std::string_view() : name.substr(dash + 1);
        config.ShortCircuited.clear();
        config.Grounded.clear();
        config.TapPosition.clear();
        config.Notes.clear();
        config.Stages.clear();
        for (xmlNodePtr band = bands->children; band; band = band->next) {
            if (band->type != XML_ELEMENT_NODE)
                continue;
            TSweepStage stage;
            if (!readStage(band, stage))
                return false;
            config.Stages.push_back(stage);
        }
        return true;
    });
}

bool ReadFrax(TMeasurementData& measurement, xmlNodePtr test, bool& hasData, const TDateTimeReader& dates,
              bool withData) {
    return WithoutExceptions([&] {
        if (!test)
            return false;
        hasData = FindChildElement(test, "Data") != nullptr;
        const xmlNodePtr system = FindChildElement(test, "System");
        if (!system || !readDateAndTime(test, dates, measurement.DateTime))
            return false;
        std::string storage;
        measurement.InstrumentSN = ChildTextView(system, "Serial", storage);
        return ReadFrax(measurement.Config, test) && (!withData || ReadFrax(measurement.Series, test));
    });
}

bool ReadFrax(TMeasurementDataSeries& measurements, xmlNodePtr root, bool withData,
              const TDateTimeReader& dates) {
    return WithoutExceptions([&] {
        measurements.Clear();
        const xmlNodePtr testRecord = FindChildElement(FindChildElement(root, "Frax"), "TestRecord");
        if (!testRecord)
            return false;
        const TMeasurementData blank;
        // One walk over the tests: looking each up from the first would take quadratic time.
        for (xmlNodePtr test = xmlFirstElementChild(testRecord); test; test = xmlNextElementSibling(test)) {
            if (!addTest(measurements, blank, test, dates, withData))
                return false;
        }
        return holdsMeasurements(measurements);
    });
}

bool ReadFrax(TDUTInfo& dut, xmlNodePtr root) {
    return WithoutExceptions([&] { return readNameplateDetails(dut, FindChildElement(root, "Nameplate")); });
}

namespace {

// The nameplate's creation date and details; dates then reads in the formats it declares.
bool readNameplate(TTestData& scratch, xmlNodePtr nameplate, std::optional<TDateTimeReader>& dates) {
    TFormatSettings settings;
    if (!nameplate || !readDateSettings(nameplate, settings))
        return false;
    dates.emplace(settings);
    return readDateAndTime(nameplate, *dates, scratch.CreationDate) && readNameplateDetails(scratch.DUTInfo, nameplate);
}

// How a read in one pass ended: read; refused for its contents, the whole file parsing; or
// handed to the whole tree, which words the error of a file that does not parse and reads one
// that names its nameplate after its test record.
enum class OnePass { Read, Refused, NotRead };

// Reads each test as soon as the parser has it, and frees it then, instead of the whole tree,
// to the same result. Depth 1 holds the nameplate and the first "Frax", 2 its first test record,
// 3 the tests; every other element is passed over, freed with the next one of its level. Text
// directly inside these, and inside the root and the nameplate, is never read, so it is not kept.
class TOnePassReader final : public XmlElementWalker {
  public:
    TOnePassReader(TTestData& scratch, bool withData) : scratch_(scratch), withData_(withData) {}

    XmlWalkStep Started(xmlNodePtr element, std::int32_t depth) override {
        if (depth == 0)
            refused_ = !HasElementName(element, "Frameworx");
        const bool walked = depth <= 1 || (depth == 2 && inFrax_) || (depth == 3 && inRecord_);
        if (walked && depth > 0)
            FreeSiblingsBefore(element);
        if (refused_)
            return XmlWalkStep::KeepText;
        if (depth == 1 && !nameplateSeen_ && HasElementName(element, "Nameplate")) {
            nameplateSeen_ = inNameplate_ = true;
        } else if (depth == 1 && !fraxSeen_ && HasElementName(element, "Frax")) {
            fraxSeen_ = inFrax_ = true;
            outOfOrder_ = !nameplateSeen_;
        } else if (depth == 2 && inFrax_ && !recordSeen_ && HasElementName(element, "TestRecord")) {
            recordSeen_ = inRecord_ = true;
            blank_.emplace();
        }
        if (outOfOrder_)
            return XmlWalkStep::Stop;
        return walked ? XmlWalkStep::SkipText : XmlWalkStep::KeepText;
    }

    bool Ended(xmlNodePtr element, std::int32_t depth) override {
        if (refused_)
            return true;
        if (depth == 1 && inNameplate_) {
            inNameplate_ = false;
            refused_ = !readNameplate(scratch_, element, dates_);
        } else if (depth == 1 && inFrax_) {
            inFrax_ = false;
        } else if (depth == 2 && inRecord_) {
            inRecord_ = false;
            refused_ = !holdsMeasurements(scratch_.Measurements);
        } else if (depth == 3 && inRecord_) {
            refused_ = !addTest(scratch_.Measurements, *blank_, element, *dates_, withData_);
        }
        return true;
    }

    // Only for a file that parsed to its end.
    OnePass Outcome() const {
        if (outOfOrder_)
            return OnePass::NotRead;
        return refused_ || !nameplateSeen_ || !recordSeen_ ? OnePass::Refused : OnePass::Read;
    }

  private:
    TTestData& scratch_;
    const bool withData_;
    std::optional<TDateTimeReader> dates_;
    std::optional<TMeasurementData> blank_;
    bool refused_ = false;
    bool outOfOrder_ = false;
    bool nameplateSeen_ = false;
    bool inNameplate_ = false;
    bool fraxSeen_ = false;
    bool inFrax_ = false;
    bool recordSeen_ = false;
    bool inRecord_ = false;
};

OnePass readInOnePass(TTestData& scratch, const std::string& path, bool withData) {
    TOnePassReader reader(scratch, withData);
    // Any error the parser notes sends the file the whole tree's way.
    return WalkXmlFile(path, reader) ? reader.Outcome() : OnePass::NotRead;
}

}  // namespace

bool ReadFrax(TTestData& test, xmlDocPtr document, bool withData) {
    return WithoutExceptions([&] {
        return ReadIntoScratch(test, [&](TTestData& scratch) {
            const xmlNodePtr root = FindTopElement(document, "Frameworx");
            std::optional<TDateTimeReader> dates;
            return readNameplate(scratch, FindChildElement(root, "Nameplate"), dates) &&
                   ReadFrax(scratch.Measurements, root, withData, *dates);
        });
    });
}

bool ImportFraxFile(TTestData& test, const std::string& path, bool withData) {
    OnePass pass = OnePass::NotRead;
    const bool read = WithoutExceptions([&] {
        return ReadIntoScratch(test, [&](TTestData& scratch) {
            pass = readInOnePass(scratch, path, withData);
            return pass == OnePass::Read;
        });
    });
    if (read)
        return true;
    if (pass == OnePass::Refused) {
        LogUnreadableImport(path, "FRAX", "FRAX file");
        return false;
    }
    return ImportXmlFile(path, "FRAX", "FRAX file", [&](auto document) { return ReadFrax(test, document, withData); });
}
