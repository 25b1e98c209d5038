// The report data of an analysis: the report frame around the display images, the comment and
// the curve list.
#include <exception>

#include "core/analysis/analysisdata.h"
#include "core/base/log.h"
#include "core/exchange/measurement_report.h"
#include "core/exchange/reportframe.h"

namespace {

// Names and displays are paired by index, so the names must keep the order of ChartPara and may
// not outnumber kChartParaCount. The first attribute that cannot be added ends the whole report
// with false.
bool writeImageFiles(const std::array<TChartPara, kChartParaCount>& displays, xmlNodePtr root) {
    xmlNodePtr element = AddReportElement(root, "ImageFile");
    const char* names[] = {"Magnitude", "Phase", "Impedance", "Admittance", "Ratio"};
    for (std::size_t d = 0; d < std::size(names); ++d) {
        if (!AddReportAttribute(element, names[d], displays[d].ImageFile))
            return false;
    }
    return true;
}

// The author is an attribute of the element itself, while each comment line gets a child of its
// own, which keeps the line breaks. An empty comment still leaves the element with its author.
bool writeComment(const TAnalysisData& analysis, xmlNodePtr root) {
    xmlNodePtr element = AddReportElement(root, "Comment");
    if (!AddReportAttribute(element, "Author", analysis.Author))
        return false;
    for (const std::string& line : analysis.Comment) {
        if (!AddReportAttribute(AddReportElement(element, "Line"), "Value", line))
            return false;
    }
    return true;
}

// The file name is written whatever the options say. A part that is switched off counts as success
// without its writer being called, and the && chain also fixes the order of the child elements.
bool writeMeasurementCurve(const TCurve& curve, xmlNodePtr element, const TAnalysisReportOptions& options) {
    return AddReportAttribute(AddReportElement(element, "FileName"), "Value", curve.FileName) &&
           (!options.DUTInfo || WriteReportXml(curve.DUTInfo, element)) &&
           (!options.Setups || WriteReportXml(curve.Measurement, element, TReportMode::Analysis, true));
}

bool writeDifferenceSources(const TCurveArray& curves, std::int32_t slot, xmlNodePtr element) {
    xmlNodePtr sources = AddReportElement(element, "SourceCurve");
    return AddReportAttribute(sources, "Curve1", curves.GetSourceTitle(slot, 1)) &&
           AddReportAttribute(sources, "Curve2", curves.GetSourceTitle(slot, 2));
}

bool writeCoherenceSources(const TCurveArray& curves, std::int32_t slot, xmlNodePtr element) {
    xmlNodePtr sources = AddReportElement(element, "SourceCurve");
    // With no sources the loop below would not run and the missing element would pass as success,
    // so it is checked here. The sources count from 0, unlike the two of a Difference, which are 1
    // and 2.
    if (!sources)
        return false;
    for (std::int32_t k = 0; k < curves.GetCoherenceSourceCount(slot); ++k) {
        if (!AddReportAttribute(AddReportElement(sources, "Curve"), "Value", curves.GetCoherenceSourceTitle(slot, k)))
            return false;
    }
    return true;
}

// One "Curve" element; number counts the used slots from 1.
bool writeCurve(const TCurveArray& curves, std::int32_t slot, std::int32_t number, xmlNodePtr list,
                const TAnalysisReportOptions& options) {
    const TCurve& curve = curves.GetCurve(slot);
    xmlNodePtr element = AddReportElement(list, "Curve");
    if (!(AddReportAttribute(element, "CurveNumber", std::to_string(number)) &&
          AddReportAttribute(element, "Title", curve.Title) &&
          AddReportAttribute(element, "CurveType", CurveTypeText(curve.CurveType))))
        return false;
    // With SourceInfo off a Difference or Coherence curve still appears with its number, title and
    // type. A curve type without a case here falls through to false and fails the report, so a new
    // type needs its own branch.
    switch (curve.CurveType) {
        case TCurveType::Measurement:
            return writeMeasurementCurve(curve, element, options);
        case TCurveType::Difference:
            return !options.SourceInfo || writeDifferenceSources(curves, slot, element);
        case TCurveType::Coherence:
            return !options.SourceInfo || writeCoherenceSources(curves, slot, element);
    }
    return false;
}

bool writeCurveList(const TCurveArray& curves, xmlNodePtr root, const TAnalysisReportOptions& options) {
    xmlNodePtr list = AddReportElement(root, "CurveList");
    // Without this check an analysis with no used slot would report success although the list
    // element is missing.
    if (!list)
        return false;
    std::int32_t number = 0;
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot) {
        // The number advances only behind the IsUsed test, so gaps do not show: used slots 1, 4
        // and 6 become curves 1, 2 and 3.
        if (curves.IsUsed(slot) && !writeCurve(curves, slot, ++number, list, options))
            return false;
    }
    return true;
}

// Shared by the saved and the filled report. The image files are always included, the comment and
// the curve list by option. Exceptions derived from std::exception are logged and turned into
// false, so both callers need to test only the result; the document may then be partly built.
bool writeReportBody(const TAnalysisData& analysis, xmlDocPtr document, const TAnalysisReportOptions& options) {
    try {
        xmlNodePtr root = AddReportRoot(document, "QMX7702 Analysis Report Data");
        return root && writeImageFiles(analysis.ChartPara, root) &&
               (!options.Comment || writeComment(analysis, root)) &&
               (!options.CurveTitles || writeCurveList(analysis.Curves, root, options));
    } catch (const std::exception& e) {
        LogError(std::string("Analysis report XML: ") + e.what());
        return false;
    }
}

}  // namespace

bool TAnalysisData::SaveReportXml(const std::string& path, const TAnalysisReportOptions& options) const {
    // The document belongs to this function and is released on every return. It is saved only
    // after the whole body was built, so a partial report never reaches path.
    const TXmlDocPtr document = NewReportDocument();
    return document && writeReportBody(*this, document.get(), options) &&
           SaveReportDocument(document.get(), "AnalysisRep.xsl", path);
}

// The caller keeps the document. It is cleared first so that filling it again replaces the earlier
// report; after false its content is not to be used.
bool TAnalysisData::FillReportXml(xmlDocPtr document, const TAnalysisReportOptions& options) const {
    return ClearReportDocument(document) && writeReportBody(*this, document, options);
}
