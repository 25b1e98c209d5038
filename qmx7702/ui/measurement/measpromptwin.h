#pragma once
// The modal prompt before each sweep: how to connect the probes for a factory calibration, a zero
// calibration or a measurement, with OK to start, Cancel, and for a zero calibration "Use Last"
// to keep the stored one. In measurement mode it may start the run by itself after a while.
#include <QDialog>
#include <cstdint>

#include "core/sweep/measurement.h"

class QLabel;
class QPlainTextEdit;
class QTimer;
class QWidget;
class TTntBitBtn;

class TMeasPromptWin final : public QDialog, public TMeasPrompt {
    Q_OBJECT
  public:
    explicit TMeasPromptWin(QWidget* parent = nullptr);

    // Mode 1 factory calibration, 2 zero calibration, 3 measurement. True for OK and "Use Last".
    bool Execute(std::uint8_t mode, bool adjustment) override;
    bool UseLast() const override { return useLast_; }
    // Lays the prompt out for the mode without showing it (Execute does this on show).
    void Prepare(std::uint8_t mode, bool adjustment);

    QWidget *pnFactCali, *pnZeroCali, *pnMeas;
    QLabel *Label2, *Label3, *Label4, *imgCali, *imgZeroCali;
    QLabel *lblST, *lblRT, *lblGT, *lblSCT, *lblTP;
    QPlainTextEdit* memNotes;
    TTntBitBtn *btnUseLast, *btnOK, *bbtnCancel;
    QTimer* Timer2;

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    QWidget* createFactCaliPanel();
    QWidget* createZeroCaliPanel();
    QWidget* createMeasPanel();
    void showConnection();

    std::uint8_t mode_ = 0;
    bool adjustment_ = false;
    bool useLast_ = false;
    // The translated captions with their alternatives.
    QString formCaptions_, okCaptions_;
};
