/*
 * Turns a test into the element tree of the measurement report, using libxml2 nodes created
 * through the report frame. WriteReportBody adds the root, then the optional nameplate, then the
 * measurement list, and the list calls the writer of a single measurement, which in turn calls
 * those for its conditions and configuration. Failure travels upward as false through these calls,
 * and elements already added are left in the tree. A caller must therefore treat the document as
 * incomplete after false. FillReportXml works on a document the caller owns, while SaveReportXml
 * creates and frees its own.
 */
#include "core/exchange/measurement_report.h"

#include <exception>

#include "core/base/datestamps.h"
#include "core/base/log.h"
#include "core/base/messages.h"
#include "core/exchange/reportframe.h"

namespace {

// A null element answers false, so the result of AddReportElement can be passed in directly
// without a check. The attributes are added in list order, and the first failure stops the loop
// with the earlier ones still set.
bool addAttributes(xmlNodePtr element,
                   std::initializer_list<std::pair<const char*, std::string>> attributes) {
    if (!element)
        return false;
    for (const auto& [name, value] : attributes) {
        if (!AddReportAttribute(element, name, value))
            return false;
    }
    return true;
}

// The "Notes" element is added even when there are no lines, so an empty list gives an empty
// element rather than none.
bool writeNotes(const std::vector<std::string>& lines, xmlNodePtr parent) {
    xmlNodePtr notes = AddReportElement(parent, "Notes");
    if (!notes)
        return false;
    for (const std::string& line : lines) {
        if (!addAttributes(AddReportElement(notes, "Line"), {{"Value", line}}))
            return false;
    }
    return true;
}

// Frequencies go out as plain numbers without a unit, unlike the CSV set-up rows.
bool writeStage(const TSweepStage& stage, xmlNodePtr parent) {
    return addAttributes(AddReportElement(parent, "Stage"),
                         {{"StartFrequency", ReportNumber(stage.StartFrequency)},
                          {"StopFrequency", ReportNumber(stage.StopFrequency)},
                          {"SweepMode", stage.SweepModeLog != 0 ? StrLog : StrLin},
                          {"PointsPerSweep", std::to_string(stage.PointsPerSweep)}});
}

// Every writer answers false rather than let an exception (out of memory) through.
template <typename Write>
bool guarded(Write write) {
    // The writers nest, each with its own guard. An exception is caught and logged by the
    // innermost one, and the outer guards just pass its false on, so it is logged once. A plain
    // false from the writer is returned without a log line.
    try {
        return write();
    } catch (const std::exception& e) {
        LogError(std::string("Report XML: ") + e.what());
        return false;
    }
}

}  // namespace

bool WriteReportXml(const TDUTInfo& dut, xmlNodePtr parent) {
    return guarded([&] {
        xmlNodePtr element = AddReportElement(parent, "DUTInfo");
        // This check also covers a failed "DUTInfo" element: AddReportElement answers nullptr for
        // a null parent, and addAttributes answers false for that.
        if (!addAttributes(AddReportElement(element, "General"), {{"Type", dut.Type},
                                                                  {"Built", dut.Built},
                                                                  {"SerialNumber", dut.SerialNumber},
                                                                  {"Manufacturer", dut.Manufacturer},
                                                                  {"Description", dut.Description},
                                                                  {"User", dut.User},
                                                                  {"Location", dut.Location},
                                                                  {"InventoryNumber", dut.InventoryNumber}}))
            return false;
        xmlNodePtr auxiliary = AddReportElement(element, "Auxiliary");
        // The chain adds Item1 to Item4 in order and stops at the first failure. Empty titles or
        // contents are not tested for, so an unused item gets its element as well.
        const bool itemsWritten = auxiliary &&
                                  addAttributes(AddReportElement(auxiliary, "Item1"),
                                                {{"Title", dut.Item1Title}, {"Content", dut.Item1Content}}) &&
                                  addAttributes(AddReportElement(auxiliary, "Item2"),
                                                {{"Title", dut.Item2Title}, {"Content", dut.Item2Content}}) &&
                                  addAttributes(AddReportElement(auxiliary, "Item3"),
                                                {{"Title", dut.Item3Title}, {"Content", dut.Item3Content}}) &&
                                  addAttributes(AddReportElement(auxiliary, "Item4"),
                                                {{"Title", dut.Item4Title}, {"Content", dut.Item4Content}});
        return itemsWritten && writeNotes(dut.Notes, element);
    });
}

// A temperature or humidity that was not given is NaN, which ReportNumber turns into an empty
// attribute value.
bool WriteReportXml(const TMeasInfo& info, xmlNodePtr parent) {
    // The temperature unit is not part of the report.
    return guarded([&] {
        return addAttributes(AddReportElement(parent, "Conditions"),
                             {{"Operator", info.Operator},
                              {"Supervisor", info.Supervisor},
                              {"JobNumber", info.JobNumber},
                              {"OilTemperature", ReportNumber(info.OilTemperature)},
                              {"AmbientTemperature", ReportNumber(info.AmbientTemperature)},
                              {"AmbientHumidity", ReportNumber(info.AmbientHumidity)}});
    });
}

// The input impedance is stored as a flag and written as a number: non-zero gives "50", zero gives
// "1000000". "Stages" is created before the notes are written, so it comes first among the
// children.
bool WriteReportXml(const TMeasConfig& config, xmlNodePtr parent) {
    return guarded([&] {
        xmlNodePtr element = AddReportElement(parent, "Configurations");
        xmlNodePtr stages = AddReportElement(element, "Stages");
        // A failure to create "Configurations" ends here too, since its null pointer makes the
        // "Stages" call return nullptr.
        if (!stages)
            return false;
        for (const TSweepStage& stage : config.Stages) {
            if (!writeStage(stage, stages))
                return false;
        }
        // The style sheets read the flag as a Windows boolean: -1 for set.
        return addAttributes(element, {{"Voltage", ReportNumber(config.Voltage)},
                                       {"InputImpedance", config.InputImpedance != 0 ? "50" : "1000000"},
                                       {"ZeroCalibration", config.ZeroCalibration != 0 ? "-1" : "0"},
                                       {"SourceConnected", config.SourceConnected},
                                       {"ReceiverConnected", config.ReceiverConnected},
                                       {"Grounded", config.Grounded},
                                       {"ShortCircuited", config.ShortCircuited},
                                       {"TapPosition", config.TapPosition}}) &&
               writeNotes(config.Notes, element);
    });
}

// The attributes come first, then the optional conditions and configuration, then the image names.
// The inner calls pick their overload by argument type and hang their elements below this
// "Measurement".
bool WriteReportXml(const TMeasurementData& measurement, xmlNodePtr parent, TReportMode mode,
                    bool withSetups) {
    return guarded([&] {
        xmlNodePtr element = AddReportElement(parent, "Measurement");
        if (!addAttributes(element, {{"Execution", DateTimeToXmlText(measurement.DateTime)},
                                     {"InstrumentSN", measurement.InstrumentSN}}))
            return false;
        if (withSetups &&
            !(WriteReportXml(measurement.Info, element) && WriteReportXml(measurement.Config, element)))
            return false;
        // An analysis report has no images per measurement, so the element is complete at this
        // point.
        if (mode == TReportMode::Analysis)
            return true;
        return addAttributes(AddReportElement(element, "ImageFile"),
                             {{"Varied", measurement.ImageVaried}, {"Phase", measurement.ImagePhase}});
    });
}

bool WriteReportXml(const TMeasurementDataSeries& measurements, xmlNodePtr parent, TReportMode mode,
                    bool withSetups) {
    return guarded([&] {
        xmlNodePtr list = AddReportElement(parent, "MeasurementList");
        // The list element exists before any measurement is looked at. A series that is empty, or
        // has nothing flagged for the report, gives an empty "MeasurementList" and counts as
        // success.
        if (!list)
            return false;
        for (std::int32_t i = 0; i < measurements.GetCount(); ++i) {
            const TMeasurementData& measurement = *measurements.GetItem(i);
            // The flag matters in Measurement mode only; in Analysis mode a measurement with
            // Report equal to 0 is written as well.
            if (mode == TReportMode::Measurement && measurement.Report == 0)
                continue;
            if (!WriteReportXml(measurement, list, mode, withSetups))
                return false;
        }
        return true;
    });
}

// The document must not have a root yet, because AddReportRoot refuses a second one. Leaving out
// the nameplate counts as success, and the chain goes on to the measurements.
bool WriteReportBody(const TTestData& test, xmlDocPtr document, bool withNameplate, bool withSetups) {
    return guarded([&] {
        xmlNodePtr root = AddReportRoot(document, "QMX7702 Measurement Report Data");
        return root && (!withNameplate || WriteReportXml(test.DUTInfo, root)) &&
               WriteReportXml(test.Measurements, root, TReportMode::Measurement, withSetups);
    });
}

bool FillReportXml(const TTestData& test, xmlDocPtr document, bool withNameplate, bool withSetups) {
    // Clearing first removes the root of an earlier fill, without which a second call on the same
    // document would fail. After false the document may be empty or partly filled.
    return ClearReportDocument(document) && WriteReportBody(test, document, withNameplate, withSetups);
}

bool SaveReportXml(const TTestData& test, const std::string& path, bool withNameplate, bool withSetups) {
    const TXmlDocPtr document = NewReportDocument();
    // Saving is the last link of the chain, so a failure in the body leaves the path untouched.
    // The smart pointer frees the document on every way out.
    return document && WriteReportBody(test, document.get(), withNameplate, withSetups) &&
           SaveReportDocument(document.get(), "MeasurementRep.xsl", path);
}
