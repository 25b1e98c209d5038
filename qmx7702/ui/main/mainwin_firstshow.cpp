// The first show: the instrument library's version and the factory calibration are checked
// (not with "/sim"), then every view initialises itself and the documents the command line
// names are opened.
#include <QMetaObject>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/folders.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/programswitches.h"
#include "core/base/topics.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/document/samplingpara.h"
#include "core/document/systemdata.h"
#include "core/sweep/devicethread.h"
#include "ui/common/windowdialogs.h"
#include "ui/main/mainwin.h"
#include "ui/main/messagetext.h"

namespace {

// major.minor.release.build in 16 bits each, major highest.
constexpr std::uint64_t kOldestUsableLibrary = 0x0000000500060002;  // 0.5.6.2
constexpr std::uint64_t kCurrentLibrary = 0x0000000700020002;       // 0.7.2.2

bool fileExists(const std::string& path) {
    return std::filesystem::is_regular_file(path);
}

}  // namespace

void TMainWin::FormShow() {
    if (firstShowStarted_)
        return;
    firstShowStarted_ = true;
    if (!SimulationMode) {
        checkLibrary();
        if (!applyCalibrationRule()) {
            endApplication();
            firstShowDone_ = true;
            return;
        }
    }
    BroadcastMessage(WM_SYSTEM_STATE, kSystemStarted, 0);
    // Queued behind that broadcast: the pages set their charts up on it, and a document opened
    // before would lose the axes it brought to that set-up.
    QMetaObject::invokeMethod(
        this,
        [this] {
            openStartDocuments();
            firstShowDone_ = true;
        },
        Qt::QueuedConnection);
}

void TMainWin::checkLibrary() {
    const std::string path = GetLibraryFileName();
    if (!LibraryFileFound) {
        UiDialogs().ShowMessage(TMessageKind::Warning, FillMessage(StrDllFileMissing, {path}));
        return;
    }
    const std::uint64_t version = DevThread->GetLibraryVersion();
    if (version < kOldestUsableLibrary)
        UiDialogs().ShowMessage(TMessageKind::Warning, FillMessage(StrDllFileWrongVer, {path}));
    else if (version < kCurrentLibrary)
        UiDialogs().ShowMessage(TMessageKind::Warning, FillMessage(StrDllFileOutOfDate, {path}));
}

// False when the program must end.
bool TMainWin::applyCalibrationRule() {
    for (const bool defaultFile : {false, true}) {
        const std::string path = defaultFile ? GetDefaultCalibrationFileName() : GetCalibrationFileName();
        if (!fileExists(path))
            continue;
        FactCalibrationData->Valid = FactCalibrationData->LoadFromFile(path);
        if (!FactCalibrationData->Valid) {
            UiDialogs().ShowMessage(TMessageKind::Error, StrErrLoadCaliFile);
            return false;
        }
        FactCalibrationData->DefaultFile = defaultFile;
        return true;
    }
    if (!UiDialogs().AskYesNo(TMessageKind::Warning, StrCaliFileMissing))
        return false;
    // A calibration is made later from the service window.
    FactCalibrationData->Valid = false;
    return true;
}

void TMainWin::loadSamplingParameters() {
    TSamplingPara& parameters = SystemData->SamplingPara;
    if (ServiceMode) {
        parameters.LoadFromFile();
        return;
    }
    if (!LoadMeasParamSwitch)
        return;
    const std::string quoted = "\"" + TSamplingPara::GetFileName() + "\"";
    if (TSamplingPara::FileExists()) {
        parameters.LoadFromFile();
        UiDialogs().ShowMessage(TMessageKind::Information, "Measurement Parameter is loaded from file:\r\n\r\n" + quoted);
    } else {
        UiDialogs().ShowMessage(TMessageKind::Warning, "Measurement Parameter could not be loaded,\r\nbecause the file "
                                                       "is missing!\r\n\r\n" + quoted);
    }
}
