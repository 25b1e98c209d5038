#pragma once
// Topic numbers of the program's message bus. They keep the window-message numbers the
// program has always used, counted from WM_USER.
#include <cstdint>

constexpr uint32_t WM_USER = 1024;

constexpr uint32_t WM_SYSTEM_STATE = WM_USER + 100;
constexpr uint32_t WM_SWITCH_PAGE = WM_USER + 110;
constexpr uint32_t WM_PAGE_CHANGED = WM_USER + 115;
constexpr uint32_t WM_LIBRARY_ERROR = WM_USER + 120;
constexpr uint32_t WM_TEST_COMMAND = WM_USER + 130;
constexpr uint32_t WM_ANALYSIS_COMMAND = WM_USER + 140;
constexpr uint32_t WM_MEASURE_CONTROL = WM_USER + 150;
constexpr uint32_t WM_ANALYSIS_CONTROL = WM_USER + 160;
constexpr uint32_t WM_TEST_CHANGED = WM_USER + 170;
constexpr uint32_t WM_ANALYSIS_CHANGED = WM_USER + 180;
constexpr uint32_t WM_DEVICE_READY = WM_USER + 190;
constexpr uint32_t WM_THREAD_STATE = WM_USER + 200;
constexpr uint32_t WM_MEAS_TAB_CHANGED = WM_USER + 210;
constexpr uint32_t WM_ANA_TAB_CHANGED = WM_USER + 220;
constexpr uint32_t WM_ANALYSIS_TOOL = WM_USER + 230;
constexpr uint32_t WM_CHART_COLOR = WM_USER + 240;
constexpr uint32_t WM_THREAD_DATA = WM_USER + 250;
constexpr uint32_t WM_POINT_DATA = WM_USER + 260;
constexpr uint32_t WM_RUN_DONE = WM_USER + 270;
constexpr uint32_t WM_MEAS_RECORD = WM_USER + 280;

// Not a bus topic: the instrument library posts it to the main window alone.
constexpr uint32_t WM_DEVICE_REMOVED = 2364;

// Sub-commands (wparam) and arguments (lparam), grouped by the topic that carries them.

// WM_SYSTEM_STATE
inline constexpr std::uint32_t kSystemStarted = 1, kSystemUpdateCommands = 2, kSystemServiceMode = 3,
                               kSystemProbeAdjustment = 4;

// WM_SWITCH_PAGE: the page to show; WM_PAGE_CHANGED: the page now shown.
inline constexpr std::uint32_t kSwitchToAnalysis = 0, kSwitchToMeasurement = 1;
inline constexpr std::uint32_t kMeasurementPageShown = 0, kAnalysisPageShown = 1;

// WM_TEST_COMMAND and WM_ANALYSIS_COMMAND: the File command that succeeded.
inline constexpr std::uint32_t kCommandNew = 1, kCommandOpen = 2, kCommandSave = 3, kCommandReport = 4,
                               kCommandExport = 5;

// WM_MEASURE_CONTROL
inline constexpr std::uint32_t kMeasureStart = 1, kMeasurePause = 2, kMeasureStop = 3,
                               kMeasurePauseCaption = 4;
// WM_ANALYSIS_CONTROL, in the order of the analysis page's buttons.
inline constexpr std::uint32_t kAnalysisAddCurve = 1, kAnalysisRemoveCurve = 2, kAnalysisCursors = 3,
                               kAnalysisDifference = 4, kAnalysisCoherence = 5, kAnalysisProcessing = 6,
                               kAnalysisComparison = 7;
// lparam of both control topics (the caption's index aside).
inline constexpr std::uint32_t kControlDisable = 0, kControlEnable = 1, kControlFromPage = 2,
                               kControlFromMenu = 3;

// WM_TEST_CHANGED
inline constexpr std::uint32_t kTestReplaced = 1, kTestListChanged = 2;
// WM_ANALYSIS_CHANGED
inline constexpr std::uint32_t kAnalysisReplaced = 1, kCurveAdded = 2, kCurveRemoved = 3,
                               kAllCurvesRemoved = 4, kDifferenceAdded = 5, kCoherenceAdded = 6;

// WM_ANALYSIS_TOOL
inline constexpr std::uint32_t kCursor1Left = 1, kCursor1Right = 2, kCursor2Left = 3, kCursor2Right = 4,
                               kCursorWindowClosed = 5, kFilterChanged = 6, kSmoothingChanged = 7,
                               kProcessingClosed = 8;
// lparam: a cursor's step; what of the filter or the smoothing changed.
inline constexpr std::uint32_t kCursorStep = 1, kCursorFastStep = 10;
inline constexpr std::uint32_t kFilterSwitched = 1, kMagnitudeFactorChanged = 2, kPhaseFactorChanged = 3;
inline constexpr std::uint32_t kSmoothingSwitched = 1, kSmoothingWindowChanged = 2;

// WM_CHART_COLOR (lparam of 3, 6 and 7: the curve number from 1)
inline constexpr std::uint32_t kSchemeChanged = 1, kSchemeApplied = 2, kLegendClicked = 3,
                               kAskMeasurementColor = 4, kMeasurementColorChanged = 5, kAskAnalysisColor = 6,
                               kAnalysisColorChanged = 7, kAskDefaultAnalysisColors = 8,
                               kDefaultAnalysisColorsRestored = 9;

// WM_THREAD_DATA, and WM_POINT_DATA with the same number once the record is copied.
inline constexpr std::uint32_t kPresamplingRecord = 1, kRepetitionRecord = 2, kPointComplete = 3;
// WM_POINT_DATA (lparam of 6 to 8: the index of the stored point)
inline constexpr std::uint32_t kRepetitionDone = 4, kPointReady = 5, kFactoryPointStored = 6,
                               kZeroPointStored = 7, kMeasurementPointStored = 8;

// WM_RUN_DONE (lparam of 4 to 7: the run's result)
inline constexpr std::uint32_t kFactorySeriesDone = 1, kZeroSeriesDone = 2, kMeasurementSeriesDone = 3,
                               kFactoryRunEnded = 4, kSingleRunEnded = 5, kSequenceStepEnded = 6,
                               kSequenceEnded = 7;

// WM_MEAS_RECORD
inline constexpr std::uint32_t kRecordAppended = 1, kRecordsDropped = 2;
