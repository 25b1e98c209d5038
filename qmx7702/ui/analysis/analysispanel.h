#pragma once
// The analysis page of the main window: the ten curve slots of the analysis document on five
// display charts (and two voltage charts in service mode), the seven analysis commands, the
// document's processing applied to the curves, the running measurement drawn live in one chosen
// slot, and the curve colours, the comment and the chart axes kept in step with the document.
// It talks to the rest of the program only through the message bus.
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "core/analysis/curve.h"
#include "core/base/topics.h"
#include "ui/dialogs/updatingflag.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
struct TBusMessage;
class TBusReceiver;
class TAnaCurveSelWin;
class TAnaCursorWin;
class TAnaCurveProcWin;
class TChartPanel;
class TCurveInfoWin;
struct TData;
class TDataSeries;
class TMeasSelWin;
class TTntBitBtn;

class TAnalysisPanel : public QWidget {
    Q_OBJECT
  public:
    // Tab indices, as "AnalysisPageIndex" keeps them. The first five are the display tabs in the
    // order of TCurveDisplay; the voltage tabs are shown only in service mode.
    enum TTab : std::uint8_t { MagnitudeTab = 0, PhaseTab, ImpedanceTab, AdmittanceTab, RatioTab, SourceTab,
                               ReceiverTab, CommentTab, OptionsTab };
    static constexpr std::size_t ChartCount = 7;
    static constexpr int CommandCount = 7;
    // The commands' items of WM_ANALYSIS_CONTROL, in the order of the buttons.
    enum TCommand : int {
        AddCurve = kAnalysisAddCurve,
        RemoveCurve = kAnalysisRemoveCurve,
        Cursors = kAnalysisCursors,
        Difference = kAnalysisDifference,
        Coherence = kAnalysisCoherence,
        Processing = kAnalysisProcessing,
        Comparison = kAnalysisComparison
    };
    // WM_ANALYSIS_CONTROL's lparam for a run from a button and from the main menu.
    static constexpr std::uint32_t FromButton = kControlFromPage, FromMenu = kControlFromMenu;

    // Reads the page's settings; joins the bus only through RegisterOnBus. The handlers work on
    // AnalysisData, TestData and the system data, which must outlive the page.
    explicit TAnalysisPanel(QWidget* parent = nullptr);
    // Writes the page's settings.
    ~TAnalysisPanel() override;

    // The page, its measurement selection, that window's history frame and the curve information,
    // in the bus's order.
    void RegisterOnBus(bool add);
    std::vector<TBusReceiver*> BusReceivers() const;
    // Writes back the page's settings as a page made now would at its end, for a page never made.
    static void KeepSettings();
    // Whether the settings ask the page to draw the running measurement in its live slot.
    static bool ShowsRunningMeasurement();

    bool BeginUpdate() { return updating_.Begin(); }
    void EndUpdate(bool previous) { updating_.End(previous); }

    void UpdateCommands();
    // Where a command's dialog opens: centred below the button, or from the menu at the page's
    // corner moved 200 pixels right and 6 down.
    void PlaceDialog(QWidget& dialog, int command, std::uint32_t from) const;
    void ProcessAndPlotCurve(std::int32_t slot);
    void ReprocessAndPlotAll();
    void ShowCurve(std::int32_t slot, bool shown, TCurveType type);
    // From a legend click while a display tab is active; a changed title or limit is drawn.
    void ShowCurveInfo(std::int32_t slot);
    void PlotPoint(std::int32_t slot, const TData& point);
    // The charts' axes into the document, and back from it after an open.
    void StoreChartAxes();
    void RestoreChartAxes();
    // The top bar's buttons: captioned where the bar has room, square where it has not.
    void pnlTopResize();

    bool ShowMeasurementInAnalysis() const { return showMeasurement_; }
    std::int32_t LiveSlot() const { return liveSlot_; }
    // nullptr for a voltage chart outside service mode.
    TChartPanel* Chart(std::size_t tab) const { return Charts[tab]; }
    std::uint8_t ChartTag(std::size_t tab) const { return chartTags_[tab]; }
    TAnaCurveSelWin& CurveSelWin() const { return *curveSelWin_; }
    TMeasSelWin& MeasSelWin() const { return *measSelWin_; }
    TCurveInfoWin& CurveInfoWin() const { return *curveInfoWin_; }
    TAnaCursorWin& CursorWin() const { return *cursorWin_; }
    TAnaCurveProcWin& ProcWin() const { return *procWin_; }
    // The tab whose chart carries the cursors; -1 before they were first placed.
    int CursorTab() const { return cursorTab_; }

    QWidget* pnlTop;
    QLabel *lblPage, *lblFile;
    std::array<TTntBitBtn*, CommandCount> Buttons{};
    QTabWidget* pcMain;
    QPlainTextEdit* memComment;
    QLineEdit* edAuthor;
    std::array<QLabel*, 10> imgColors{};
    std::array<QRadioButton*, 10> rbLiveSlots{};
    QCheckBox* cbShowMeasurement;
    TTntBitBtn* btnDefaultColor;
    TBusReceiver* Receiver;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // analysispanel.cpp
    void createTopBar();
    QWidget* createChartTab(std::size_t tab, const char* name);
    QWidget* createCommentTab();
    QWidget* createOptionsTab();
    struct TSettings {
        bool ShowMeasurement = false;
        std::int32_t LiveSlot = 10;
        int Tab = MagnitudeTab;
    };
    static TSettings readSettings();
    static void writeSettings(const TSettings& settings);
    void onBusMessage(const TBusMessage& message);
    void systemState(std::uint8_t state);
    void showLiveOptions();
    void refresh();

    // analysispanel_commands.cpp
    void analysisControl(std::uint32_t command, std::uint32_t value);
    void addCurve(std::uint32_t from);
    void removeCurve(std::uint32_t from);
    void removeSlot(std::int32_t slot);
    void showProcessing(std::uint32_t from);
    // Difference or Coherence: the picker makes the curve, the page shows it.
    void makeComputedCurve(int command, std::uint32_t from);
    void compareCurves(std::uint32_t from);
    void hideSlot(std::int32_t slot);
    // The cursor readout and the processing window; a shown readout takes the cursors with it.
    void closeToolWindows();

    // analysispanel_cursors.cpp
    void placeCursors(std::uint32_t from);
    // tool 1..4 steps a cursor by points, 5 hides both.
    void cursorTool(std::uint32_t tool, std::uint32_t points);
    void updateCursorText(int cursor);

    // analysispanel_charts.cpp
    void setupChart(std::size_t tab);
    // True when they were missing.
    bool createVoltageCharts();
    void applyCurveColors(bool withScheme);
    void paintSwatches();
    void setBottomRanges();
    void plotSeries(std::int32_t slot, const TDataSeries& series);
    void plotCurve(std::int32_t slot);
    void plotDifferencePoint(std::int32_t slot, const TData& point);
    void plotCoherencePoint(std::int32_t slot, const TData& point);
    void markAndScale();
    void rescaleMarkedCharts();
    bool isScalable(std::size_t tab) const;

    // analysispanel_live.cpp
    void measRecord(std::uint32_t notice);
    void threadState(std::uint8_t state);
    void livePoint(std::int32_t index);
    void liveRunDone();
    bool liveSlotDrawn() const;

    TUpdatingFlag updating_;
    std::array<TChartPanel*, ChartCount> Charts{};
    // Per chart: 0 nothing pending, 1 live run in progress, 2 rescale when next visible.
    std::array<std::uint8_t, ChartCount> chartTags_{};
    std::array<QString, CommandCount> designCaptions_;
    std::array<int, CommandCount> designEdges_{};
    int designWidth_ = 0;
    bool showMeasurement_ = false;
    std::int32_t liveSlot_ = 10;
    // Children of the page, so they go with it.
    TMeasSelWin* measSelWin_ = nullptr;
    TAnaCurveSelWin* curveSelWin_ = nullptr;
    TCurveInfoWin* curveInfoWin_ = nullptr;
    TAnaCursorWin* cursorWin_ = nullptr;
    TAnaCurveProcWin* procWin_ = nullptr;
    int cursorTab_ = -1;
};
