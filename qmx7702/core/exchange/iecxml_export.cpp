/*
 * Builds one XML tree per measurement of a test and writes each to a file of its own. ExportIecXml
 * walks the measurements in order and has BuildIecXml refill a single reused document through the
 * WriteIecXml overloads: nameplate, set-up, then points, stopping at the first element that fails.
 * The file name is put together from texts of the finished tree, so the tree has to be built
 * first. A tree left half built by a failure is not written, while files written before it stay.
 */
#include "core/exchange/iecxml_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/base/atomicfile.h"
#include "core/base/datetimetext.h"
#include "core/base/formatsettings.h"
#include "core/exchange/importrules.h"
#include "core/base/log.h"
#include "core/base/numbertext.h"
#include "core/base/valuehelpers.h"
#include "core/base/xmldocument.h"
#include "core/base/xmlhelpers.h"

namespace {

const xmlChar* xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}


xmlNodePtr addElement(xmlNodePtr parent, const char* name) {
    return xmlNewChild(parent, nullptr, xml(name), nullptr);
}

bool addTextWithAttribute(xmlNodePtr parent, const char* name, const char* attribute,
                          const std::string& value, const std::string& text) {
    return AddXmlAttribute(AddXmlTextElement(parent, name, text), attribute, value);
}

// "yyyy-mm-dd" and "hh:nn" with the letter h as the time separator (09h05).
std::string dateText(TDateTime date) {
    return FormatDateTime("yyyy-mm-dd", date, FileFormatSettings());
}
std::string timeText(TDateTime date) {
    TFormatSettings settings = FileFormatSettings();
    // The change is made to a local copy, so the separator stays within this text. The time also
    // ends up in the file name, and SafeFileNamePart would let a colon through.
    settings.TimeSeparator = "h";
    return FormatDateTime("hh:nn", date, settings);
}

bool addDateAndTime(xmlNodePtr parent, TDateTime date) {
    return AddXmlTextElement(parent, "Date", dateText(date)) && AddXmlTextElement(parent, "Time", timeText(date));
}

std::string commentsText(const std::vector<std::string>& lines) {
    std::string text;
    // Each line gets a break, the last one too; SplitLines on the import side starts no further
    // line after that final break.
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Not given is "NAN"; an infinite temperature is no reading either.
std::string temperatureText(double celsius) {
    return std::isfinite(celsius) ? FormatNumber(celsius) : "NAN";
}

double oilTemperatureInCelsius(const TMeasInfo& info) {
    // A unit text other than exactly "°F", an empty one too, means the value is passed on as
    // Celsius.
    return info.TemperatureUnit == "°F" ? FahrenheitToCelsius(info.OilTemperature) : info.OilTemperature;
}

void clearDocument(xmlDocPtr document) {
    // Takes the first node again on each turn. xmlFreeNode does not detach a node from its
    // document, so without the unlink the next turn would reach freed memory.
    while (xmlNodePtr node = document->children) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "run.1/data" has no extension,
    // "run.1/data.xml" has ".xml".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return path.substr(dot);
}

// serial_reference_response_tap_date_time, from the texts of the built document.
std::string fileNameFromDocument(xmlDocPtr document) {
    const xmlNodePtr root = FindTopElement(document, "IECFraFile");
    const xmlNodePtr transformer = FindChildElement(root, "Transformer");
    const xmlNodePtr setup = FindChildElement(root, "MeasurementSetup");
    std::string tap = GetChildText(setup, "OLTC");
    if (tap.empty())
        tap = GetChildText(setup, "DETC");
    // Serial number "A/1", terminals "H1" and "X1" and tap "3" give "A_1_H1_X1_3_", followed by
    // date and time; an empty text leaves its underscores in place.
    return SafeFileNamePart(GetChildText(transformer, "SerialNumber") + "_" +
                            GetChildText(setup, "ReferenceTerminal") + "_" +
                            GetChildText(setup, "ResponseTerminal") + "_" + tap + "_" +
                            GetChildText(transformer, "Date") + "_" + GetChildText(transformer, "Time"));
}

// Never over a file already there: two measurements, of one export or of two, may share every
// text of the name (taken in the same minute).
std::string unusedPath(const std::string& folder, const std::string& name, const std::string& extension) {
    const auto taken = [](const std::string& path) {
        std::error_code ignored;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // taken.
        return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
    };
    std::string path = folder + name + extension;
    for (int n = 2; taken(path); ++n)
        path = folder + name + "_" + std::to_string(n) + extension;
    return path;
}

}  // namespace

std::string FormatIecPointNumber(double value) {
    // The text snprintf gives for NaN or infinity has no decimal point, and the replace below
    // needs to find one.
    if (!std::isfinite(value))
        return FormatNumber(value);
    if (value == 0)
        value = 0;  // no "-0.00000E+0"
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.5E", value);
    const std::string text = buffer;  // "-1.23457E+05"
    const std::size_t e = text.find('E');
    std::string mantissa = text.substr(0, e);
    // The search expects snprintf to write ".", as it does in the "C" numeric locale.
    mantissa.replace(mantissa.find('.'), 1, FormatSettings.DecimalSeparator);
    std::string exponent = text.substr(e + 2);
    // The limit keeps the last digit when all are zeros: "05" becomes "5", "10" stays, and "00"
    // becomes "0" because the search finds nothing and size - 1 is the smaller value.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "E" + text[e + 1] + exponent;
}

std::string SafeFileNamePart(const std::string& text) {
    std::string safe;
    for (const char c : text) {
        // As unsigned, the bytes of a UTF-8 character beyond ASCII are 0x80 and above and pass
        // unchanged; as a signed char they would be negative and count as control characters.
        const auto code = static_cast<unsigned char>(c);
        safe += (c == '/' || c == '\\' || code < 0x20 || code == 0x7F) ? '_' : c;
    }
    // The search goes on from the replacement, so longer runs are handled as well: "..." becomes
    // "_." and "...." becomes "__". A single dot stays.
    for (std::size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at))
        safe.replace(at, 2, "_");
    return safe;
}

// BuildIecXml passes the measurement's date, so "Transformer" and "MeasurementSetup" carry the
// same date and time, and the file name takes them from here.
bool WriteIecXml(const TDUTInfo& dut, xmlNodePtr root, TDateTime date) {
    return WithoutExceptions([&] {
        const xmlNodePtr transformer = addElement(root, "Transformer");
        return AddXmlAttribute(transformer, "identifier", dut.SerialNumber) &&
               AddXmlTextElement(transformer, "Manufacturer", dut.Manufacturer) &&
               AddXmlTextElement(transformer, "SerialNumber", dut.SerialNumber) && addDateAndTime(transformer, date);
    });
}

// The chain of && adds the elements in the order written and ends at the first failure, leaving
// those already added under root, so the caller has to drop the tree on false.
bool WriteIecXml(const TMeasConfig& config, xmlNodePtr root, const std::string& serial, TDateTime date,
                 double oilTemperature) {
    return WithoutExceptions([&] {
        const xmlNodePtr setup = addElement(root, "MeasurementSetup");
        if (!setup || !addDateAndTime(setup, date))
            return false;
        const xmlNodePtr equipment = addElement(setup, "MeasuringEquipment");
        return AddXmlAttribute(equipment, "manufacturer", "QUORVEL") &&
               AddXmlAttribute(equipment, "instrument", "QMX7701") &&
               AddXmlAttribute(equipment, "serial", serial) &&
               addTextWithAttribute(setup, "PeakVoltage", "unit", "V", FormatNumber(config.Voltage)) &&
               AddXmlTextElement(setup, "ReferenceTerminal", config.SourceConnected) &&
               AddXmlTextElement(setup, "ResponseTerminal", config.ReceiverConnected) &&
               AddXmlTextElement(setup, "ConnectedTerminals", config.ShortCircuited) &&
               AddXmlTextElement(setup, "EarthedTerminals", config.Grounded) &&
               addTextWithAttribute(setup, "OLTC", "from", "??", config.TapPosition) &&
               AddXmlTextElement(setup, "DETC", config.TapPosition) &&
               addTextWithAttribute(setup, "TransformerTemperature", "unit", "°C",
                                    temperatureText(oilTemperature)) &&
               AddXmlTextElement(setup, "Fluidfilled", "??") &&
               addTextWithAttribute(setup, "LengthOfUnshieldedConnection", "unit", "mm", "200") &&
               AddXmlTextElement(setup, "Comments", commentsText(config.Notes));
    });
}

bool WriteIecXml(const TData& point, xmlNodePtr parent) {
    return WithoutExceptions([&] {
        const xmlNodePtr element = addElement(parent, "Point");
        return AddXmlAttribute(element, "frequency", FormatIecPointNumber(point.Frequency)) &&
               AddXmlAttribute(element, "amplitude", FormatIecPointNumber(point.Magnitude)) &&
               AddXmlAttribute(element, "phase", FormatIecPointNumber(point.Phase));
    });
}

bool WriteIecXml(const TDataSeries& series, xmlNodePtr root) {
    return WithoutExceptions([&] {
        // An empty series still gets its "MeasurementResult", which the import must find when it
        // reads points.
        const xmlNodePtr result = addElement(root, "MeasurementResult");
        if (!result)
            return false;
        for (std::int32_t i = 0; i < series.GetCount(); ++i) {
            if (!WriteIecXml(*series.GetPoint(i), result))
                return false;
        }
        return true;
    });
}

// The temperature is converted here, where the unit in Info is at hand, because the set-up writer
// labels its value "°C" whatever it is given.
bool WriteIecXml(const TMeasurementData& measurement, xmlNodePtr root) {
    return WriteIecXml(measurement.Config, root, measurement.InstrumentSN, measurement.DateTime,
                       oilTemperatureInCelsius(measurement.Info)) &&
           WriteIecXml(measurement.Series, root);
}

bool WriteIecXml(const TMeasurementDataSeries& measurements, xmlNodePtr root, std::int32_t index) {
    const TMeasurementData* measurement = measurements.GetItem(index);
    return measurement && WriteIecXml(*measurement, root);
}

bool BuildIecXml(const TTestData& test, std::int32_t index, xmlDocPtr document) {
    return WithoutExceptions([&] {
        const TMeasurementData* measurement = test.GetMeasurement(index);
        if (!document || !measurement)
            return false;
        // Emptied after both checks, so a null measurement leaves the document as it was; from
        // here on a failure leaves it empty or partly built.
        clearDocument(document);
        const xmlNodePtr root = xmlNewDocNode(document, nullptr, xml("IECFraFile"), nullptr);
        if (!root)
            return false;
        xmlDocSetRootElement(document, root);
        return AddXmlAttribute(root, "Version", "1.0") &&
               WriteIecXml(test.DUTInfo, root, measurement->DateTime) &&
               WriteIecXml(test.Measurements, root, index);
    });
}

bool ExportIecXml(const TTestData& test, const std::string& path, std::vector<std::string>* written) {
    return WithoutExceptions([&] {
        const XmlDocument document(xmlNewDoc(xml("1.0")));
        if (!document)
            return false;
        const std::string folder = folderOf(path);
        const std::string extension = extensionOf(path);
        for (std::int32_t i = 0; i < test.GetMeasurementCount(); ++i) {
            std::string text;
            std::string error;
            if (!BuildIecXml(test, i, document.get()) || !SerializeXmlDocument(document.get(), text)) {
                LogError("IEC export to \"" + folder + "\": measurement " + std::to_string(i + 1) +
                         " could not be built");
                return false;
            }
            // Must follow the build, because the name comes from the tree's texts, and the writing
            // of the previous file, because unusedPath looks at the disk: two measurements with
            // the same name become "x.xml" and "x_2.xml".
            const std::string file = unusedPath(folder, fileNameFromDocument(document.get()), extension);
            if (!WriteFileAtomically(file, text, &error)) {
                LogError("IEC export: " + error);
                return false;
            }
            // Recorded after the write succeeded, so on a later failure the list names the files
            // this export has already put in the folder.
            if (written)
                written->push_back(file);
        }
        return true;
    });
}
