// The File menu's commands on the test document.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/base/datestamps.h"
#include "core/base/filefault.h"
#include "core/base/folders.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/programswitches.h"
#include "core/base/texthelpers.h"
#include "core/base/topics.h"
#include "core/base/userdialogs.h"
#include "core/document/testdata.h"
#include "core/exchange/iecxml_export.h"
#include "core/exchange/measurement_csv.h"

namespace {

// Used by the open and save dialogs alike.
constexpr const char* kMeasurementFileExtension = ".qvm";

void broadcastTestChanged(std::uint32_t what) {
    BroadcastMessage(WM_TEST_CHANGED, what, 0);
}

// The texts come from language files: the count is put in by hand, never through printf.
std::string withCount(std::string text, std::int32_t count) {
    // Only the first placeholder is replaced; a text without one comes back unchanged, without the
    // count.
    const auto at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(count));
    return text;
}

// The folder is remembered only when a file was chosen, so a cancelled dialog leaves the next one
// starting where this one did.
std::optional<std::string> chooseFileToOpen() {
    EnsureMeasurementFolder();
    auto path =
        Dialogs().ExecuteOpen(TDocumentKind::Measurement, MeasurementFolder, kMeasurementFileExtension);
    if (path)
        MeasurementFolder = ExtractFolder(*path);
    return path;
}

}  // namespace

TExportType ExportType = TExportType::Csv;

// True means the caller may go on: nothing was new, the save succeeded, or the user declined and
// the new measurements were dropped. A failed or cancelled save gives false, which stops New and
// the opening commands before they replace anything.
bool TTestData::AskSaveNewMeasurements() {
    if (NewMeasurementCount <= 0)
        return true;
    const std::string question = NewMeasurementCount == 1
                                     ? StrLastMeasNotSaved
                                     : withCount(StrLastNrMeasNotSaved, NewMeasurementCount);
    if (Dialogs().AskYesNo(TMessageKind::Warning, question))
        return Save();
    // The new measurements are the last ones in the list, so they are taken off its end. The
    // second condition ends the loop on an empty list even if the count is still above zero.
    while (NewMeasurementCount > 0 && GetMeasurementCount() > 0)
        DeleteLastMeasurement();
    NewMeasurementCount = 0;
    broadcastTestChanged(kTestListChanged);
    return true;
}

// Save clears the flag itself when it succeeds; clearing it here as well means a failed save is
// not tried again by the next call.
void TTestData::AutoSave() {
    if (AutoSavePending != 0)
        Save();
    AutoSavePending = 0;
}

bool TTestData::New() {
    // The question comes before AutoSave because answering no removes the new measurements. In the
    // other order a pending save would write them to the file first.
    if (!AskSaveNewMeasurements())
        return false;
    AutoSave();
    Clear();
    broadcastTestChanged(kTestReplaced);
    return true;
}

bool TTestData::loadChosenFile(const std::string& path, TTestData& loaded) {
    return loaded.LoadFromFileOrTell(path);
}

// Loads into a separate document, so a cancelled dialog or a failed load does not replace the
// current one. Measurements the user chose to drop on the way are gone all the same.
bool TTestData::loadOtherDocument(TTestData& loaded) {
    if (!AskSaveNewMeasurements())
        return false;
    AutoSave();
    const auto path = chooseFileToOpen();
    return path && loadChosenFile(*path, loaded);
}

bool TTestData::NewFromFile() {
    TTestData loaded;
    if (!loadOtherDocument(loaded))
        return false;
    // Only the nameplate and the sequence are handed on; the measurements of the loaded file go
    // away with the local document.
    Reset(loaded.DUTInfo, loaded.Sequence);
    broadcastTestChanged(kTestReplaced);
    return true;
}

void TTestData::takeOpened(TTestData&& loaded) {
    // CurrentMeasurement points into the list that the move replaces, so it is released first. The
    // message goes out last, when the impedance has been calculated for the new content.
    releaseCurrentMeasurement();
    *this = std::move(loaded);
    CalcImpedance();
    broadcastTestChanged(kTestReplaced);
}

bool TTestData::Open() {
    TTestData loaded;
    if (!loadOtherDocument(loaded))
        return false;
    takeOpened(std::move(loaded));
    return true;
}

// Unlike Open, this neither asks about new measurements nor runs a pending save; a caller that
// wants either has to do it beforehand.
bool TTestData::OpenFile(const std::string& path) {
    TTestData loaded;
    if (!loadChosenFile(path, loaded))
        return false;
    takeOpened(std::move(loaded));
    return true;
}

bool TTestData::Save() {
    // SaveAs sets a name and then comes back to Save, which writes the file on that second pass.
    if (IsBlank(FileName))
        return SaveAs();
    EnsureMeasurementFolder();
    if (!SaveToFile(FileName)) {
        Dialogs().ShowMessage(TMessageKind::Error, StrErrSaveFile);
        return false;
    }
    // Both marks are cleared only after the file was written, so after a failure the measurements
    // still count as new.
    NewMeasurementCount = 0;
    AutoSavePending = 0;
    ShowStatus(FillFileAndFolder(StrMeasFileSaved, FileName));
    return true;
}

bool TTestData::SaveAs() {
    const bool neverSaved = IsBlank(FileName);
    if (neverSaved)
        EnsureMeasurementFolder();
    const auto path =
        Dialogs().ExecuteSave(TDocumentKind::Measurement, MeasurementFolder,
                              neverSaved ? TExistingFileQuestion::Append : TExistingFileQuestion::Overwrite,
                              FileName, kMeasurementFileExtension);
    if (!path)
        return false;
    MeasurementFolder = ExtractFolder(*path);
    std::error_code error;
    // Only a document that never had a file is appended to an existing one; one with a name
    // overwrites the chosen file. If the check itself fails, exists returns false and the document
    // is saved as a new file.
    if (neverSaved && std::filesystem::exists(*path, error))
        return appendNewMeasurementsToFile(*path);
    return saveAsNewFile(*path);
}

bool TTestData::saveAsNewFile(const std::string& path) {
    // The name has to be set before Save, which would otherwise open the dialog again.
    FileName = path;
    broadcastTestChanged(kTestReplaced);
    return Save();
}

bool TTestData::appendNewMeasurementsToFile(const std::string& path) {
    if (NewMeasurementCount <= 0) {
        Dialogs().ShowMessage(TMessageKind::Information, StrNoMeasAppend);
        return false;
    }
    TTestData merged;
    if (!loadChosenFile(path, merged))
        return false;
    // With 5 measurements of which 2 are new, firstNew is 3. If the file holds 4, the copies get
    // the indexes 4 and 5, and a current index of 4 becomes 4 + 4 - 3 = 5. The lower bound of 0
    // covers a count larger than the list.
    const std::int32_t firstNew = std::max(GetMeasurementCount() - NewMeasurementCount, 0);
    const std::int32_t firstAppended = merged.GetMeasurementCount();
    for (std::int32_t i = firstNew; i < GetMeasurementCount(); ++i)
        merged.AddMeasurementCopy(*GetMeasurement(i));
    merged.NewMeasurementCount = GetMeasurementCount() - firstNew;
    // The current record lives on as its copy; older ones are not in the merged test.
    const std::int32_t current = IndexOfMeasurement(CurrentMeasurement);
    // The index is taken before this step because the old list is gone after the move.
    releaseCurrentMeasurement();
    *this = std::move(merged);
    // An index below firstNew, which includes a negative one, selects nothing in the merged
    // document.
    if (current >= firstNew)
        CurrentMeasurement = GetMeasurement(firstAppended + current - firstNew);
    broadcastTestChanged(kTestReplaced);
    return Save();
}

bool TTestData::requireFileName() const {
    if (!IsBlank(FileName))
        return true;
    Dialogs().ShowMessage(TMessageKind::Information, StrSaveMeasFirst);
    return false;
}

bool TTestData::Report() {
    if (!requireFileName())
        return false;
    const auto report = Dialogs().ExecuteReport(TReportKind::Measurement);
    if (!report)
        return false;
    OpenReport(*report);
    return true;
}

bool TTestData::Export() {
    if (!requireFileName())
        return false;
    EnsureMeasurementFolder();
    const auto choice = Dialogs().ExecuteExport(TDocumentKind::Measurement, MeasurementFolder, ExportType);
    if (!choice)
        return false;
    ExportType = choice->type;
    // The folder is joined without a separator, so it has to end with one.
    const std::string base = choice->folder + ExtractBaseName(FileName) + "_" + DateTimeStampNow();
    ExportedFiles.clear();
    // A path enters ExportedFiles only once its file has been written.
    const auto writeCsv = [this](bool (*exporter)(const TTestData&, const std::string&),
                                 const std::string& path) {
        if (!exporter(*this, path))
            return false;
        ExportedFiles.push_back(path);
        return true;
    };
    bool exported = false;
    if (ExportType == TExportType::IecXml) {
        exported = ExportIecXml(*this, base + ".xml", &ExportedFiles);
    } else {
        // The voltage file is written only in service mode and only after the first CSV succeeded;
        // if either fails, the whole export counts as failed.
        exported = writeCsv(ExportCsv, base + ".csv") &&
                   (!ServiceMode || writeCsv(ExportVoltageCsv, base + "_Voltage.csv"));
    }
    if (!exported) {
        ExportedFiles.clear();
        Dialogs().ShowMessage(TMessageKind::Error, StrErrExportFile);
    }
    return exported;
}
