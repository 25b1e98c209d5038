// Screenshots of the service window after a factory calibration in the simulation
// ("service-*.png": its four tabs) and of its sampling-parameter window after that sweep
// ("sampara-*.png": its eight pages).
#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "core/sweep/devicethread.h"
#include "core/sweep/measurement.h"
#include "qmxchartshots_support.h"
#include "ui/main/mainwin.h"
#include "ui/measurement/qtmessagepump.h"
#include "ui/service/kyrowin.h"
#include "ui/service/samparawin.h"

namespace {

// Starts at once, as the user would press Calibrate.
class TStartingPrompt final : public TMeasPrompt {
  public:
    bool Execute(std::uint8_t, bool) override { return true; }
    bool UseLast() const override { return false; }
};

void deliver() {
    for (int round = 0; round < 4; ++round)
        QApplication::processEvents();
}

}  // namespace

bool ServiceShots(const QString& folder) {
    // The program keeps its settings and sampling parameters in the configuration folder.
    const QTemporaryDir config;
    if (!UseOwnConfigFolder(config))
        return false;

    TMainWin main({"/sim", "/8047"});
    main.show();
    main.FormShow();
    deliver();
    TKyroWin& kyro = *main.KyroWin();
    kyro.resize(1000, 640);
    main.miKyro->trigger();
    deliver();

    // The run as Calibrate makes it; the result is not saved, so no question comes.
    TStartingPrompt prompt;
    TQtMessagePump pump;
    TMeasurement measurement(prompt, pump);
    const std::uint8_t result = measurement.RunFactoryCalibration(false);
    deliver();
    if (result != kResultDone) {
        std::fprintf(stderr, "qmxchartshots: the simulated factory calibration ended with %d\n", result);
        return false;
    }
    kyro.ShowCalibrationInfo();

    bool written = true;
    const char* tabs[] = {"info", "measurement", "voltage", "scope"};
    for (int tab = 0; tab < 4; ++tab) {
        kyro.pcMain->setCurrentIndex(tab);
        deliver();
        written = SaveShot(kyro, folder + QStringLiteral("/service-%1.png").arg(tabs[tab])) && written;
    }
    const char* pages[] = {"resolution",       "records", "waves",     "record-per-wave",
                           "sample-frequency", "average", "ramp-time", "input-range"};
    TSamParaWin& parameters = *kyro.SamParaWin;
    parameters.resize(900, 560);
    for (std::size_t page = 0; page < TSamParaWin::PageCount; ++page) {
        parameters.pcMain->setCurrentIndex(static_cast<int>(page));
        deliver();
        written =
            SaveShot(parameters, folder + QStringLiteral("/sampara-%1.png").arg(pages[page])) && written;
    }
    return written;
}
