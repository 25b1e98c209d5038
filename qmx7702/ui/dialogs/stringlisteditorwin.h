#pragma once
// A small editor for a list of text lines (the notes of a sequence row). Not translated.
#include <QDialog>
#include <string>
#include <vector>

class QPlainTextEdit;
class TTntBitBtn;

class TStringListEditorWin : public QDialog {
    Q_OBJECT
  public:
    explicit TStringListEditorWin(QWidget* parent = nullptr);

    // On OK the lines are replaced by the edited ones and true is returned.
    bool Execute(const std::string& caption, std::vector<std::string>& lines);

    QPlainTextEdit* Memo;
    TTntBitBtn* btnOK;
    TTntBitBtn* btnCancel;

  protected:
    void showEvent(QShowEvent* event) override;
};
