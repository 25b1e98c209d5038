#pragma once
// The main window: it owns the measurement core's process-wide objects, the two application pages
// and the option window, reads the command line, checks the instrument library and the factory
// calibration when first shown, keeps the settings of section "Main", carries the main menu and
// handles the bus topics addressed to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/program/commandline.h"
#include "core/sweep/pointhandlers.h"
#include "ui/common/busreceiver.h"
#include "ui/main/mainwinform.h"

class TAnalysisPanel;
class TDeviceNotices;
class TKyroWin;
class TMeasurementPanel;
template <typename TPanel>
class TLatePanel;
class TOptionWin;

// The page shown: 0 measurement, 1 analysis. Kept in the settings file.
extern std::uint8_t ApplicationPage;

class TMainWin : public TMainWinForm {
    Q_OBJECT
  public:
    // parameters: the command line after the program's name.
    explicit TMainWin(const std::vector<std::string>& parameters);
    ~TMainWin() override;

    // The checks of the first show, then WM_SYSTEM_STATE (1, 0), and once the views have taken
    // that, the documents the command line names. Runs once, from the event loop after the window
    // was first shown; may ask the application to end.
    void FormShow();
    // The first show has ended: its documents are open, or the application was asked to end.
    bool FirstShowDone() const { return firstShowDone_; }
    // Set when the start was refused (the calibration rule said no); the event loop is asked to end.
    bool TerminationRequested() const { return terminationRequested_; }

    // Called when a close was refused; the program forgets a pending restart then.
    std::function<void()> OnCloseRefused;
    // The saved documents now open, for a restart to open again.
    TDocumentFiles OpenDocumentFiles() const;

    static std::string GetLibraryFileName();
    void LoadSettings();
    void SaveSettings() const;
    void UpdatePageChecks();
    void UpdateMenus();
    void EnableServiceMode();
    void RegisterWindows(bool add);

    std::uint8_t ThreadState() const { return threadState_; }
    std::uint8_t RunMode() const { return runMode_; }
    // The end of the library's message socket that the device thread was given.
    std::int32_t NotifyWindow() const;
    TOptionWin& OptionWin() const { return *optionWin_; }
    // The service window; none outside service mode.
    TKyroWin* KyroWin() const { return kyroWin_.get(); }
    TBusReceiver* Receiver;

    TMeasurementPanel* MeasurementPanel;
    // The analysis page, built when it is first shown or here.
    TAnalysisPanel& AnalysisPanel();


  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void connectMenus();
    void handleMessage(const TBusMessage& message);
    void switchToPage(std::uint8_t page);
    // A File command on the shown page's document, broadcast with its number when it succeeded.
    void fileCommand(std::uint32_t command, const std::function<bool()>& onTest,
                     const std::function<bool()>& onAnalysis);
    // After an export: the files written, named in the status line (cleared when the export
    // failed). Answers exported.
    bool showExported(bool exported, const std::vector<std::string>& files);
    // The documents the command line named, opened as File, Open opens them.
    void openStartDocuments();
    void wmMeasureControl(const TBusMessage& message);
    void wmAnalysisControl(const TBusMessage& message);
    void wmChartColor(const TBusMessage& message);
    void wmRunDone(const TBusMessage& message);
    void checkLibrary();
    bool applyCalibrationRule();
    void loadSamplingParameters();
    void showHelp();
    void showServiceWindow();
    void endApplication();
    bool closeQuery();
    bool formClose();

    TSweepMessageHandler sweepHandler_;
    std::unique_ptr<TOptionWin> optionWin_;
    std::unique_ptr<TKyroWin> kyroWin_;
    TDeviceNotices* deviceNotices_ = nullptr;
    TLatePanel<TAnalysisPanel>* analysisPage_ = nullptr;
    std::uint8_t threadState_ = 0;
    std::uint8_t runMode_ = 0;
    std::string pauseCaption_;
    TDocumentFiles startDocuments_;
    bool firstShowQueued_ = false;
    bool firstShowStarted_ = false;
    bool firstShowDone_ = false;
    bool terminationRequested_ = false;
};
