// The measurement file (".qvm"): three header lines, then the nameplate, sequence and
// measurement records.
#include "core/base/datafile.h"
#include "core/base/datestamps.h"
#include "core/base/datetimetext.h"
#include "core/base/fileattributes.h"
#include "core/base/fileheaders.h"
#include "core/base/messages.h"
#include "core/document/testdata.h"
#include "core/base/texthelpers.h"
#include "core/base/userdialogs.h"

namespace {

constexpr const char* kFileKind = "QMX7702 Measurement Data";
constexpr const char* kFileVersion = "2.2";
// Files up to this version carry their dates as text in the saving computer's formats.
constexpr const char* kLastTextDateVersion = "2.1";

enum class TLoadResult { Loaded, Failed, NotMeasurementFile, NewerVersion };

TLoadResult readTestFile(TTestData& test) {
    switch (ReadKindAndVersion(IsMeasurementFileHeader, kFileVersion, MeasFileVersion)) {
        case THeaderCheck::Failed:
            return TLoadResult::Failed;
        case THeaderCheck::OtherKind:
            return TLoadResult::NotMeasurementFile;
        case THeaderCheck::NewerVersion:
            return TLoadResult::NewerVersion;
        case THeaderCheck::Readable:
            break;
    }
    const std::string& version = MeasFileVersion;

    const bool oldDates = CompareVersions(version, kLastTextDateVersion).value_or(1) <= 0;
    TFormatSettings settings = FileFormatSettings();
    TDateTime created = 0;
    if (!ReadHeaderCreationDate(oldDates, settings, created))
        return TLoadResult::Failed;
    test.CreationDate = created;
    const bool read = test.DUTInfo.ReadFromFile() && test.Sequence.ReadFromFile() &&
                      test.Measurements.ReadFromFile(false, oldDates, settings);
    return read ? TLoadResult::Loaded : TLoadResult::Failed;
}

}  // namespace

bool TTestData::SaveToFile(const std::string& path) const {
    bool saved = false;
    DataFile.Assign(path);
    try {
        saved = DataFile.Rewrite() && WriteAnsiLine(kFileKind) && WriteAnsiLine(kFileVersion) &&
                WriteAnsiLine(DateTimeToFileText(CreationDate)) && DUTInfo.WriteToFile() &&
                Sequence.WriteToFile() && Measurements.WriteToFile() && DataFile.Commit();
    } catch (...) {
        saved = false;
    }
    DataFile.Close();
    return saved;
}

bool TTestData::LoadFromFile(const std::string& path) {
    FileName = path;
    if (IsReadOnlyFile(path)) {
        Dialogs().ShowMessage(TMessageKind::Error, StrReadOnlyFile);
        return false;
    }
    TLoadResult result = TLoadResult::Failed;
    DataFile.Assign(path);
    try {
        if (DataFile.Reset())
            result = readTestFile(*this);
    } catch (...) {
        result = TLoadResult::Failed;
    }
    // Closed before any box is shown: the file is shared by every document.
    DataFile.Close();
    if (result == TLoadResult::NotMeasurementFile)
        Dialogs().ShowMessage(TMessageKind::Error, StrNotValidMeasFile);
    if (result == TLoadResult::NewerVersion)
        Dialogs().ShowMessage(TMessageKind::Error, StrNewVersionFile);
    return result == TLoadResult::Loaded;
}
