#include "ui/main/programmain.h"

#include <QApplication>
#include <QLockFile>
#include <chrono>
#include <memory>
#include <thread>

#include "core/base/folders.h"
#include "core/base/language.h"
#include "core/base/messages.h"
#include "core/document/measconfig.h"
#include "core/document/measinfo.h"
#include "core/document/stageeditor.h"
#include "core/program/commandline.h"
#include "core/program/restartsetup.h"
#include "ui/chart/chartglyphs.h"
#include "ui/common/qttranslation.h"
#include "ui/common/qtwindowdialogs.h"
#include "ui/common/screenfit.h"
#include "ui/dialogs/configsettingswin.h"
#include "ui/dialogs/filewinrunner.h"
#include "ui/dialogs/logopanel.h"
#include "ui/dialogs/splashwin.h"
#include "ui/main/mainwin.h"
#include "ui/main/restartingdialogs.h"
#include "ui/measurement/measurementpanel.h"
#include "ui/report/reportwin.h"

namespace {
// A copy started by a restart gives the one before it a moment to end.
constexpr std::chrono::milliseconds kStartDelay{200};

// What the page held before a restart comes back with it, in the copy the restart launched only.
void takeKeptSetup(TMeasurementPanel& page, const std::vector<std::string>& parameters) {
    if (!StartedByRestart(parameters)) {
        DiscardSetupKeptForRestart();
        return;
    }
    TMeasInfo info;
    TMeasConfig config;
    if (TakeSetupKeptForRestart(info, config))
        page.SetOwnSetup(info, config);
}

}  // namespace

std::string InstanceLockFileName() {
    return GetConfigFolder() + "QMX7702.lock";
}

int ProgramMain(const TProgramStart& start) {
    const auto delayEnd = std::chrono::steady_clock::now() + kStartDelay;
    // Pictures that need no file of the copy before this one are drawn while it ends.
    LogoPicture();
    DrawToolGlyphs();
    std::this_thread::sleep_until(delayEnd);
    InstallScreenFitter();
    QtWindowDialogs screen;
    QLockFile instanceLock(QString::fromStdString(InstanceLockFileName()));
    instanceLock.setStaleLockTime(0);  // only a lock whose process has gone is stale
    if (!instanceLock.tryLock(0)) {
        screen.ShowMessage(TMessageKind::Error, "QMX7702 is running,\r\n\r\nMultiple startup is not possible !");
        return 1;
    }

    TRestartingDialogs dialogs(screen);
    InstallWindowDialogs(&dialogs);
    InstallFileWin();
    InstallReportWin();
    TStageEditorDialog stageEditor;
    InstallStageEditor(&stageEditor);
    Lang = std::make_unique<TLanguage>();
    UseLanguageNumbers(Lang->HasLanguageFile() ? Lang->LanguageCode() : std::string());
    const std::unique_ptr<QTranslator> qtTexts =
        Lang->HasLanguageFile() ? InstallQtTranslation(Lang->LanguageCode()) : nullptr;
    int exitCode = 0;
    TDocumentFiles openDocuments;
    {
        auto splash = std::make_unique<TSplashWin>();
        splash->show();
        splash->repaint();
        QCoreApplication::setApplicationName("QMX7702");
        TMainWin mainWin(start.Parameters);
        // The language chosen stays stored: the restart not done is said, the change waits for the
        // next start.
        mainWin.OnCloseRefused = [&dialogs] {
            if (!dialogs.RestartWanted())
                return;
            dialogs.ForgetRestart();
            dialogs.ShowMessage(TMessageKind::Information, StrRestartNotDone);
        };
        takeKeptSetup(*mainWin.MeasurementPanel, start.Parameters);
        splash.reset();
        mainWin.show();
        exitCode = mainWin.TerminationRequested() ? 1 : QApplication::exec();
        // The close before the restart has asked to save what was new.
        if (dialogs.RestartWanted()) {
            openDocuments = mainWin.OpenDocumentFiles();
            KeepSetupForRestart(mainWin.MeasurementPanel->MeasInfo(), mainWin.MeasurementPanel->MeasConfig());
        }
    }
    InstallStageEditor(nullptr);
    InstallReportWindow({});
    InstallWindowDialogs(nullptr);
    instanceLock.unlock();
    // The new copy runs as this one did: "/sim" or service mode must not be lost by a restart; it
    // opens the saved documents that were open and, marked as the restart's copy, takes the page's
    // set-up kept for it.
    if (dialogs.RestartWanted()) {
        const std::vector<std::string> parameters =
            WithRestartMark(WithDocumentFiles(start.Parameters, openDocuments));
        if (start.Restart)
            start.Restart(parameters);
        else
            screen.StartRequestedRestart(parameters);
    }
    return exitCode;
}
