/*
 * Imports a test from an XML document whose top element is "sfraData". ImportSfraFile hands the
 * document to the ReadSfra overload for a whole test, which reads the nameplate and then a series
 * holding one measurement. That measurement takes its configuration first and, if asked for, its
 * points, whose spacing then decides the sweep mode. Missing required elements or unreadable
 * numbers give false, which the callers pass up. Some of the inner readers change their target
 * before they can fail, so the whole import fills a scratch test.
 */
#include "core/exchange/sfraimport.h"

#include <utility>

#include "core/base/datetimetext.h"
#include "core/exchange/importrules.h"
#include "core/base/log.h"
#include "core/base/notgiven.h"
#include "core/base/xmldocument.h"
#include "core/base/xmlhelpers.h"

namespace {

// The month comes first: 03/04 is the fourth of March. The settings are built on the first call
// and shared by reference afterwards.
const TFormatSettings& sfraDateSettings() {
    static const TFormatSettings settings{"", "/", ":", "MM/dd/yyyy", "hh:mm:ss", 0};
    return settings;
}

// Serves both the creation date of the test and the time of its measurement, so the two come from
// the same element.
bool readTimeStamp(xmlNodePtr root, const TFormatSettings& settings, TDateTime& value) {
    const xmlNodePtr setup = FindChildElement(root, "testSetup");
    return setup && TextToDateTime(GetChildText(setup, "timeStamp"), settings, value);
}

}  // namespace

bool ReadSfra(TData& point, xmlNodePtr dataElement) {
    return WithoutExceptions([&] {
        // The text is a comma-separated triple: "100,-35.2,12" gives frequency 100, magnitude
        // -35.2 and phase 12. Fewer than three values fail, and further ones are ignored. The
        // point is set only after all three have been parsed.
        const std::vector<std::string> values = SplitDelimitedText(ElementText(dataElement), ',');
        double frequency = 0;
        double magnitude = 0;
        double phase = 0;
        if (values.size() < 3 || !ParseImportedNumber(values[0], frequency) ||
            !ParseImportedNumber(values[1], magnitude) || !ParseImportedNumber(values[2], phase))
            return false;
        SetImportedPoint(point, frequency, magnitude, phase);
        return true;
    });
}

bool ReadSfra(TDataSeries& series, xmlNodePtr root, bool& logarithmic) {
    return WithoutExceptions([&] {
        const xmlNodePtr data = FindChildElement(root, "data");
        if (!data)
            return false;
        // The lambda selects the overload for a single point; the bare name ReadSfra would be
        // ambiguous as an argument.
        if (!ReadPointElements(series, data,
                               [](TData& point, xmlNodePtr element) { return ReadSfra(point, element); }))
            return false;
        // Judged from the points just read, so it has to follow them. On failure the caller's flag
        // keeps its old value.
        logarithmic = HasLogarithmicSpacing(series);
        return true;
    });
}

bool ReadSfra(TMeasConfig& config, xmlNodePtr root) {
    return WithoutExceptions([&] {
        const xmlNodePtr setup = FindChildElement(root, "testSetup");
        const xmlNodePtr setting = FindChildElement(setup, "testSetting");
        const xmlNodePtr data = FindChildElement(root, "data");
        if (!setting || !data)
            return false;
        // No voltage is read from the file, so the field is marked as not given instead of keeping
        // an earlier value. This and the texts below are assigned before the frequencies are
        // checked, so false can leave a partly changed configuration.
        config.Voltage = NotGiven();
        config.SourceConnected = GetChildText(setting, "redLead");
        config.ReceiverConnected = GetChildText(setting, "blackLead");
        config.ShortCircuited = GetChildText(setting, "shortedTerminal");
        config.Grounded = GetChildText(setting, "groundedTerminal");
        config.TapPosition =
            JoinTapPositions(GetChildText(setting, "ltcPosition"), GetChildText(setting, "detcPosition"));
        config.Notes.clear();
        TSweepStage stage;
        if (!ParseImportedNumber(GetChildText(setup, "startFrequency"), stage.StartFrequency) ||
            !ParseImportedNumber(GetChildText(setup, "stopFrequency"), stage.StopFrequency))
            return false;
        // A sweep recorded downwards is stored upwards: a start of 2000000 and a stop of 20 become
        // 20 to 2000000.
        if (stage.StartFrequency > stage.StopFrequency)
            std::swap(stage.StartFrequency, stage.StopFrequency);
        // A provisional value. The measurement reader replaces it once the points are known;
        // without data it stays logarithmic.
        stage.SweepModeLog = 1;
        // The count comes from the child elements of "data", so it is available even when the
        // points themselves are not loaded.
        if (!TakePointCount(CountChildElements(data), "SFRA", stage.PointsPerSweep))
            return false;
        config.Stages = {stage};
        return true;
    });
}

bool ReadSfra(TMeasurementData& measurement, xmlNodePtr root, bool withData,
              const TFormatSettings& settings) {
    return WithoutExceptions([&] {
        const xmlNodePtr equipment = FindChildElement(root, "testEquipment");
        if (!equipment || !readTimeStamp(root, settings, measurement.DateTime))
            return false;
        measurement.InstrumentSN = GetChildText(equipment, "serialNumber");
        if (!ReadSfra(measurement.Config, root))
            return false;
        // The configuration is complete without the points, and an import without data stops here.
        if (!withData)
            return true;
        bool logarithmic = true;
        if (!ReadSfra(measurement.Series, root, logarithmic))
            return false;
        // The configuration reader stores exactly one stage on success, so front() has an element
        // to refer to.
        measurement.Config.Stages.front().SweepModeLog = logarithmic ? 1 : 0;
        return true;
    });
}

bool ReadSfra(TMeasurementDataSeries& measurements, xmlNodePtr root, bool withData,
              const TFormatSettings& settings) {
    return WithoutExceptions([&] {
        // The old measurements go before anything is read, so a failed read leaves the series
        // empty.
        measurements.Clear();
        TMeasurementData measurement;
        if (!ReadSfra(measurement, root, withData, settings))
            return false;
        measurements.AddCopy(measurement);
        return true;
    });
}

bool ReadSfra(TDUTInfo& dut, xmlNodePtr root) {
    return WithoutExceptions([&] {
        const xmlNodePtr nameplate = FindChildElement(root, "transformerNameplate");
        const xmlNodePtr location = FindChildElement(root, "apparatusLocation");
        const xmlNodePtr organization = FindChildElement(root, "testOrganization");
        // All three elements must be present, but a text missing inside them is not checked for
        // here.
        if (!nameplate || !location || !organization)
            return false;
        // Collected in a local and moved over at the end, so a failure leaves the caller's
        // nameplate as it was.
        TDUTInfo read;
        read.Manufacturer = GetChildText(nameplate, "manufacturer");
        read.SerialNumber = GetChildText(nameplate, "serialNumber");
        read.Type = GetChildText(nameplate, "transformerType");
        read.Built = GetChildText(nameplate, "manufactureYear");
        read.Description = GetChildText(nameplate, "notes");
        read.Location = GetChildText(location, "location");
        // The notes arrive as one text and are split at commas, so "a,b" becomes two note lines.
        read.Notes = SplitDelimitedText(GetChildText(organization, "notes"), ',');
        dut = std::move(read);
        return true;
    });
}

bool ReadSfra(TTestData& test, xmlDocPtr document, bool withData) {
    return WithoutExceptions([&] {
        // Nameplate and measurements are read into the scratch test, never straight into the
        // caller's, because the series reader clears its target before it knows whether the file
        // is usable.
        return ReadIntoScratch(test, [&](TTestData& scratch) {
            const xmlNodePtr root = FindTopElement(document, "sfraData");
            const TFormatSettings& settings = sfraDateSettings();
            if (!root || !readTimeStamp(root, settings, scratch.CreationDate))
                return false;
            return ReadSfra(scratch.DUTInfo, root) && ReadSfra(scratch.Measurements, root, withData, settings);
        });
    });
}

bool ImportSfraFile(TTestData& test, const std::string& path, bool withData) {
    return ImportXmlFile(path, "SFRA", "SFRA file",
                         [&](auto document) { return ReadSfra(test, document, withData); });
}
