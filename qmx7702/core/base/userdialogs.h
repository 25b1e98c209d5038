#pragma once
// Everything the core asks of the person at the screen: message boxes, Yes/No questions, the
// program's file dialog and the report window. The user interface installs its implementation
// at start-up; tests install a scripted one. Used from the user-interface thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

enum class TMessageKind { Warning, Error, Information, Confirmation };

// What the file dialog lists and previews.
enum class TDocumentKind : std::uint8_t {
    Measurement = 0,
    Analysis = 1,
    IecXmlImport = 2,
    FraxImport = 3,
    SfraImport = 4,
    Image = 5,  // chart images
};

// The answer to a question with Yes, No and Cancel.
enum class TAnswer : std::uint8_t { Yes, No, Cancel };

// What the save dialog asks before it accepts an existing file.
enum class TExistingFileQuestion : std::uint8_t { Append = 0, Overwrite = 1 };

enum class TReportKind : std::uint8_t { Measurement = 0, Analysis = 1 };

// The export formats; the value is what the settings file keeps.
enum class TExportType : std::uint8_t { Csv = 0, IecXml = 1 };

struct TExportChoice {
    std::string folder;  // ends with "/"
    TExportType type;
};

class UserDialogs {
  public:
    virtual ~UserDialogs() = default;

    // A modal box with an OK button.
    virtual void ShowMessage(TMessageKind kind, const std::string& text) = 0;
    // A modal box with Yes and No; true for Yes.
    virtual bool AskYesNo(TMessageKind kind, const std::string& text) = 0;
    // A modal box with Yes, No and Cancel; closing it otherwise is Cancel.
    virtual TAnswer AskYesNoCancel(TMessageKind kind, const std::string& text) = 0;

    // The program's file dialog; nothing when the user cancels.
    // Open mode: the chosen file, which the dialog's preview has read successfully.
    virtual std::optional<std::string> ExecuteOpen(TDocumentKind kind, const std::string& startFolder,
                                                   const std::string& extensions) = 0;
    // Save mode: the chosen path with its extension; for an existing file the dialog has asked
    // the question and the user has answered Yes.
    virtual std::optional<std::string> ExecuteSave(TDocumentKind kind, const std::string& startFolder,
                                                   TExistingFileQuestion question,
                                                   const std::string& proposedName,
                                                   const std::string& extensions) = 0;

    // Export mode: a folder and an export type; the dialog starts with the given type. Analyses
    // are exported as CSV only.
    virtual std::optional<TExportChoice> ExecuteExport(TDocumentKind kind, const std::string& startFolder,
                                                       TExportType type) = 0;

    // Runs the report window for the open document; the produced report file, nothing when no
    // report was produced.
    virtual std::optional<std::string> ExecuteReport(TReportKind kind) = 0;
    // Opens a file with the desktop's default application; false when the desktop could not.
    virtual bool OpenWithShell(const std::string& path) = 0;
};

// Without a screen nobody can answer: messages go to the log as error lines, Yes/No questions are
// answered No, questions with Cancel and dialogs are cancelled, and nothing is opened. Command-line
// tools derive from it.
class HeadlessDialogs : public UserDialogs {
  public:
    void ShowMessage(TMessageKind kind, const std::string& text) override;
    bool AskYesNo(TMessageKind kind, const std::string& text) override;
    TAnswer AskYesNoCancel(TMessageKind kind, const std::string& text) override;
    std::optional<std::string> ExecuteOpen(TDocumentKind kind, const std::string& startFolder,
                                           const std::string& extensions) override;
    std::optional<std::string> ExecuteSave(TDocumentKind kind, const std::string& startFolder,
                                           TExistingFileQuestion question, const std::string& proposedName,
                                           const std::string& extensions) override;
    std::optional<TExportChoice> ExecuteExport(TDocumentKind kind, const std::string& startFolder,
                                               TExportType type) override;
    std::optional<std::string> ExecuteReport(TReportKind kind) override;
    bool OpenWithShell(const std::string& path) override;
};

// Opens the file with the desktop; when the desktop cannot, a message names the file and its
// folder, so that the user still finds it. notOpened holds two "%s": the file's name, its folder.
void OpenOrTellWhere(const std::string& path, const std::string& notOpened);
// A report the report window made.
void OpenReport(const std::string& path);

// The installed dialogs; the headless ones until something is installed.
UserDialogs& Dialogs();
// nullptr goes back to the one without a screen. The caller keeps the object alive while it is
// installed.
void InstallUserDialogs(UserDialogs* dialogs);

// The main window's status line, which tells what a command did (the file it saved). The main
// window installs it while it exists; without one the text goes nowhere. An empty function
// uninstalls it.
void InstallStatusLine(std::function<void(const std::string& text)> show);
void ShowStatus(const std::string& text);
