/*
 * Writes a factory calibration to its binary file and reads it back, field by field through the
 * shared DataFile, so the order of the reads must match the order of the writes. Loading checks
 * the kind line, then the version, which decides how the date is read, and fills a scratch object
 * that is copied over only after the last field succeeded. Both directions catch exceptions, close
 * DataFile on success and failure alike, and report the outcome as a bool.
 */
#include "core/calibration/factcalibrationdata.h"

#include <exception>
#include <optional>
#include <utility>

#include "core/base/datafile.h"
#include "core/base/datestamps.h"
#include "core/base/datetimetext.h"
#include "core/base/fileheaders.h"
#include "core/base/formatsettings.h"
#include "core/base/log.h"
#include "core/base/messages.h"
#include "core/base/texthelpers.h"
#include "core/base/userdialogs.h"

std::unique_ptr<TFactCalibrationData> FactCalibrationData;

namespace {

constexpr const char* kCalibrationFileKind = "QMX7702 Calibration Data";
// Files up to this version carry the saving computer's date formats after the serial number.
constexpr const char* kLastVersionWithDateFormats = "3.0";

void logLoadFailure(const std::string& path, const std::string& reason) {
    LogError("Calibration file \"" + path + "\": " + reason);
}

// Reads the open DataFile after its kind line into data; false at the first field that fails.
bool readCalibrationRecords(TFactCalibrationData& data, const std::string& path) {
    std::string version;
    if (!ReadAnsiLine(version))
        return false;
    // Set before the version is checked, so it also holds the text of a version that is then
    // refused.
    CaliFileVersion = version;
    const std::optional<int> againstCurrent = CompareVersions(version, kCalibrationFileVersion);
    const std::optional<int> againstOld = CompareVersions(version, kLastVersionWithDateFormats);
    // Text that is not a version, such as "3.x", compares to no value; both results are tested
    // before they are dereferenced below.
    if (!againstCurrent || !againstOld) {
        logLoadFailure(path, "version \"" + version + "\" is not a version");
        return false;
    }
    if (*againstCurrent > 0) {
        Dialogs().ShowMessage(TMessageKind::Error, StrNewVersionCaliFile);
        return false;
    }

    std::string dateText;
    if (!ReadAnsiLine(dateText) || !ReadWideLine(data.SerialNumber))
        return false;
    // The old date can be parsed only now, since its format lines follow the serial number. "3.0"
    // compares equal to the limit and takes this branch; "3.1" takes the other.
    if (*againstOld <= 0) {
        TFormatSettings saved;
        if (!ReadOldDate(dateText, saved, data.Date)) {
            logLoadFailure(path, "date \"" + dateText + "\" does not read");
            return false;
        }
    } else if (!FileTextToDateTime(dateText, data.Date)) {
        logLoadFailure(path, "date \"" + dateText + "\" does not read");
        return false;
    }
    // The && chain reads in file order and stops at the first field that fails.
    return ReadDouble(data.Start) && ReadDouble(data.Stop) && ReadByte(data.Logarithmic) &&
           ReadWord(data.Points) && ReadDouble(data.Amplitude) && data.Series.ReadFromFile();
}

}  // namespace

// Amplitude is a base class member that starts at 0.0, so it is set in the body.
TFactCalibrationData::TFactCalibrationData() : Date(Now()) {
    Amplitude = kDefaultAmplitude;
}

// Valid, DefaultFile and InputImpedance keep their values. The cursor goes back to 0 because it
// indexes the points just cleared.
void TFactCalibrationData::Reset() {
    Date = Now();
    SerialNumber.clear();
    Start = kDefaultStart;
    Stop = kDefaultStop;
    Logarithmic = kDefaultLogarithmic;
    Points = kDefaultPoints;
    Amplitude = kDefaultAmplitude;
    Series.Clear();
    ResetCursor();
}

bool TFactCalibrationData::SaveToFile(const std::string& path) const {
    bool saved = false;
    try {
        DataFile.Assign(path);
        // Commit comes last in the chain, so a write that fails earlier never reaches it and the
        // existing file stays.
        saved = DataFile.Rewrite() && WriteAnsiLine(kCalibrationFileKind) &&
                WriteAnsiLine(kCalibrationFileVersion) && WriteAnsiLine(DateTimeToFileText(Date)) &&
                WriteWideLine(SerialNumber) && WriteDouble(Start) && WriteDouble(Stop) &&
                WriteByte(Logarithmic) && WriteWord(Points) && WriteDouble(Amplitude) &&
                Series.WriteToFile() && DataFile.Commit();
    } catch (const std::exception& e) {
        LogError("Calibration file \"" + path + "\": " + e.what());
        saved = false;
    }
    DataFile.Close();
    if (!saved)
        LogError("Calibration file \"" + path + "\" was not saved");
    return saved;
}

bool TFactCalibrationData::LoadFromFile(const std::string& path) {
    // Read into a scratch object, so that a file that fails half-way leaves this one as it was.
    TFactCalibrationData read;
    bool loaded = false;
    try {
        DataFile.Assign(path);
        if (!DataFile.Reset()) {
            logLoadFailure(path, "cannot be opened");
        } else if (std::string kind; !ReadAnsiLine(kind) || !IsCalibrationFileHeader(kind)) {
            Dialogs().ShowMessage(TMessageKind::Error, StrNotValidCaliFile);
        } else {
            loaded = readCalibrationRecords(read, path);
        }
    } catch (const std::exception& e) {
        logLoadFailure(path, e.what());
        loaded = false;
    }
    DataFile.Close();
    if (!loaded) {
        logLoadFailure(path, "not loaded");
        return false;
    }

    // InputImpedance is not in the file and keeps its value, as do Valid and DefaultFile. The
    // cursor is reset because it belonged to the replaced series.
    Date = read.Date;
    SerialNumber = std::move(read.SerialNumber);
    Start = read.Start;
    Stop = read.Stop;
    Logarithmic = read.Logarithmic;
    Points = read.Points;
    Amplitude = read.Amplitude;
    Series = std::move(read.Series);
    ResetCursor();
    return true;
}
