#pragma once
// Picks one measurement for the analysis: from the program's test document ("Actual"), from a
// measurement file or from an imported file, stepped to in a read-only history frame.
#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "core/document/testdata.h"

class TBusReceiver;
class TImportMeasWin;
class TMeasHisPanel;
class TTntBitBtn;
struct TBusMessage;

class TMeasSelWin : public QDialog {
    Q_OBJECT
  public:
    // actualTest: the program's test document; without one the window uses TestData.
    explicit TMeasSelWin(TTestData* actualTest = nullptr, QWidget* parent = nullptr);
    ~TMeasSelWin() override;

    // True only on "Add"; the nameplate and the measurement stay owned by the shown test.
    bool Execute(std::string& fileName, const TDUTInfo*& nameplate, const TMeasurementData*& measurement,
                 std::int32_t& number);

    // The window, then its history frame: their places in the bus's order. A new window has
    // joined the bus already; an owner that keeps the order takes it off first.
    void RegisterOnBus(bool add);
    std::vector<TBusReceiver*> BusReceivers() const;

    void UseActualTest();
    void UpdateCaption();

    const TTestData& OwnTest() const { return own_; }
    const TTestData* ShownTest() const { return shown_; }

    TMeasHisPanel* MeasHis;
    TTntBitBtn* btnActual;
    TTntBitBtn* btnExternalFile;
    TTntBitBtn* btnImport;
    TTntBitBtn* btnAdd;
    TTntBitBtn* btnCancel;
    TImportMeasWin* ImportWin;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void externalFileClick();
    void importClick();
    // Reads into a scratch test and takes it over only when the reader succeeds, so that a
    // failed file leaves the shown test, the own test and the caption as they were. The reader
    // tells the user what failed.
    template <typename Reader>
    void readIntoOwnTest(const std::string& path, Reader read);
    void onBusMessage(const TBusMessage& message);
    TTestData* actualTest() const;

    TTestData* actual_;
    TTestData own_;
    TTestData* shown_ = nullptr;
    QString designCaption_;
    QTimer redraw_;
    TBusReceiver* receiver_;
};
