#pragma once
// Chooses a test template: a template file of "Templates/", a template in it, the side the source
// is injected on; shows its connections with the installation's terminal names. The caller builds
// the test sequence from TemplateRows.
#include <QDialog>
#include <string>
#include <vector>

#include "core/document/terminalnames.h"
#include "core/document/testtemplate.h"

class QLineEdit;
class QListWidget;
class TRadioGroup;
class TStringGrid;
class TTntBitBtn;

class TTemplateSelectWin : public QDialog {
    Q_OBJECT
  public:
    explicit TTemplateSelectWin(QWidget* parent = nullptr);
    // Remembers the "Source on" choice.
    ~TTemplateSelectWin() override;

    // True on OK, which needs a template shown.
    bool Execute();
    // The template grid, title row first: number, source, receiver, grounded, shorted, tap.
    std::vector<std::vector<std::string>> TemplateRows() const;

    QListWidget* lbFile;
    QListWidget* lbClass;
    QLineEdit* edName;
    QLineEdit* edDesc;
    TStringGrid* sgTemp;
    TRadioGroup* rgSourceOn;
    TTntBitBtn* btnTerminalName;
    TTntBitBtn* btnOK;
    TTntBitBtn* btnCancel;

    void btnTerminalNameClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void loadFile(int index);
    void showTemplate(int index);
    void clearTemplate();
    void readTerminalNames();
    void acceptWithTemplate();

    TTestTemp testTemp_;
    TTerminalNames names_;
    int reverseInjection_ = 0;
};
