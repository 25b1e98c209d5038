#include "core/exchange/fraximport.h"

#include <cmath>
#include <numbers>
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
    return dates.Read(GetChildText(element, "Date") + " " + GetChildText(element, "Time"), value);
}

// The formats the nameplate declares for every date and time of the file.
bool readDateSettings(xmlNodePtr nameplate, TFormatSettings& settings) {
    settings = TFormatSettings{"", "-", ":", "", "", 0};
    return GetAttributeText(FindChildElement(nameplate, "Date"), "format", settings.ShortDateFormat) &&
           GetAttributeText(FindChildElement(nameplate, "Time"), "format", settings.LongTimeFormat);
}

bool isLogMode(const std::string& text) {
    return text.size() == 3 && (text[0] == 'L' || text[0] == 'l') && (text[1] == 'O' || text[1] == 'o') &&
           (text[2] == 'G' || text[2] == 'g');
}

bool readStage(xmlNodePtr band, TSweepStage& stage) {
    double points = 0;
    if (!ParseImportedNumber(GetChildText(band, "StartFreq"), stage.StartFrequency) ||
        !ParseImportedNumber(GetChildText(band, "StopFreq"), stage.StopFrequency) ||
        !ParseImportedNumber(GetChildText(band, "PointsDecade"), points) || points != std::trunc(points) ||
        !TakePointCount(points, "FRAX", stage.PointsPerSweep))
        return false;
    stage.SweepModeLog = isLogMode(GetChildText(band, "Mode")) ? 1 : 0;
    return true;
}

}  // namespace

bool ParseFraxLine(TData& point, const std::string& text) {
    return WithoutExceptions([&] {
        const std::vector<std::string> values = SplitDelimitedText(text, ',');
        if (values.size() < 7)
            return false;
        double frequency = 0;
        double u1 = 0;
        double u2 = 0;
        double ratio = 0;
        double radians = 0;
        if (!ParseImportedNumber(values[0], frequency) || !ParseImportedNumber(values[1], u1) ||
            !ParseImportedNumber(values[2], u2) || !ParseImportedNumber(values[3], ratio) ||
            !ParseImportedNumber(values[6], radians))
            return false;
        // The logarithm of a ratio at or below zero has no value in dB.
        if (!(ratio > 0) || !std::isfinite(ratio))
            return false;
        point.Frequency = frequency;
        point.U1 = u1;
        point.U2 = u2;
        point.Magnitude = 20 * std::log10(ratio);
        point.Phase = radians * 180 / std::numbers::pi;
        point.ResetProcessed();
        return true;
    });
}

bool ReadFrax(TDataSeries& series, xmlNodePtr test) {
    return WithoutExceptions([&] {
        const xmlNodePtr data = FindChildElement(test, "Data");
        if (!data)
            return false;
        series.Clear();
        for (const std::string& record : SplitDelimitedText(GetChildText(test, "Data"), ';')) {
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
        const std::string name = GetChildText(test, "Name");
        const std::size_t dash = name.find('-');
        config.SourceConnected = name.substr(0, dash);
        config.ReceiverConnected = dash == std::string::npos ? "" : name.substr(dash + 1);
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
        measurement.InstrumentSN = GetChildText(system, "Serial");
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
        // Every part of a new measurement that a test does not give is the same for all: made
        // once, as the set-up's defaults come from a file.
        const TMeasurementData blank;
        // One walk over the tests: looking each up from the first would take quadratic time.
        for (xmlNodePtr test = xmlFirstElementChild(testRecord); test; test = xmlNextElementSibling(test)) {
            TMeasurementData measurement = blank;
            bool hasData = false;
            const bool read = ReadFrax(measurement, test, hasData, dates, withData);
            if (!hasData)
                continue;  // a test without data is no measurement, and no fault either
            if (!read)
                return false;
            measurements.AddMoved(std::move(measurement));
        }
        if (measurements.GetCount() == 0) {
            LogError("FRAX import: no test of the file holds data");
            return false;
        }
        return true;
    });
}

bool ReadFrax(TDUTInfo& dut, xmlNodePtr root) {
    return WithoutExceptions([&] {
        const xmlNodePtr nameplate = FindChildElement(root, "Nameplate");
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
    });
}

bool ReadFrax(TTestData& test, xmlDocPtr document, bool withData) {
    return WithoutExceptions([&] {
        return ReadIntoScratch(test, [&](TTestData& scratch) {
            const xmlNodePtr root = FindTopElement(document, "Frameworx");
            const xmlNodePtr nameplate = FindChildElement(root, "Nameplate");
            TFormatSettings settings;
            if (!nameplate || !readDateSettings(nameplate, settings))
                return false;
            const TDateTimeReader dates(settings);
            return readDateAndTime(nameplate, dates, scratch.CreationDate) && ReadFrax(scratch.DUTInfo, root) &&
                   ReadFrax(scratch.Measurements, root, withData, dates);
        });
    });
}

bool ImportFraxFile(TTestData& test, const std::string& path, bool withData) {
    return ImportXmlFile(path, "FRAX", "FRAX file", [&](auto document) { return ReadFrax(test, document, withData); });
}
