#pragma once
// The option window: language, chart background, CSV export detail and screenshot type. Created
// once by the main window and registered on the message bus, where it acts on no topic.
#include <QDialog>

#include "ui/common/languagelist.h"
#include "ui/dialogs/updatingflag.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class TBusReceiver;
class TTntBitBtn;

class TOptionWin : public QDialog {
    Q_OBJECT
  public:
    explicit TOptionWin(QWidget* parent = nullptr);

    // Modal. On OK the choices become the settings, and a changed background is broadcast as
    // WM_CHART_COLOR (1); true on OK. A language chosen meanwhile stays stored even on Cancel.
    bool Execute();
    void LoadControls();
    // Stores the chosen language at once and offers to restart the program with it.
    void cbLanguageChange();

    bool BeginUpdate() { return updating_.Begin(); }
    void EndUpdate(bool previous) { updating_.End(previous); }

    // The window's end of the message bus, for the main window to register.
    TBusReceiver* Receiver;

    QGroupBox* gbLanguage;
    QComboBox* cbLanguage;
    QGroupBox* gbBackground;
    QRadioButton* rbBGBlack;
    QRadioButton* rbBGWhite;
    QGroupBox* gbCsv;
    QCheckBox* cbCsvWithSettings;
    QGroupBox* gbScreenshot;
    QRadioButton* rbCbBitmap;
    QRadioButton* rbCbMetafile;
    TTntBitBtn* btnOK;
    TTntBitBtn* btnCancel;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void applyChoices();

    TUpdatingFlag updating_;
    TLanguageList languages_;
};
