#pragma once
// The installation's terminal names: five windings with terminals A, B, C and N, edited in a grid
// or taken from a preset of "TerminalName.cfg"; OK stores them in the settings.
#include <QDialog>
#include <vector>

#include "core/document/terminalnames.h"

class QListWidget;
class TStringGrid;
class TTntBitBtn;

class TTerminalNameWin : public QDialog {
    Q_OBJECT
  public:
    explicit TTerminalNameWin(QWidget* parent = nullptr);

    // True on OK, once the names are stored in section "TerminalName" of the settings.
    bool Execute();
    // Fills the grid from the preset chosen in the list; nothing when its section is gone.
    void lbPresetClick();

    TStringGrid* sgName;
    QListWidget* lbPreset;
    TTntBitBtn* btnOK;
    TTntBitBtn* btnCancel;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showNames(const TTerminalNames& names);
    TTerminalNames gridNames() const;
    void storeAndClose();

    std::vector<TTerminalPreset> presets_;
};
