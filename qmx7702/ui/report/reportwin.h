#pragma once
// The report of the open test or analysis: the user picks what goes in, the file type and the
// image format, then a folder; the window makes a report folder, draws each diagram on its own
// chart (in view while it works), saves it as an image, copies the logo, and writes the report as
// XML beside its style sheet or as HTML rendered through that sheet.
#include <libxml/tree.h>

#include <QDialog>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/base/datetime.h"
#include "core/base/userdialogs.h"

class QCheckBox;
class QScrollArea;
class QGroupBox;
class QWidget;
class TAnalysisData;
class TChartPanel;
class TMeasHisPanel;
class TMeasurementData;
class TRadioGroup;
class TTestData;
class TTntBitBtn;

class TReportWin : public QDialog {
    Q_OBJECT
  public:
    // Without documents the window reports the program's TestData and AnalysisData. Reads the
    // "Report" settings.
    explicit TReportWin(TTestData* test = nullptr, TAnalysisData* analysis = nullptr,
                        QWidget* parent = nullptr);
    // Writes the "Report" settings.
    ~TReportWin() override;

    // Modal; true when a report was produced, named by ReportFileName.
    bool Execute(TReportKind kind);

    TReportKind ReportKind = TReportKind::Measurement;
    std::string ReportFileName;
    // Stamps the report folder's name; tests set a fixed moment.
    std::function<TDateTime()> Clock;

    void LoadSettings();
    void SaveSettings() const;

    // Generate: the folder question, then the report; the window closes when it was produced.
    void btnGenerateClick();
    // The report folder of the document below ReportFolder, asked about and emptied when it
    // exists, created when not; false when the user declines or it cannot be made.
    bool PrepareFolder(std::string& path);
    bool GenerateMeasurementReport();
    bool GenerateAnalysisReport();
    // display: TReportDisplayIndex. Stores the image's name in the measurement (ImageVaried, or
    // ImagePhase for the phase) and writes it.
    void SaveMeasurementImage(const std::string& folder, std::int32_t number, std::int32_t display,
                              TMeasurementData& measurement);
    void AddMeasurementFoot(const QString& label, const TMeasurementData& measurement, bool clear);
    // Stores the image's name in the display's TChartPara, or clears it when none is drawn.
    void SaveAnalysisImage(const std::string& folder, std::int32_t display);
    void AddDifferenceFoot(std::int32_t slot, bool clear);
    void AddCoherenceFoot(std::int32_t slot, bool clear);

    // The views and their parts.
    // The set-up view scrolls, so that the window fits a small screen with all of it reachable.
    QScrollArea* sbSetup;
    QWidget* pnSetup;
    QWidget* pnSetupMeas;
    QWidget* Panel1;
    TMeasHisPanel* MeasHis;
    QGroupBox* gbMeasDetails;
    QCheckBox *cbMeasSetups, *cbMeasDUT;
    QWidget* pnSetupAna;
    QGroupBox *gbAnaDetails, *gbAnaDiagrams;
    QCheckBox *cbAnaCurve, *cbAnaDUT, *cbAnaSetups, *cbAnaSource, *cbAnaComment;
    QCheckBox *cbAnaMag, *cbAnaPha, *cbAnaImp, *cbAnaAdm, *cbAnaRat;
    QWidget* pnBottomMeas;
    TRadioGroup* rgFileType;  // 0 XML, 1 HTML
    TRadioGroup* rgImgFmt;    // 0 .bmp, 1 .gif, 2 .jpg, 3 .svg (a vector image)
    TTntBitBtn *btnGenerate, *btnCancel;
    QWidget* pnGenerate;
    TChartPanel* RepChart;
    QTimer tmrRescaleCurves;

    // The report chart's client area while generating.
    static constexpr int kChartWidth = 600, kChartHeight = 350;

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    TTestData& test() const;
    TAnalysisData& analysis() const;
    std::string documentFileName() const;
    void cbAnaCurveClick();
    void updateGenerateEnabled();
    // The chart's client area, the window around it, centred on the screen.
    void setChartSize(int width, int height);
    // The set-up view's size, made smaller where the screen is.
    void fitToScreen();
    // The report folder, then the generating view with the chart on white paper; false when
    // the folder was declined.
    bool beginGenerating(std::string& folder, int topMargin);
    std::string imageExtension() const;
    // Writes the chart; false (logged) when it could not be written.
    bool saveChartImage(const std::string& path);
    std::array<QCheckBox*, 5> diagramBoxes() const;
    // The logo, the report file and, for XML, the style sheet.
    bool writeReport(const std::string& folder, const char* styleSheet,
                     const std::function<bool(const std::string& path)>& saveXml,
                     const std::function<bool(xmlDocPtr document)>& fillXml);

    TTestData* test_;
    TAnalysisData* analysis_;
    std::string designCaption_;
};

// Installs the window as the program's report window (RunReportWindow); the program calls it at
// start-up.
void InstallReportWin();
