#pragma once
// Everything the windows ask of the person and of the desktop: the core's message boxes,
// questions and document dialogs, and beyond them the colour dialog, the page set-up and the
// restart of the program. The program installs the Qt dialogs at start-up; tests install a
// scripted set. Used from the user-interface thread only.
#include <QColor>
#include <optional>

#include "core/base/userdialogs.h"

class QPrinter;

class WindowDialogs : public UserDialogs {
  public:
    // A modal box with OK and Cancel; true for OK.
    virtual bool AskOkCancel(TMessageKind kind, const std::string& text) = 0;
    // Preset with the given colour; nothing on Cancel.
    virtual std::optional<QColor> AskColor(const QColor& initial) = 0;
    // Edits the printer's page layout; true on OK, false (layout unchanged) on Cancel.
    virtual bool ExecutePageSetup(QPrinter& printer) = 0;
    // Asks the program to end so that it can start again (see QtWindowDialogs).
    virtual void RestartProgram() = 0;
    // The file dialog's folder mode: the chosen folder, ending with "/"; nothing on Cancel.
    virtual std::optional<std::string> ExecuteSelectFolder(TDocumentKind kind, const std::string& startFolder) = 0;
};

// The installed dialogs. Installing also installs them as the core's dialogs; nullptr uninstalls
// both. The caller keeps the object alive while it is installed.
void InstallWindowDialogs(WindowDialogs* dialogs);
// With nothing installed, the Qt dialogs.
WindowDialogs& UiDialogs();
