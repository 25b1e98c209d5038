/*
 * Turns each kind of file choice into one blocking call: a fresh TFileWin is built over the active
 * window, run in the wanted mode and dropped on return. The result is copied out of the dialog's
 * public fields before that, and an empty optional means the user did not confirm.
 */
#include "ui/dialogs/filewinrunner.h"

#include <QApplication>

#include "core/document/testdata.h"
#include "ui/dialogs/filewin.h"

std::optional<std::string> TFileWinRunner::Open(TDocumentKind kind, const std::string& startFolder,
                                                const std::string& extensions) {
    TFileWin dialog(QApplication::activeWindow());
    if (!dialog.ExecuteOpen(kind, startFolder, extensions))
        return std::nullopt;
    return dialog.FileName;
}

std::optional<std::string> TFileWinRunner::Save(TDocumentKind kind, const std::string& startFolder,
                                                TExistingFileQuestion question, const std::string& proposedName,
                                                const std::string& extensions) {
    TFileWin dialog(QApplication::activeWindow());
    if (!dialog.ExecuteSave(kind, startFolder, question, proposedName, extensions))
        return std::nullopt;
    return dialog.FileName;
}

std::optional<std::string> TFileWinRunner::SelectFolder(TDocumentKind kind, const std::string& startFolder) {
    TFileWin dialog(QApplication::activeWindow());
    if (!dialog.ExecuteSelectFolder(kind, startFolder))
        return std::nullopt;
    return dialog.Folder;
}

std::optional<TExportChoice> TFileWinRunner::Export(TDocumentKind kind, const std::string& startFolder,
                                                    TExportType type) {
    // The setting carries the type both ways, so it must be written before the dialog runs and
    // read after OK. Nothing here restores the earlier value on cancel.
    ExportType = type;
    TFileWin dialog(QApplication::activeWindow());
    if (!dialog.ExecuteExport(kind, startFolder))
        return std::nullopt;
    return TExportChoice{dialog.Folder, ExportType};
}

void InstallFileWin() {
    // Static, so that the address handed over stays valid after this function returns; a second
    // call passes the same object.
    static TFileWinRunner runner;
    InstallFileDialogRunner(&runner);
}
