// Saving a new factory calibration, and going back to the previous one when it is not saved.
#include <filesystem>
#include <string>
#include <system_error>

#include "core/calibration/factcalibrationdata.h"
#include "core/base/folders.h"
#include "core/base/log.h"
#include "core/base/messages.h"
#include "core/base/userdialogs.h"

namespace {

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool renameFile(const std::string& from, const std::string& to) {
    // The error_code overload reports a failed rename through error instead of throwing, so
    // callers can go on to their fallback; the failure is logged here.
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (error)
        LogError("Cannot rename \"" + from + "\" to \"" + to + "\": " + error.message());
    return !error;
}

}  // namespace

bool TFactCalibrationData::FinishCalibration(bool adjustment, std::int32_t runResult) {
    // A run that did not complete is never offered for saving. The previous data replaces its
    // partial points first.
    if (runResult != 1) {
        ReloadPrevious();
        return false;
    }
    if (!Dialogs().AskYesNo(TMessageKind::Confirmation, adjustment ? StrAdjustDoneSave : StrCaliDoneSave))
        return false;

    const std::string fileName = GetCalibrationFileName();
    const std::string backupName = GetCalibrationBackupFileName();
    const bool hadOldFile = fileExists(fileName);
    bool backedUp = false;
    if (hadOldFile) {
        std::error_code ignored;
        // An older backup makes way for the new one. The result is ignored because having no
        // backup yet is normal, and a real obstacle shows up in the rename that follows.
        std::filesystem::remove(backupName, ignored);
        backedUp = renameFile(fileName, backupName);
    }
    Valid = SaveToFile(fileName);
    if (Valid) {
        DefaultFile = false;
        return true;
    }

    Dialogs().ShowMessage(TMessageKind::Error, StrErrSaveCaliData);
    // The backup must get its regular name back before the reload, because ReloadCalibrationFile
    // reads only that name. With no earlier file, the default file is the fallback.
    if (backedUp) {
        if (renameFile(backupName, fileName))
            ReloadCalibrationFile();
    } else if (!hadOldFile) {
        ReloadDefaultFile();
    }
    return false;
}

void TFactCalibrationData::ReloadPrevious() {
    if (fileExists(GetCalibrationFileName()))
        ReloadCalibrationFile();
    else
        ReloadDefaultFile();
}

void TFactCalibrationData::ReloadCalibrationFile() {
    // A failed load leaves the data in memory unchanged, so clearing Valid is what marks it as not
    // to be applied.
    Valid = LoadFromFile(GetCalibrationFileName());
    if (Valid) {
        DefaultFile = false;
        Dialogs().ShowMessage(TMessageKind::Information, StrPrevCaliDataRestored);
    } else {
        Dialogs().ShowMessage(TMessageKind::Error, StrErrResPrevCaliData);
    }
}

void TFactCalibrationData::ReloadDefaultFile() {
    const std::string defaultName = GetDefaultCalibrationFileName();
    // Without a default file nothing is changed, Valid included, and no message appears.
    if (!fileExists(defaultName))
        return;
    Valid = LoadFromFile(defaultName);
    if (Valid)
        DefaultFile = true;
}
