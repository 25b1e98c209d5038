// Screenshots of the measurement page ("page-*.png"): each tab on a test of three measurements and
// a sequence of three items, the Manual tab in single-stage and multi-stage mode, the top bar
// of a narrow page, whose buttons have turned into squares, and the Display tab fed a sweep point by
// point as the device thread feeds it; and the prompt before a sweep ("dialog-prompt-*.png").
#include <QApplication>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "core/base/messagebus.h"
#include "core/base/topics.h"
#include "core/calibration/zerocalibrationdata.h"
#include "core/document/measinfo.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/runmode.h"
#include "qmxchartshots_support.h"
#include "ui/measurement/measpromptwin.h"
#include "ui/measurement/measurementpanel.h"

namespace {

// Each item shows something different: the first carries a note, the second is disabled and the
// third has ZeroCalibration set. Enabled is therefore 1, 0, 1 and ZeroCalibration 0, 0, 1.
void fillSequence(TTestData& test) {
    const char* sources[] = {"1U", "1V", "1W"};
    for (int k = 0; k < 3; ++k) {
        TSequenceItem& item = test.Sequence.AddItem();
        item.Enabled = k == 1 ? 0 : 1;
        item.Config.Stages = {{20.0, 2e6, 1, 400}};
        item.Config.SourceConnected = sources[k];
        item.Config.ReceiverConnected = "1N";
        item.Config.TapPosition = "9";
        item.Config.ZeroCalibration = k == 2 ? 1 : 0;
        if (k == 0)
            item.Config.Notes = {"Open circuit"};
    }
}

// Handling one event may post another, so the queue is worked through several times before a
// picture is taken. It does not wait for timers.
void deliver() {
    for (int round = 0; round < 4; ++round)
        QApplication::processEvents();
}

// The device thread's messages of one sweep of CurrentMeasurement, up to point last.
void feedSweep(std::int32_t first, std::int32_t last) {
    // Both ends are included, and a first above last sends nothing. Events are delivered after
    // each message, so the page handles one point before the next is announced.
    for (std::int32_t i = first; i <= last; ++i) {
        BroadcastMessage(WM_POINT_DATA, kMeasurementPointStored, static_cast<std::uint32_t>(i));
        deliver();
    }
}

// Plays a whole run without a device: a new measurement is added to TestData, and the thread's
// messages are sent in the order of a run, preparing, measuring, points, finishing, done, standby.
// The page must already be registered on the bus.
bool liveRunShots(const QString& folder, TMeasurementPanel& page, const TMeasurementData& measured) {
    TestData->AddMeasurement(TMeasInfo{}, measured.Config);
    CurrentMeasurement = TestData->GetLastMeasurement();
    BroadcastMessage(WM_THREAD_STATE, kStatePreparing, kRunMeasurement);
    BroadcastMessage(WM_THREAD_STATE, kStateMeasuring, kRunMeasurement);
    deliver();
    const std::int32_t count = measured.GetPointCount();
    // The complete series is in place before the first point message, so each index announced
    // refers to a stored point.
    CurrentMeasurement->Series = measured.Series;
    // Integer arithmetic splits the sweep at two fifths. With 400 points the first part sends 0 to
    // 160 and the second 161 to 399, so no point is sent twice or skipped.
    feedSweep(0, count * 2 / 5);
    bool written = SaveShot(page, folder + QStringLiteral("/page-display-running.png"));
    feedSweep(count * 2 / 5 + 1, count - 1);
    BroadcastMessage(WM_THREAD_STATE, kStateFinishing, kRunMeasurement);
    BroadcastMessage(WM_RUN_DONE, kMeasurementSeriesDone, 0);
    BroadcastMessage(WM_THREAD_STATE, kStateStandby, kRunMeasurement);
    deliver();
    written = SaveShot(page, folder + QStringLiteral("/page-display-finished.png")) && written;
    // The pointer refers to a measurement held by TestData, so it is cleared before the caller
    // resets that.
    CurrentMeasurement = nullptr;
    return written;
}

// Needs TestData to exist, as it adds its own measurement there and makes it the current one.
bool promptShots(const QString& folder) {
    TMeasConfig config;
    config.Stages = {{20.0, 2e6, 1, 400}};
    config.SourceConnected = "1U";
    config.ReceiverConnected = "1N";
    config.Grounded = "Tank";
    config.ShortCircuited = "2U-2V-2W";
    config.TapPosition = "9b";
    config.Notes = {"Open circuit", "Oil filled"};
    TestData->AddMeasurement(TMeasInfo{}, config);
    CurrentMeasurement = TestData->GetLastMeasurement();
    ZeroCalibrationData = std::make_unique<TZeroCalibrationData>();
    // The calibration gets the same configuration as the measurement and is marked valid, so the
    // two agree when the prompt shows.
    ZeroCalibrationData->AssignConfig(config);
    ZeroCalibrationData->Valid = true;
    bool written = true;
    for (const auto& [mode, name] : {std::pair{1, "factory"}, std::pair{2, "zero"}, std::pair{3, "measurement"}}) {
        TMeasPromptWin prompt;
        written = ShootModal(prompt, folder + QStringLiteral("/dialog-prompt-%1.png").arg(name), {},
                             [&, mode = mode] { prompt.Execute(static_cast<std::uint8_t>(mode), false); }) &&
                  written;
    }
    // These globals were set up for the prompts alone and are cleared here, so later shots do not
    // find them.
    ZeroCalibrationData.reset();
    CurrentMeasurement = nullptr;
    return written;
}

}  // namespace

bool MeasurementPageShots(const QString& folder, const TTestData& test) {
    // The page keeps its settings in the configuration folder: one of its own here.
    const QTemporaryDir config;
    if (!UseOwnConfigFolder(config))
        return false;
    TestData = std::make_unique<TTestData>();
    TestData->FileName = "/data/Transformer T1.qvm";
    TestData->DUTInfo = test.DUTInfo;
    // Copies go into the global test, so the caller's test stays unchanged by the sequence and the
    // measurements added below.
    for (std::int32_t i = 0; i < test.GetMeasurementCount(); ++i)
        TestData->AddMeasurementCopy(*test.GetMeasurement(i));
    fillSequence(*TestData);

    bool written = true;
    {
        // The page lives in its own block so that it is gone before the prompts are shown and
        // TestData is reset.
        TMeasurementPanel page;
        page.resize(1100, 640);
        // Has to precede the broadcasts below, or the page would miss them. It is undone at the
        // end of the block while the page still exists.
        page.RegisterOnBus(true);
        BroadcastMessage(WM_SYSTEM_STATE, kSystemStarted, 0);
        // As after opening the test: the history shows its first measurement.
        BroadcastMessage(WM_TEST_CHANGED, kTestReplaced, 0);
        deliver();
        const char* names[] = {"setup", "manual-single", "sequence", "display", "history", "options"};
        // The tab index also picks the file name, so names must keep the order of the page's tabs.
        for (int tab = 0; tab < 6; ++tab) {
            page.pcMain->setCurrentIndex(tab);
            deliver();
            written = SaveShot(page, folder + QStringLiteral("/page-%1.png").arg(names[tab])) && written;
        }
        page.rbMultiStage->click();
        // The stages are written straight into the page's configuration; the broadcast that
        // follows makes the page take up the changed state before the picture.
        page.MeasConfig().Stages = {{10.0, 1e3, 1, 100}, {1e3, 1e5, 1, 200}, {1e5, 1e6, 0, 300}};
        page.pcMain->setCurrentIndex(TMeasurementPanel::ManualTab);
        BroadcastMessage(WM_TEST_CHANGED, kTestReplaced, 0);
        deliver();
        written = SaveShot(page, folder + QStringLiteral("/page-manual-multi.png")) && written;
        page.resize(640, 480);
        deliver();
        written = SaveShot(page, folder + QStringLiteral("/page-narrow.png")) && written;
        // Back to full width, so that the running and finished sweeps are not shot with the narrow
        // layout.
        page.resize(1100, 640);
        // Comes after the history and other tabs were shot, because it adds a further measurement
        // to TestData.
        written = liveRunShots(folder, page, *test.GetMeasurement(0)) && written;
        page.RegisterOnBus(false);
    }
    written = promptShots(folder) && written;
    TestData.reset();
    return written;
}
