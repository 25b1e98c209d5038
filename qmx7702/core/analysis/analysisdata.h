#pragma once
// The document of the analysis page: the ten curve slots with the file's own data (date, author,
// comment), the axes of each display and the processing applied to the curves, and the commands
// of the analysis File menu on it.
#include <libxml/tree.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/analysis/chartpara.h"
#include "core/analysis/curvearray.h"
#include "core/base/datetime.h"
#include "core/base/filefault.h"
#include "core/document/analysispara.h"

// Displays of ChartPara: the five of TCurveDisplay, then the source and receiver voltages.
inline constexpr std::int32_t kChartParaCount = 7;

// The check boxes of the report window.
struct TAnalysisReportOptions {
    bool Comment = false;
    bool CurveTitles = false;
    bool DUTInfo = false;
    bool Setups = false;
    bool SourceInfo = false;  // the sources of Difference and Coherence curves
};

class TAnalysisData {
  public:
    // Unnamed, dated now, no author or comment, processing defaults, ten unused slots.
    TAnalysisData();

    std::string FileName;  // empty for an unsaved document
    TDateTime DateTime;    // creation date, kept across saves
    std::string Author;
    std::vector<std::string> Comment;
    TCurveArray Curves;
    // Zero and empty at creation; New keeps them. The file stores the axes of the first five.
    std::array<TChartPara, kChartParaCount> ChartPara;
    std::uint8_t Filtering = 0;
    double FilteringMag = 1.0;  // dB
    double FilteringPha = 8.0;  // degrees
    std::uint8_t Smoothing = 0;
    std::uint16_t SmoothingPoints = 9;

    // Filter off at 1 dB and 8°, smoothing off over 9 points.
    void ResetProcessing();
    // The axes of display d as the page's panel shows them; the report image stays.
    void StoreChartAxes(std::int32_t display, const TChartPara& axes);
    // The chart titles of the magnitude and phase displays, e.g. "Filtered: 1 dB  /  Smoothed: 9 pnts".
    void GetProcessingTitles(std::string& magnitudeTitle, std::string& phaseTitle) const;
    // The two texts that head the CSV export.
    void GetProcessingText(std::string& first, std::string& second) const;
    // What the page does when the document is replaced: every used Measurement curve's processed
    // values from its raw ones with this document's filtering and smoothing, then impedance,
    // admittance and ratio; then the results of the Difference and Coherence curves. A failed
    // computation leaves that slot's result as it was.
    void ProcessCurves(const TAnalysisPara& para);
    // One Measurement slot's processed values as ProcessCurves makes them; other slots stay.
    void ProcessCurve(std::int32_t slot, const TAnalysisPara& para);

    // The analysis file (".qva"). Saving writes the current version and replaces the file only
    // once it is complete. Loading reads versions up to the current one; on success the document
    // is the file's and is named after path, on failure it is left as it was. A failed load shows
    // nothing: it gives what was wrong in fault, and LoadFromFileOrTell shows it in one message
    // with the file's name.
    bool SaveToFile(const std::string& path) const;
    bool LoadFromFile(const std::string& path, TFileFault* fault = nullptr);
    bool LoadFromFileOrTell(const std::string& path);

    // Report data: a file that names the style sheet "AnalysisRep.xsl", or the given document
    // emptied and filled for rendering.
    bool SaveReportXml(const std::string& path, const TAnalysisReportOptions& options) const;
    bool FillReportXml(xmlDocPtr document, const TAnalysisReportOptions& options) const;

    // The CSV export of the Measurement curves, and in service mode their voltages. Nothing is
    // written unless every section was collected.
    bool ExportCsv(const std::string& path) const;
    bool ExportVoltageCsv(const std::string& path) const;

    // Whether the document holds curves whose state its file (or, unnamed, no file) does not have.
    // The chart axes are a view: they alone change nothing.
    bool IsChanged() const;
    // Before the document is dropped: a changed one is offered for saving. Yes saves, and a save
    // that fails or is cancelled answers false; No answers true without saving; Cancel false.
    bool AskSaveChanges();

    // The analysis File menu. Each shows its own message boxes and returns true on success.
    bool New();
    bool Open();
    bool Save();
    bool SaveAs();
    bool Report();
    bool Export();
    // Open without the dialog: the named file.
    bool OpenFile(const std::string& path);
    // The files the last Export wrote, in the order written; empty after a failed one.
    std::vector<std::string> ExportedFiles;

  private:
    void reset();
    void markSaved();
    bool requireUsedCurve(const std::string& message) const;
    bool requireFileName() const;
    bool saveUnder(const std::string& path);

    // The document as last saved or loaded; none for one never saved.
    std::shared_ptr<const TAnalysisData> saved_;
};

// The program's analysis document; the main window creates and frees it.
extern std::unique_ptr<TAnalysisData> AnalysisData;
