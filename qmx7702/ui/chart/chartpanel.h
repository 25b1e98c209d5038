#pragma once
// The program's one chart frame: ten curves with a grey companion each, fixed or automatic axes,
// zoom history, move and scale buttons, two cursors, value marks, wrapped title and foot lines,
// a legend that reports clicks, two colour schemes, and the chart's copies, files and prints.
// Owners know curves by number, 1..10; nothing outside this unit touches the plotting library.
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/analysis/chartpara.h"
#include "ui/chart/chartcolors.h"
#include "ui/chart/chartimagefiles.h"

class QCustomPlot;
class TChartPlot;
class QCPAxis;
class QCPGraph;
class QCPPainter;
class QCPTextElement;
class QCPLayoutGrid;
class QFrame;
class QLabel;
class QMouseEvent;
class QPrinter;
class QToolButton;

// The extension of the last chart image saved in this run; it preselects the file type.
extern std::string ImageFileExt;

// The three axes' ranges just after one zoom step.
struct TZoomValue {
    double BottomMin = 0.0, BottomMax = 0.0;
    double LeftMin = 0.0, LeftMax = 0.0;
    double RightMin = 0.0, RightMax = 0.0;
};

enum class TChartAxis { Bottom, Left, Right };
enum class TChartText { Title, Foot };

class TChartPanel : public QWidget {
    Q_OBJECT
  public:
    explicit TChartPanel(QWidget* parent = nullptr);
    ~TChartPanel() override;

    // While one lives, charts put off their redraws; when the last one ends, each chart that
    // asked redraws once, or, when it is hidden then, once it is shown. A window built under one
    // draws each of its charts once instead of at every setting.
    class TRedrawHold {
      public:
        TRedrawHold();
        ~TRedrawHold();
        TRedrawHold(const TRedrawHold&) = delete;
        TRedrawHold& operator=(const TRedrawHold&) = delete;
    };

    void Initialize(bool colorClick, bool showTitle, bool showFoot, bool showLegend, bool showScaleButtons,
                    bool showToolsButton, bool enableLeftLog, bool enableBottomLog);
    void ApplyColorScheme(int scheme);
    // Tiled behind the whole chart; a null pixmap removes it.
    void SetBackgroundImage(const QPixmap& image);

    // Axes. Ranges on a logarithmic axis go out to whole decades; the Restore and Frequency Range
    // paths set them exactly.
    void SetupLeftAxis(const QString& title, bool logarithmic, double min, double max, double minimumSpan);
    void SetupBottomAxis(const QString& title, bool logarithmic, double min, double max);
    // Charts stacked one above the other start their plots at the same x, so that their frequency
    // axes line up: each shown one is given the widest left margin any shown one needs, again at
    // every layout.
    static void AlignLeftAxes(const std::vector<TChartPanel*>& charts);
    // The left margin the chart's left axis needs at its size and range, whatever it is given.
    int NaturalLeftMargin();
    void SetupAxis(TChartAxis axis, const QString& title, bool logarithmic, double min, double max);
    void SetAxisRange(TChartAxis axis, double min, double max);
    void SetLeftAxisRange(double min, double max);
    // Also the full range that "Full Curve" offers.
    void SetBottomAxisRange(double min, double max);
    void SetAxisLogarithmic(TChartAxis axis, bool on);
    void SetLeftAxisLog(bool on);
    void SetBottomAxisLog(bool on);
    // A display's stored axes (the analysis document's), set exactly; the bottom axis also gets
    // the full range that "Full Curve" offers.
    void RestoreLeftAxis(const TChartPara& para);
    void RestoreBottomAxis(const TChartPara& para, double fullMin, double fullMax);
    void SetLeftAxisAutomatic(bool on);
    void AutoScaleLeftAxis();
    void SetAxisTitle(TChartAxis axis, const QString& text);
    void SetLeftAxisTitle(const QString& text);
    void SetBottomAxisTitle(const QString& text);
    void ShowRightAxis(bool on);
    void UseLeftAxis(int curve);
    void UseRightAxis(int curve);
    // Margins are percentages of the chart's height (top) and width (left, right).
    void SetTopMargin(int value);
    bool IsLeftAxisLog() const;
    bool IsBottomAxisLog() const;
    bool IsLeftAxisAutomatic() const { return leftAutomatic_; }
    double GetLeftAxisMin() const;
    double GetLeftAxisMax() const;
    double GetBottomAxisMin() const;
    double GetBottomAxisMax() const;
    double GetRightAxisMin() const;
    double GetRightAxisMax() const;

    // direction +1 or -1: by 30 % of the span (of the decades on a logarithmic axis).
    void ShiftAxis(TChartAxis axis, int direction);
    void RaiseLeftAxisMax();
    void LowerLeftAxisMax();
    void RaiseLeftAxisMin();
    void LowerLeftAxisMin();

    // Zoom history: one entry per rectangle zoom since the last full view.
    const std::vector<TZoomValue>& ZoomHistory() const { return zoomHistory_; }
    void ZoomBack();
    // Back to the view before the first zoom step; forgets the history.
    void UndoZoom();

    // Curves 1..10; each pair operation acts on the curve and its companion.
    void SetAllSeriesVisible(bool on);
    void SetSeriesVisible(int curve, bool on);
    void SetCurveSeriesVisible(int curve, bool on);
    void SetCompanionSeriesVisible(int curve, bool on);
    bool IsSeriesVisible(int curve) const;
    int CountVisibleSeries() const;
    void ClearAllSeries();
    void ClearSeries(int curve);
    void ClearCurveSeries(int curve);
    void ClearCompanionSeries(int curve);
    void AddValue(int curve, double y);
    void AddPoint(int curve, double x, double y);
    void AddCompanionPoint(int curve, double x, double y);
    // The line has a gap at x.
    void AddGapPoint(int curve, double x, double y);
    // Over the points that are not gaps; 0 for a curve without such points.
    double GetSeriesMinY(int curve) const;
    double GetSeriesMaxY(int curve) const;
    bool IsSeriesOutOfView(int curve) const;
    void SetSeriesTitle(int curve, const QString& text);
    TColor GetSeriesColor(int curve) const;
    void SetSeriesColor(int curve, TColor colour);
    // Curves 1..k from k colours (at most ten are used).
    void SetSeriesColors(std::span<const TColor> colours);
    void ShowMarks(bool on);
    // 0 the y value, 8 the x value.
    void SetMarksStyle(int style);
    void CycleValueFormatDecimals(int curve);

    // Cursors 1 and 2.
    void PlaceCursor(int cursor, int curve);
    // direction 0 one point right, 1 one point left; never past either end.
    void StepCursor(int cursor, int direction);
    void ShowCursor(int cursor, bool on);
    void UpdateCursorImage(int cursor);
    // NaN while the cursor has no point.
    double GetCursorX(int cursor) const;
    double GetCursorY(int cursor) const;
    bool IsCursorOnLeftAxis(int cursor) const;

    void ShowTitle(bool on);
    void ShowFoot(bool on);
    void ShowLegend(bool on);
    void SetTitle(const QString& text);
    // Joins the items with " / " under the label, wrapping at the chart's width.
    void AddFootLines(const QString& label, const QStringList& items, bool clear);
    // lineIndex names the target's last line; the caller keeps it between calls (-1 when empty).
    void AppendWrappedLines(TChartText target, const QString& label, int& lineIndex,
                            const QStringList& items);
    QStringList TitleLines() const { return titleLines_; }
    QStringList FootLines() const { return footLines_; }
    // Pixels the shown title, legend and foot take from the chart's height at its present size.
    int TextRowsHeight();
    void ShowScaleButtons(bool on);
    void ShowToolsButton(bool on);
    void UpdateLeftMargin();
    void EnableLeftLog(bool on);
    void EnableBottomLog(bool on);
    void ShowMoveButtons(bool on);
    void SetShowDataGlyph(int index);
    void PlaceAxisClickAreas();
    // Replaces what a click under the bottom axis does (toggling its scale), for owners that keep
    // several charts' frequency axes alike; an empty handler brings the toggle back.
    void SetBottomAxisClickHandler(std::function<void()> handler);

    // Image files of the chart at its size; false with the reason on failure.
    bool SaveAsBitmap(const std::string& path, std::string& error);
    bool SaveAsGif(const std::string& path, std::string& error);
    bool SaveAsJpeg(const std::string& path, std::string& error);
    bool SaveAsMetafile(const std::string& path, std::string& error);
    // Page set-up, then one print job; false on Cancel (error empty) or failure.
    bool PrintImage(QPrinter& printer, std::string& error);
    // Draws the chart into any painter, filling the target; every output goes through it.
    TChartRenderer Renderer();

    // Only for tests that need pixel positions.
    QCustomPlot* plotForTests() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct TSeriesPoint {
        double X = 0.0;
        double Y = 0.0;
        bool Gap = false;
    };
    struct TSeries {
        QCPGraph* Graph = nullptr;
        std::vector<TSeriesPoint> Points;  // all of them, in ascending x
        bool Active = false;
        TColor Colour = 0;
        QString ValueFormat;
    };
    static constexpr int CurveCount = 10;

    // chartpanel.cpp
    void createChart();
    void Redraw();
    void replotNow();
    TSeries* curveSeries(int curve);
    const TSeries* curveSeries(int curve) const;
    TSeries* companionSeries(int curve);
    void setActive(TSeries& series, bool on);
    void appendPoint(TSeries& series, const TSeriesPoint& point);
    static bool graphPoint(const TSeries& series, const TSeriesPoint& point, double& key, double& value);
    void feedGraph(TSeries& series);
    void feedAllGraphs();
    void rebuildLegend();
    void drawLegendDividers(QCPPainter& painter);
    void rebuildLayout();
    void updateLegendColumns();
    void applySeriesPen(TSeries& series);
    void ChartAfterDraw();

    // chartpanel_axes.cpp
    QCPAxis* axisOf(TChartAxis axis) const;
    void setRange(QCPAxis* axis, double min, double max);
    void setScaleKind(QCPAxis* axis, bool logarithmic);
    void applyAutomaticRange();
    void widenLeftRange();
    TZoomValue currentView() const;
    void applyView(const TZoomValue& view);
    void ChartZoom(const QRect& rect, QMouseEvent* event);
    void ChartUndoZoom();
    void setZoomedState(bool zoomed);
    void applyMargins();

    // chartpanel_marks.cpp
    void drawValueMarks(QCPPainter& painter);
    void ChartClickSeries(QCPGraph* graph);
    void ChartClickLegend(const QPoint& position);
    void ChartMousePress(QMouseEvent* event);
    void ChartMouseRelease(QMouseEvent* event);
    void ChartDblClick();

    // chartpanel_cursors.cpp
    bool cursorPoint(int cursor, TSeriesPoint& point, const TSeries*& series) const;

    // chartpanel_output.cpp
    QSize chartImageSize();
    void RenderChart(QPainter& painter, const QRect& target);
    void ChartMouseUp();
    void sbtnSaveImageClick();
    void sbtnPrintImageClick();

    // chartpanel_text.cpp
    QStringList& linesOf(TChartText target);
    QCPTextElement* elementOf(TChartText target) const;
    bool lineFits(TChartText target, const QString& line) const;
    // Cuts a line that does not fit after the longest head that does (at a blank where there is
    // one after the first `keep` characters) and returns the rest without its leading blanks.
    QString breakLine(TChartText target, QString& line, qsizetype keep) const;
    void showLines(TChartText target);

    // chartpanel_tools.cpp
    void createButtons();
    QToolButton* makeToolButton(const char* name, int column, int row);
    void applyButtonGlyphs();
    void placeMoveButtons();
    void placeLeftImages();
    void ImgToolsClick();
    void sbtnLeftLogClick();
    void sbtnBttmLogClick();
    void sbtnFreRangeClick();
    void sbtnShowDataClick();
    void sbtnShowFreqClick();

    TChartPlot* Chart = nullptr;
    // The charts whose left axes line up with this one's (this one among them); empty when none.
    std::vector<QPointer<TChartPanel>> alignedCharts_;
    void alignLeftAxes();
    QCPTextElement* titleElement_ = nullptr;
    QCPTextElement* footElement_ = nullptr;
    QCPLayoutGrid* legendRow_ = nullptr;
    std::array<TSeries, 2 * CurveCount> series_;  // curves, then companions

    std::vector<TZoomValue> zoomHistory_;
    TZoomValue fullView_;
    bool fullViewAutomatic_ = false;

    bool ScaleButtonsShown = false;
    bool toolsButtonShown_ = false;
    double FullBottomMin = 0.0, FullBottomMax = 0.0;
    double LeftMinSpan = 0.0;
    int FootLineIndex = -1;
    std::array<int, 2> CursorCurve{1, 1};
    std::array<int, 2> CursorPoint{-1, -1};
    bool ColorClickEnabled = false;

    int scheme_ = 0;
    bool leftAutomatic_ = false;
    // A redraw put off by a hold, or by its end while the chart was hidden.
    bool redrawPending_ = false;
    static int redrawHolds_;
    static std::vector<QPointer<TChartPanel>> heldRedraws_;
    bool marksVisible_ = false;
    int marksStyle_ = 0;
    bool titleShown_ = false, footShown_ = false, legendShown_ = true;
    QStringList titleLines_, footLines_;
    int leftMarginPercent_ = 4, rightMarginPercent_ = 4, topMarginPercent_ = 4;
    QPixmap backgroundImage_;
    QPoint pressPos_;
    bool ignoreNextRelease_ = false;

    std::array<QToolButton*, 8> moveButtons_{};  // L, R, U, D, LU, RU, LD, RD
    QToolButton *ImgScHH = nullptr, *ImgScHL = nullptr, *ImgScLH = nullptr, *ImgScLL = nullptr;
    QToolButton* ImgTools = nullptr;
    QFrame* pnTools = nullptr;
    QToolButton *sbtnAutoScale = nullptr, *sbtnLeftLog = nullptr, *sbtnShowData = nullptr,
                *sbtnShowFreq = nullptr, *sbtnShowOff = nullptr, *sbtnSaveImage = nullptr;
    QToolButton *sbtnFreRange = nullptr, *sbtnBttmLog = nullptr, *sbtnZoomBack = nullptr,
                *sbtnZoomOff = nullptr, *sbtnArrowOn = nullptr, *sbtnArrowOff = nullptr,
                *sbtnPrintImage = nullptr;
    std::array<QLabel*, 2> crosses_{};
    QWidget* imgDummyL = nullptr;
    QWidget* imgDummyB = nullptr;
    std::function<void()> bottomAxisClick_;
};
