/*
 * Reads one exchange file into a scratch test, whose contents are taken over when everything has
 * read. The nameplate comes first, because its date becomes the creation date and the fallback for
 * the measurement's date; then the set-up and, if asked for, the points, from which the sweep's
 * range, spacing and count are worked out. A missing "Transformer" or "MeasurementSetup" counts as
 * empty, but a missing "MeasurementResult" fails a read with points.
 */
#include "core/exchange/iecxml_import.h"

#include <cmath>
#include <utility>

#include "core/base/datestamps.h"
#include "core/exchange/importrules.h"
#include "core/base/log.h"
#include "core/base/notgiven.h"
#include "core/base/texthelpers.h"
#include "core/base/xmldocument.h"
#include "core/base/xmlhelpers.h"

namespace {

// "NAN" and "INF" in any case stand for a temperature not given (numbers never read as infinite).
bool isNotGivenText(const std::string& text) {
    double value = 0;
    // "-INF" does not count as not given here; the caller passes it on to ParseImportedNumber.
    return ParseImportedValue(text, value) && (std::isnan(value) || value == HUGE_VAL);
}

bool readPointValue(xmlNodePtr element, const char* name, double& value) {
    std::string text;
    return GetAttributeText(element, name, text) && ParseImportedValue(text, value);
}

// Before 1902 a date counts as not given.
bool isGivenDate(TDateTime date) {
    TDateTimeParts parts;
    // The 1900-01-01 that stands for a missing element falls below this limit, so the measurement
    // then takes the transformer's date.
    return TryDecodeDateTime(date, parts) && parts.Year >= 1902;
}

}  // namespace

bool ReadIecXml(TData& point, xmlNodePtr pointElement) {
    return WithoutExceptions([&] {
        // Read into locals first, so a point keeps its old values when one of the three fails.
        double frequency = 0;
        double magnitude = 0;
        double phase = 0;
        if (!readPointValue(pointElement, "frequency", frequency) ||
            !readPointValue(pointElement, "amplitude", magnitude) ||
            !readPointValue(pointElement, "phase", phase))
            return false;
        SetImportedPoint(point, frequency, magnitude, phase);
        return true;
    });
}

bool ReadIecXml(TDataSeries& series, xmlNodePtr root, double& start, double& stop, bool& logarithmic,
                std::int32_t& count) {
    return WithoutExceptions([&] {
        const xmlNodePtr result = FindChildElement(root, "MeasurementResult");
        if (!result)
            return false;
        if (!ReadPointElements(series, result,
                               [](TData& point, xmlNodePtr element) { return ReadIecXml(point, element); }))
            return false;
        // fmin and fmax ignore a NaN when the other value is a number, so NaN works as the
        // starting value: frequencies 50, 20 and 100 give a range of 20 to 100. With no points
        // both ends stay NaN.
        start = NotGiven();
        stop = NotGiven();
        for (std::int32_t i = 0; i < series.GetCount(); ++i) {
            start = std::fmin(start, series.GetPoint(i)->Frequency);
            stop = std::fmax(stop, series.GetPoint(i)->Frequency);
        }
        count = series.GetCount();
        logarithmic = HasLogarithmicSpacing(series);
        return true;
    });
}

bool ReadIecXml(TMeasConfig& config, xmlNodePtr root, std::string& serial, TDateTime& date,
                double& oilTemperature) {
    return WithoutExceptions([&] {
        // The measurement reader later fills in the first stage and relies on there being one.
        // When points are not read, the stage stays as set here.
        config.Stages = {TSweepStage{NotGiven(), NotGiven(), 1, 0}};
        config.InputImpedance = 1;
        config.ZeroCalibration = 0;
        const xmlNodePtr setup = FindChildElement(root, "MeasurementSetup");
        // A file without the element still imports: the texts are emptied, and the date is set to
        // none so that the measurement takes the transformer's.
        if (!setup) {
            date = kNoDate;
            serial.clear();
            config.Voltage = 0;
            config.SourceConnected.clear();
            config.ReceiverConnected.clear();
            config.ShortCircuited.clear();
            config.Grounded.clear();
            config.TapPosition.clear();
            config.Notes.clear();
            oilTemperature = NotGiven();
            return true;
        }
        if (!ParseDateAndTime(GetChildText(setup, "Date"), GetChildText(setup, "Time"), date))
            return false;
        // Cleared first so that a set-up without "MeasuringEquipment" gives no serial number
        // rather than an old one; an element whose serial attribute cannot be read is refused.
        serial.clear();
        const xmlNodePtr equipment = FindChildElement(setup, "MeasuringEquipment");
        if (equipment && !GetAttributeText(equipment, "serial", serial))
            return false;
        // A blank voltage becomes 0, whereas "NAN" is accepted as a value.
        const std::string voltage = GetChildText(setup, "PeakVoltage");
        if (IsBlank(voltage))
            config.Voltage = 0;
        else if (!ParseImportedValue(voltage, config.Voltage))
            return false;
        config.SourceConnected = GetChildText(setup, "ReferenceTerminal");
        config.ReceiverConnected = GetChildText(setup, "ResponseTerminal");
        config.ShortCircuited = GetChildText(setup, "ConnectedTerminals");
        config.Grounded = GetChildText(setup, "EarthedTerminals");
        config.TapPosition = JoinTapPositions(GetChildText(setup, "OLTC"), GetChildText(setup, "DETC"));
        // Optional: files of other instruments leave it out, or empty, when it is unknown.
        const std::string temperature = GetChildText(setup, "TransformerTemperature");
        if (IsBlank(temperature) || isNotGivenText(temperature))
            oilTemperature = NotGiven();
        else if (!ParseImportedNumber(temperature, oilTemperature))
            return false;
        config.Notes = SplitLines(GetChildText(setup, "Comments"));
        return true;
    });
}

bool ReadIecXml(TMeasurementData& measurement, xmlNodePtr root, bool withData, TDateTime transformerDate) {
    return WithoutExceptions([&] {
        measurement.Info = TMeasInfo();
        TDateTime date = kNoDate;
        if (!ReadIecXml(measurement.Config, root, measurement.InstrumentSN, date,
                        measurement.Info.OilTemperature))
            return false;
        measurement.DateTime = isGivenDate(date) ? date : transformerDate;
        if (!withData)
            return true;
        // A reference into the set-up just read, so the point reader writes start and stop
        // straight into the stage. It has to be taken after that read, which replaces the stages.
        TSweepStage& stage = measurement.Config.Stages.front();
        bool logarithmic = false;
        std::int32_t count = 0;
        if (!ReadIecXml(measurement.Series, root, stage.StartFrequency, stage.StopFrequency, logarithmic,
                        count))
            return false;
        stage.SweepModeLog = logarithmic ? 1 : 0;
        // Refuses a count the stage cannot hold: 65535 points pass, 65536 fail the import although
        // every point was read.
        return TakePointCount(count, "IEC", stage.PointsPerSweep);
    });
}

bool ReadIecXml(TMeasurementDataSeries& measurements, xmlNodePtr root, bool withData,
                TDateTime transformerDate) {
    return WithoutExceptions([&] {
        measurements.Clear();
        // The measurement is built aside and added when complete, so a failure leaves the list
        // empty.
        TMeasurementData measurement;
        if (!ReadIecXml(measurement, root, withData, transformerDate))
            return false;
        measurements.AddCopy(measurement);
        return true;
    });
}

bool ReadIecXml(TDUTInfo& dut, xmlNodePtr root, TDateTime& date) {
    return WithoutExceptions([&] {
        const xmlNodePtr transformer = FindChildElement(root, "Transformer");
        // dut is replaced only when the read succeeds, and without the element it gets this empty
        // nameplate. date is reset even when the read then fails.
        TDUTInfo read;
        date = kNoDate;
        if (transformer) {
            read.Manufacturer = GetChildText(transformer, "Manufacturer");
            read.SerialNumber = GetChildText(transformer, "SerialNumber");
            if (!ParseDateAndTime(GetChildText(transformer, "Date"), GetChildText(transformer, "Time"), date))
                return false;
        }
        dut = std::move(read);
        return true;
    });
}

bool ReadIecXml(TTestData& test, xmlDocPtr document, bool withData) {
    return WithoutExceptions([&] {
        return ReadIntoScratch(test, [&](TTestData& scratch) {
            const xmlNodePtr root = FindTopElement(document, "IECFraFile");
            TDateTime transformerDate = kNoDate;
            if (!root || !ReadIecXml(scratch.DUTInfo, root, transformerDate))
                return false;
            // Taken as read, without the 1902 limit that the measurement's date goes through.
            scratch.CreationDate = transformerDate;
            return ReadIecXml(scratch.Measurements, root, withData, transformerDate);
        });
    });
}

bool ImportIecFile(TTestData& test, const std::string& path, bool withData) {
    return ImportXmlFile(path, "IEC", "IEC exchange file",
                         [&](auto document) { return ReadIecXml(test, document, withData); });
}
