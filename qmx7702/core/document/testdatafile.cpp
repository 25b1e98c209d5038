// The measurement file (".qvm"): three header lines, then the nameplate, sequence and
// measurement records.
#include "core/base/datafile.h"
#include "core/base/datestamps.h"
#include "core/base/datetimetext.h"
#include "core/base/filefault.h"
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

// Reads in the order SaveToFile writes: kind, version, creation date, nameplate, sequence,
// measurements. The version has to be known first, since it decides how the dates further on are
// read.
TFileFault readTestFile(TTestData& test) {
    switch (ReadKindAndVersion(IsMeasurementFileHeader, kFileVersion, MeasFileVersion)) {
        case THeaderCheck::Failed:
            return FailedReadFault();
        case THeaderCheck::OtherKind:
            return TFileFault::OtherKind;
        case THeaderCheck::NewerVersion:
            return TFileFault::NewerVersion;
        case THeaderCheck::Readable:
            break;
    }
    const std::string& version = MeasFileVersion;

    // A version that cannot be compared counts as later than 2.1, so its dates are read the
    // current way; 2.1 itself compares as 0 and still has text dates.
    const bool oldDates = CompareVersions(version, kLastTextDateVersion).value_or(1) <= 0;
    TFormatSettings settings = FileFormatSettings();
    TDateTime created = 0;
    if (!ReadHeaderCreationDate(oldDates, settings, created))
        return FailedReadFault();
    // Set only after the date was read, so a fault in the header leaves the document's own
    // creation date.
    test.CreationDate = created;
    // The first part that fails ends the chain; the parts read before it stay in the document.
    const bool read = test.DUTInfo.ReadFromFile() && test.Sequence.ReadFromFile() &&
                      test.Measurements.ReadFromFile(false, oldDates, settings);
    return read ? TFileFault::None : FailedReadFault();
}

}  // namespace

bool TTestData::SaveToFile(const std::string& path) const {
    bool saved = false;
    DataFile.Assign(path);
    try {
        // Commit stands last in the chain, so it is reached only when all the writes before it
        // succeeded.
        saved = DataFile.Rewrite() && WriteAnsiLine(kFileKind) && WriteAnsiLine(kFileVersion) &&
                WriteAnsiLine(DateTimeToFileText(CreationDate)) && DUTInfo.WriteToFile() &&
                Sequence.WriteToFile() && Measurements.WriteToFile() && DataFile.Commit();
    } catch (...) {
        saved = false;
    }
    // Reached after success, failure and exception alike, because the handler above swallows what
    // was thrown.
    DataFile.Close();
    return saved;
}

bool TTestData::LoadFromFile(const std::string& path, TFileFault* fault) {
    // Set before the file is opened, so the document carries the new path after a failed load too.
    FileName = path;
    TFileFault found = OpenDataFileForReading(path);
    if (found == TFileFault::None) {
        try {
            found = readTestFile(*this);
        } catch (...) {
            // An exception while reading ends as a fault value, like a failed read, so the Close
            // below still runs.
            found = FailedReadFault();
        }
    }
    // Closed before the caller shows anything: the file is shared by every document.
    DataFile.Close();
    // Filled on success too, then with None.
    if (fault)
        *fault = found;
    return found == TFileFault::None;
}

bool TTestData::LoadFromFileOrTell(const std::string& path) {
    TFileFault fault = TFileFault::None;
    if (LoadFromFile(path, &fault))
        return true;
    Dialogs().ShowMessage(TMessageKind::Error, FileFaultMessage(path, fault, StrNotValidMeasFile));
    return false;
}
