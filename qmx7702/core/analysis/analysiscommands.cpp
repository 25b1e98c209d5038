// The analysis File menu's commands.
#include "core/analysis/analysisdata.h"
#include "core/base/datestamps.h"
#include "core/base/folders.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/programswitches.h"
#include "core/base/texthelpers.h"
#include "core/base/topics.h"
#include "core/base/userdialogs.h"
#include "core/document/testdata.h"

namespace {

constexpr const char* kAnalysisFileExtension = ".qva";

}  // namespace

// A cancelled dialog returns false and leaves the document alone. The chosen folder is remembered
// before the file is loaded, so the next dialog starts there even when the load fails.
bool TAnalysisData::Open() {
    EnsureAnalysisFolder();
    const auto path = Dialogs().ExecuteOpen(TDocumentKind::Analysis, AnalysisFolder, kAnalysisFileExtension);
    if (!path)
        return false;
    AnalysisFolder = ExtractFolder(*path);
    return OpenFile(*path);
}

// The broadcast comes after the load because its receivers are told that the document was
// replaced; a failed load sends nothing.
bool TAnalysisData::OpenFile(const std::string& path) {
    if (!LoadFromFileOrTell(path))
        return false;
    BroadcastMessage(WM_ANALYSIS_CHANGED, kAnalysisReplaced, 0);
    return true;
}

bool TAnalysisData::requireUsedCurve(const std::string& message) const {
    if (Curves.GetUsedCount() > 0)
        return true;
    Dialogs().ShowMessage(TMessageKind::Information, message);
    return false;
}

bool TAnalysisData::requireFileName() const {
    if (!IsBlank(FileName))
        return true;
    Dialogs().ShowMessage(TMessageKind::Information, StrSaveAnaFirst);
    return false;
}

// The saved copy that IsChanged compares with is renewed only after a successful write. After a
// failed one the document still counts as changed, and AskSaveChanges will ask again.
bool TAnalysisData::saveUnder(const std::string& path) {
    if (SaveToFile(path)) {
        markSaved();
        return true;
    }
    Dialogs().ShowMessage(TMessageKind::Error, StrErrSaveFile);
    return false;
}

bool TAnalysisData::Save() {
    if (!requireUsedCurve(StrNoCurveToSave))
        return false;
    if (IsBlank(FileName))
        return SaveAs();
    EnsureAnalysisFolder();
    return saveUnder(FileName);
}

bool TAnalysisData::SaveAs() {
    if (!requireUsedCurve(StrNoCurveToSave))
        return false;
    EnsureAnalysisFolder();
    const auto path = Dialogs().ExecuteSave(TDocumentKind::Analysis, AnalysisFolder,
                                            TExistingFileQuestion::Overwrite, FileName, kAnalysisFileExtension);
    if (!path)
        return false;
    AnalysisFolder = ExtractFolder(*path);
    FileName = *path;
    return saveUnder(FileName);
}

// The checks run in this order and stop at the first that fails, so the user sees one message at a
// time: an empty analysis is told about its curves, not about its missing file name.
bool TAnalysisData::Report() {
    if (!requireUsedCurve(StrNoCurveToReport) || !requireFileName())
        return false;
    const auto report = Dialogs().ExecuteReport(TReportKind::Analysis);
    if (!report)
        return false;
    OpenReport(*report);
    return true;
}

bool TAnalysisData::Export() {
    if (!requireFileName())
        return false;
    EnsureAnalysisFolder();
    const auto choice = Dialogs().ExecuteExport(TDocumentKind::Analysis, AnalysisFolder, ExportType);
    if (!choice)
        return false;
    ExportType = choice->type;
    // The stamp is taken once, so the plain and the voltage file of one export share their base
    // name and differ only in the ending. The folder is joined without a separator and so has to
    // bring its own.
    const std::string base = choice->folder + ExtractBaseName(FileName) + "_" + DateTimeStampNow();
    // Cleared only after the dialog was confirmed: a cancelled export keeps the list of the
    // previous one.
    ExportedFiles.clear();
    const auto write = [this](bool (TAnalysisData::*exporter)(const std::string&) const,
                              const std::string& path) {
        // A path is listed only once its file was written.
        if (!(this->*exporter)(path))
            return false;
        ExportedFiles.push_back(path);
        return true;
    };
    // The dialog offers analyses only CSV; a voltage file that fails is reported as well.
    const bool exported = ExportType == TExportType::Csv && write(&TAnalysisData::ExportCsv, base + ".csv") &&
                          (!ServiceMode || write(&TAnalysisData::ExportVoltageCsv, base + "_Voltage.csv"));
    // The list ends up with all the files of the export or with none: when the voltage file fails,
    // the plain file's path is dropped too.
    if (!exported) {
        ExportedFiles.clear();
        Dialogs().ShowMessage(TMessageKind::Error, StrErrExportFile);
    }
    return exported;
}
