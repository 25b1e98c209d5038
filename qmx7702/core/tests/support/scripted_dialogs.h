/*
 * Replaces the program's dialogs with queues of prepared answers. The constructor installs the
 * object; from then on each call first records its arguments, then takes the front entry of the
 * queue for its kind of dialog. An empty queue fails the test but still returns a cancel or No, so
 * the code under test carries on. The destructor uninstalls the object and fails the test for
 * entries left over, so a script has to match the dialogs exactly.
 */
#pragma once
// Plays the person at the screen: answers from a script, records what was shown and asked, and
// fails the test on any dialog the script did not expect. Installed for its lifetime.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/userdialogs.h"

struct ShownMessage {
    TMessageKind kind;
    std::string text;
    bool operator==(const ShownMessage&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison. The names
// are indexed by the enum's value, so they must stay in the order of TMessageKind and grow with
// it.
inline void PrintTo(const ShownMessage& message, std::ostream* os) {
    static const char* const kinds[] = {"warning", "error", "information", "confirmation"};
    *os << kinds[static_cast<int>(message.kind)] << " \"" << message.text << "\"";
}

struct ExportDialogCall {
    TDocumentKind kind;
    std::string startFolder;
    TExportType type;
};

struct SaveDialogCall {
    std::string startFolder;
    TExistingFileQuestion question;
    std::string proposedName;
};

class ScriptedDialogs : public UserDialogs {
  public:
    ScriptedDialogs() { InstallUserDialogs(this); }
    ~ScriptedDialogs() override {
        // Uninstalling comes first, so the installed pointer does not outlive the object. The
        // checks are EXPECTs, so one leftover queue does not hide the others.
        InstallUserDialogs(nullptr);
        EXPECT_TRUE(answers.empty()) << "unused Yes/No answers";
        EXPECT_TRUE(threeWayAnswers.empty()) << "unused Yes/No/Cancel answers";
        EXPECT_TRUE(openChoices.empty()) << "unused open-dialog choices";
        EXPECT_TRUE(saveChoices.empty()) << "unused save-dialog choices";
        EXPECT_TRUE(exportChoices.empty()) << "unused export-dialog choices";
    }
    // A copy's destructor would uninstall the dialogs while the original is still in use.
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // The script: each dialog takes the next entry; nullopt cancels a file dialog.
    std::deque<bool> answers;
    std::deque<TAnswer> threeWayAnswers;
    bool shellOpens = true;  // whether the desktop opens what it is given
    // An empty queue and an empty entry differ: with "a" and nullopt queued, the first dialog
    // returns "a", the second is cancelled and a third fails the test.
    std::deque<std::optional<std::string>> openChoices;
    std::deque<std::optional<std::string>> saveChoices;
    // A single value, not a queue: every report dialog returns it, nullopt unless set, and the
    // destructor does not check whether it was used.
    std::optional<std::string> reportFile;
    std::deque<std::optional<TExportChoice>> exportChoices;

    // What happened.
    std::vector<ShownMessage> messages;  // boxes with OK and questions alike, in order
    std::vector<std::string> openStartFolders;
    std::vector<SaveDialogCall> saveCalls;
    std::vector<std::string> shellOpened;
    std::vector<ExportDialogCall> exportCalls;
    int reportRuns = 0;

    void ShowMessage(TMessageKind kind, const std::string& text) override {
        messages.push_back({kind, text});
    }
    bool AskYesNo(TMessageKind kind, const std::string& text) override {
        // Recorded before the script is consulted, so an unexpected question shows up in the
        // messages too.
        messages.push_back({kind, text});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return false;
        }
        // The answer is copied out first, because pop_front destroys the front element.
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    TAnswer AskYesNoCancel(TMessageKind kind, const std::string& text) override {
        messages.push_back({kind, text});
        if (threeWayAnswers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            // Cancel is the fallback here, where the two-way question falls back to No.
            return TAnswer::Cancel;
        }
        const TAnswer answer = threeWayAnswers.front();
        threeWayAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> ExecuteOpen(TDocumentKind, const std::string& startFolder,
                                           const std::string&) override {
        openStartFolders.push_back(startFolder);
        return next(openChoices, "open");
    }
    std::optional<std::string> ExecuteSave(TDocumentKind, const std::string& startFolder,
                                           TExistingFileQuestion question, const std::string& proposedName,
                                           const std::string&) override {
        saveCalls.push_back({startFolder, question, proposedName});
        return next(saveChoices, "save");
    }
    std::optional<TExportChoice> ExecuteExport(TDocumentKind kind, const std::string& startFolder,
                                               TExportType type) override {
        exportCalls.push_back({kind, startFolder, type});
        return next(exportChoices, "export");
    }
    std::optional<std::string> ExecuteReport(TReportKind) override {
        // Report dialogs are only counted; the kind asked for is not kept.
        ++reportRuns;
        return reportFile;
    }
    bool OpenWithShell(const std::string& path) override {
        // The path is recorded even when shellOpens is false, so a test can check what a failed
        // opening was given.
        shellOpened.push_back(path);
        return shellOpens;
    }

  private:
    // T is deduced from the queue, so file names and export choices share one set of rules; what
    // only names the dialog in the failure text.
    template <typename T>
    static std::optional<T> next(std::deque<std::optional<T>>& choices, const char* what) {
        if (choices.empty()) {
            ADD_FAILURE() << "unexpected " << what << " dialog";
            return std::nullopt;
        }
        auto choice = choices.front();
        choices.pop_front();
        return choice;
    }
};
