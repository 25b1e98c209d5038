#pragma once
// What the screenshot tool's parts share.
#include <QString>
#include <functional>

class QDialog;
class QTemporaryDir;
class TCurveArray;
class TTestData;
class QWidget;

// A made-up winding response in dB: a falling line with a few resonances, moved by shift.
double ResponseMagnitude(double frequency, double shift);
// Points the program's configuration folder at folder, which the windows keep their settings in,
// and makes sure the language is there; false when folder is not usable.
bool UseOwnConfigFolder(const QTemporaryDir& folder);
// Shows the window and writes its picture; false (with a message) for a blank picture.
bool SaveShot(QWidget& window, const QString& path);
// Shoots a modal dialog from inside its own event loop, after prepare, and closes it.
bool ShootModal(QDialog& dialog, const QString& path, const std::function<void()>& prepare,
                const std::function<void()>& execute);
// The file dialog ("dialog-file-*.png") and the measurement history frame ("history-*.png").
bool DocumentShots(const QString& folder);
// The analysis page's measurement selection over test, the import popup and the slot popup
// ("dialog-measselect-*.png", "popup-import.png", "popup-slot-*.png").
bool AnalysisShots(const QString& folder, TTestData& test);
// The measurement page's tabs on test ("page-*.png").
bool MeasurementPageShots(const QString& folder, const TTestData& test);
// Slot 4 the difference of slots 1 and 2, marked beyond 4 dB; 5 the coherence of slots 1 to 3.
void AddComputedCurves(TCurveArray& curves);
// The analysis page's tabs with curves from test ("page-analysis-*.png").
bool AnalysisPageShots(const QString& folder, const TTestData& test);
// The analysis page's dialogs on curves from test: the pickers ("popup-analysis-*.png"), and the
// comparison, the processing settings, the cursor readout and the curve information
// ("dialog-analysis-*.png").
bool AnalysisDialogShots(const QString& folder, const TTestData& test);
// The service window's tabs and the sampling-parameter window's pages after a simulated factory
// calibration ("service-*.png", "sampara-*.png").
bool ServiceShots(const QString& folder);
// The report window's set-up and generating views ("dialog-report-*.png"), leaving a measurement
// report of test and an analysis report in the folder.
bool ReportShots(const QString& folder, TTestData& test);
