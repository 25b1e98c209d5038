/*
 * Hands the measurement page's set-up from one run of the program to the next through a small ini
 * file, and marks the command line so that the new run knows to look for it. KeepSetupForRestart
 * starts from an empty file and saves it only if all values were accepted. TakeSetupKeptForRestart
 * deletes the file as it takes the values, so that a set-up is used once. The two must agree on
 * sections, keys and the meaning of a missing value.
 */
#include "core/program/restartsetup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/log.h"
#include "core/document/measconfig.h"
#include "core/document/measinfo.h"

namespace {

// Not a switch of the program: ParseCommandLine passes it over.
const std::string kRestartMark = "/restarted";
// The section names are shared by the writing and the reading side, but the keys are spelled out
// on both; a key changed on one side only would read back as its default without an error.
const std::string kConnection = "Connection";
const std::string kConditions = "Conditions";

// A value not given stays out of the file and reads back as not given.
bool writeGiven(TIniFile& ini, const std::string& key, double value) {
    // NaN and infinity count as not given. Skipping one returns true, so the chain of writes goes
    // on.
    return !std::isfinite(value) || ini.WriteFloat(kConditions, key, value);
}

bool writeNotes(TIniFile& ini, const std::vector<std::string>& notes) {
    bool written = ini.WriteInteger(kConnection, "NoteCount", static_cast<std::int32_t>(notes.size()));
    // Keys count from 1: two notes give NoteCount 2, Note1 and Note2. After a refused write the
    // remaining notes are skipped.
    for (std::size_t i = 0; i < notes.size(); ++i)
        written = written && ini.WriteString(kConnection, "Note" + std::to_string(i + 1), notes[i]);
    return written;
}

std::vector<std::string> readNotes(const TIniFile& ini) {
    std::vector<std::string> notes;
    const std::int32_t count = ini.ReadInteger(kConnection, "NoteCount", 0);
    // Stops at the count or at the first gap, whichever comes first: NoteCount 3 with only Note1
    // and Note3 present gives one note.
    for (std::int32_t i = 1; i <= count && ini.ValueExists(kConnection, "Note" + std::to_string(i)); ++i)
        notes.push_back(ini.ReadString(kConnection, "Note" + std::to_string(i), ""));
    return notes;
}

}  // namespace

std::string RestartSetupFileName() {
    // The name is appended without a separator, so the folder has to end in one.
    return GetConfigFolder() + "RestartSetup.ini";
}

std::vector<std::string> WithRestartMark(const std::vector<std::string>& parameters) {
    std::vector<std::string> marked;
    // An old mark is dropped before the new one is added, so repeated restarts do not pile marks
    // up: "/restarted /sim" becomes "/sim /restarted". The comparison is exact, unlike that of the
    // switches.
    for (const std::string& parameter : parameters)
        if (parameter != kRestartMark)
            marked.push_back(parameter);
    marked.push_back(kRestartMark);
    return marked;
}

bool StartedByRestart(const std::vector<std::string>& parameters) {
    return std::find(parameters.begin(), parameters.end(), kRestartMark) != parameters.end();
}

void DiscardSetupKeptForRestart() {
    const std::string path = RestartSetupFileName();
    std::error_code error;
    // remove returns false without an error when there was no file, which is the usual start and
    // logs nothing.
    if (std::filesystem::remove(path, error))
        LogInfo("A set-up kept for a restart that did not start was removed: \"" + path + "\"");
    else if (error)
        LogError("The set-up kept for a restart stays in \"" + path + "\": " + error.message());
}

bool KeepSetupForRestart(const TMeasInfo& info, const TMeasConfig& config) {
    std::error_code ignored;
    // Values that are not given are not written, so a temperature from an older file could
    // otherwise pass for one of this set-up.
    std::filesystem::remove(RestartSetupFileName(), ignored);  // nothing of an older set-up stays
    TIniFile ini(RestartSetupFileName());
    const bool written =
        config.SaveSweep(ini) && ini.WriteBool(kConnection, "ZeroCalibration", config.ZeroCalibration != 0) &&
        ini.WriteString(kConnection, "Source", config.SourceConnected) &&
        ini.WriteString(kConnection, "Receiver", config.ReceiverConnected) &&
        ini.WriteString(kConnection, "Grounded", config.Grounded) &&
        ini.WriteString(kConnection, "ShortCircuited", config.ShortCircuited) &&
        ini.WriteString(kConnection, "TapPosition", config.TapPosition) && writeNotes(ini, config.Notes) &&
        ini.WriteString(kConditions, "Operator", info.Operator) &&
        ini.WriteString(kConditions, "Supervisor", info.Supervisor) &&
        ini.WriteString(kConditions, "JobNumber", info.JobNumber) &&
        ini.WriteString(kConditions, "TemperatureUnit", info.TemperatureUnit) &&
        writeGiven(ini, "OilTemperature", info.OilTemperature) &&
        writeGiven(ini, "AmbientTemperature", info.AmbientTemperature) &&
        writeGiven(ini, "AmbientHumidity", info.AmbientHumidity);
    // This text stands for a refused write, in which case UpdateFile is not called and cannot
    // supply a reason of its own.
    std::string reason = "a value was refused";
    if (written && ini.UpdateFile(&reason))
        return true;
    LogError("The measurement page's set-up could not be kept for the restart: " + reason);
    return false;
}

bool TakeSetupKeptForRestart(TMeasInfo& info, TMeasConfig& config) {
    const std::string path = RestartSetupFileName();
    if (!std::filesystem::is_regular_file(path))
        return false;
    const TIniFile ini(path);
    std::error_code error;
    // The values are read from ini after the file is gone, so this order relies on the object
    // holding the content once it is constructed. If the removal fails, that is logged and the
    // set-up is taken all the same.
    if (!std::filesystem::remove(path, error))
        LogError("The set-up kept for the restart stays in \"" + path + "\": " + error.message());
    config.LoadSweep(ini);
    // Kept as a yes or no: any value other than 0 comes back as 1.
    config.ZeroCalibration = ini.ReadBool(kConnection, "ZeroCalibration", false) ? 1 : 0;
    config.SourceConnected = ini.ReadString(kConnection, "Source", "");
    config.ReceiverConnected = ini.ReadString(kConnection, "Receiver", "");
    config.Grounded = ini.ReadString(kConnection, "Grounded", "");
    config.ShortCircuited = ini.ReadString(kConnection, "ShortCircuited", "");
    config.TapPosition = ini.ReadString(kConnection, "TapPosition", "");
    config.Notes = readNotes(ini);
    // A fresh object supplies the fallbacks, so a temperature that writeGiven left out comes back
    // as the structure's own default.
    const TMeasInfo defaults;
    info.Operator = ini.ReadString(kConditions, "Operator", "");
    info.Supervisor = ini.ReadString(kConditions, "Supervisor", "");
    info.JobNumber = ini.ReadString(kConditions, "JobNumber", "");
    info.TemperatureUnit = ini.ReadString(kConditions, "TemperatureUnit", defaults.TemperatureUnit);
    info.OilTemperature = ini.ReadFloat(kConditions, "OilTemperature", defaults.OilTemperature);
    info.AmbientTemperature = ini.ReadFloat(kConditions, "AmbientTemperature", defaults.AmbientTemperature);
    info.AmbientHumidity = ini.ReadFloat(kConditions, "AmbientHumidity", defaults.AmbientHumidity);
    return true;
}
