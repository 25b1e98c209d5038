/*
 * Edits a list of strings as plain text, one line of text for each string. Execute joins the
 * strings, runs the dialog and splits the result again; the caller's list is touched only after
 * OK.
 */
#include "ui/dialogs/stringlisteditorwin.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/base/language.h"
#include "ui/common/formtranslation.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/formparts.h"

TStringListEditorWin::TStringListEditorWin(QWidget* parent) : QDialog(parent) {
    setObjectName("StringListEditorWin");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(360, 240);
    Memo = Named(new QPlainTextEdit(this), "Memo");
    // Without wrapping, one line on the screen is one entry of the list.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    btnOK = Named(new TTntBitBtn("OK", this), "btnOK");
    btnCancel = Named(new TTntBitBtn("Cancel", this), "btnCancel");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo);
    layout->addLayout(ButtonRow({btnOK, btnCancel}));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (Lang)
        TranslateForm(*Lang, *this);
}

bool TStringListEditorWin::Execute(const std::string& caption, std::vector<std::string>& lines) {
    setWindowTitle(QString::fromStdString(caption));
    QStringList text;
    for (const std::string& line : lines)
        text.append(QString::fromStdString(line));
    // An entry that itself contains a line break comes back from OK as several entries.
    Memo->setPlainText(text.join(QLatin1Char('\n')));
    if (exec() != QDialog::Accepted)
        return false;
    lines.clear();
    const QString edited = Memo->toPlainText();
    // Splitting an empty text would give one empty entry; returning here leaves the list empty.
    if (edited.isEmpty())
        return true;
    QStringList edits = edited.split(QLatin1Char('\n'));
    // A line break after the last line ends it; it opens no further line.
    if (edits.back().isEmpty())
        edits.removeLast();
    for (const QString& line : edits)
        lines.push_back(line.toStdString());
    return true;
}

void TStringListEditorWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Typing can start at once, without a click into the text.
    Memo->setFocus();
}
