/*
 * Checks how the line editor turns its memo text back into a list of strings: OK replaces the
 * caller's lines, Cancel leaves them as they were.
 */
#include "ui/dialogs/stringlisteditorwin.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "ui/dialogs/bitbtn.h"
#include "ui/tests/support/auto_responder.h"

namespace {

TEST(StringListEditorWin, OkReplacesTheLinesAndCancelKeepsThem) {
    struct Case {
        const char* typed;
        bool ok;
        std::vector<std::string> lines;
    };
    // A final line break adds no further line: "one\n" gives one line, and "\n" gives one empty
    // line. Only an empty text gives no lines at all.
    const Case cases[] = {
        {"one\ntwo", true, {"one", "two"}},    {"one\n", true, {"one"}}, {"\n", true, {""}}, {"", true, {}},
        {"other", false, {"first", "second"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"first", "second"};
        TStringListEditorWin window;
        AutoResponder responder;
        responder.Answer("StringListEditorWin", [&c](QWidget& dialog) {
            auto& w = static_cast<TStringListEditorWin&>(dialog);
            EXPECT_EQ(w.windowTitle(), "Notes of row 2");
            EXPECT_EQ(w.Memo->toPlainText(), "first\nsecond");
            EXPECT_EQ(w.focusWidget(), w.Memo);
            EXPECT_GE(w.minimumWidth(), 360);
            w.Memo->setPlainText(c.typed);
            (c.ok ? w.btnOK : w.btnCancel)->click();
        });
        EXPECT_EQ(window.Execute("Notes of row 2", lines), c.ok);
        EXPECT_EQ(lines, c.lines) << c.typed;
    }
}

}  // namespace
