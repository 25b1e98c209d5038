#pragma once
// Runs every file choice of the program's Qt dialogs through TFileWin.
#include "ui/common/qtwindowdialogs.h"

class TFileWinRunner final : public FileDialogRunner {
  public:
    std::optional<std::string> Open(TDocumentKind kind, const std::string& startFolder,
                                    const std::string& extensions) override;
    std::optional<std::string> Save(TDocumentKind kind, const std::string& startFolder,
                                    TExistingFileQuestion question, const std::string& proposedName,
                                    const std::string& extensions) override;
    std::optional<std::string> SelectFolder(TDocumentKind kind, const std::string& startFolder) override;
    // The dialog starts with the given type and leaves the chosen one in the setting ExportType.
    std::optional<TExportChoice> Export(TDocumentKind kind, const std::string& startFolder,
                                        TExportType type) override;
};

// Installs the program's one runner; the program calls it at start-up.
void InstallFileWin();
