// Screenshots of the file dialog (open with each kind of preview, save with a name typed, export)
// and of the measurement history frame in its three modes and both colour schemes, on a test of
// three made-up measurements; the analysis page's selection dialog and popups and the measurement
// page on the same test.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "core/analysis/analysisdata.h"
#include "core/document/testdata.h"
#include "qmxchartshots_support.h"
#include "ui/chart/chartcolors.h"
#include "ui/chart/chartsettings.h"
#include "ui/dialogs/filewin.h"
#include "ui/measurement/meashispanel.h"

namespace {

// The IEC exchange file of another maker's instrument, as the import preview reads it.
constexpr const char* IecImport = R"(<?xml version="1.0" encoding="utf-8"?>
<IECFraFile Version="1.0">
  <Transformer identifier="T-4711">
    <Manufacturer>Transformatorenwerk Süd</Manufacturer>
    <SerialNumber>T-4711</SerialNumber>
    <Date>2016-11-30</Date>
    <Time>08h15</Time>
  </Transformer>
  <MeasurementSetup>
    <Date>2017-05-03</Date>
    <Time>14h05</Time>
    <MeasuringEquipment manufacturer="Other" instrument="FRA-1" serial="SN 77"/>
    <PeakVoltage unit="V">2.5</PeakVoltage>
    <ReferenceTerminal>H1</ReferenceTerminal>
    <ResponseTerminal>H2</ResponseTerminal>
    <ConnectedTerminals>X1-X2</ConnectedTerminals>
    <EarthedTerminals>N</EarthedTerminals>
    <OLTC from="??">9</OLTC>
    <DETC></DETC>
    <TransformerTemperature unit="°C">41.5</TransformerTemperature>
    <Fluidfilled>??</Fluidfilled>
    <LengthOfUnshieldedConnection unit="mm">200</LengthOfUnshieldedConnection>
    <Comments>first line&#13;
second line&#13;
</Comments>
  </MeasurementSetup>
  <MeasurementResult>
    <Point frequency="2.00000E+1" amplitude="-3.25000E+0" phase="4.50000E+1"/>
    <Point frequency="1.00000E+1" amplitude="-1.00000E-1" phase="-9.00000E+1"/>
  </MeasurementResult>
</IECFraFile>
)";

// Three open-circuit measurements of the three phases, each slightly shifted.
void fillTest(TTestData& test) {
    test.DUTInfo.Type = "ONAN 40 MVA";
    test.DUTInfo.Built = "1987";
    test.DUTInfo.SerialNumber = "NT-900";
    test.DUTInfo.Manufacturer = "Nordtrafo";
    test.DUTInfo.Description = "Step-up transformer";
    test.DUTInfo.User = "Grid Co";
    test.DUTInfo.Location = "Bay 7";
    test.DUTInfo.InventoryNumber = "INV-3";
    const char* sources[] = {"1U", "1V", "1W"};
    for (int k = 0; k < 3; ++k) {
        TMeasInfo info;
        info.Operator = "A. Berg";
        info.Supervisor = "K. Lind";
        info.JobNumber = "J-2026-114";
        info.OilTemperature = 24.0 + k;
        info.AmbientTemperature = 18.0;
        info.AmbientHumidity = 61.0;
        TMeasConfig config;
        config.Stages = {{20.0, 2e6, 1, 400}};
        config.SourceConnected = sources[k];
        config.ReceiverConnected = "1N";
        config.Grounded = "2N";
        config.TapPosition = "9";
        config.Notes = {"Open circuit, all other terminals floating"};
        TMeasurementData& measurement = *test.GetMeasurement(test.AddMeasurement(info, config));
        const double shift = 3.0 * k - 3.0;
        for (int i = 0; i < 400; ++i) {
            const double frequency = 20.0 * std::pow(10.0, 5.0 * i / 399.0);
            const double gain = ResponseMagnitude(frequency, shift);
            const double phase = 80.0 * std::sin(std::log10(frequency) * 2.1 + k * 0.2);
            measurement.AddPoint(frequency, gain, phase, 1.0, std::pow(10.0, gain / 20.0));
        }
        measurement.ResetProcessed();
        measurement.CalcImpedance();
    }
    test.GetMeasurement(0)->Report = 1;
}

void clickFile(TFileWin& window, const QString& name) {
    const auto items = window.lboxFiles->findItems(name, Qt::MatchExactly);
    if (!items.isEmpty()) {
        window.lboxFiles->setCurrentItem(items.front());
        window.lboxFilesClick();
    }
}

bool fileDialogShots(const QString& folder, const TTestData& test) {
    const QTemporaryDir files;
    if (!files.isValid())
        return false;
    const std::string dir = QDir(files.path()).absolutePath().toStdString() + "/";
    TAnalysisData analysis;
    for (const std::int32_t slot : {2, 5, 9}) {
        analysis.Curves.SetMeasurementCurve(slot, "", *test.GetMeasurement(slot % 3), slot % 3 + 1,
                                            test.DUTInfo);
        analysis.Curves.SetTitle(slot, "Phase " + test.GetMeasurement(slot % 3)->Config.SourceConnected);
    }
    std::ofstream(dir + "T-4711.xml", std::ios::binary) << IecImport;
    if (!test.SaveToFile(dir + "Transformer T1.qvm") || !analysis.SaveToFile(dir + "Phases.qva")) {
        std::fprintf(stderr, "qmxchartshots: cannot write the file dialog's sample files\n");
        return false;
    }
    const QString prefix = folder + QStringLiteral("/dialog-file-");
    bool written = true;
    const auto openShot = [&](const char* name, TDocumentKind kind, const char* extension,
                              const QString& file, bool secondCurve) {
        TFileWin window;
        return ShootModal(
            window, prefix + name,
            [&] {
                clickFile(window, file);
                if (secondCurve)
                    window.sbtnNextClick();
            },
            [&] { window.ExecuteOpen(kind, dir, extension); });
    };
    written =
        openShot("open-measurement.png", TDocumentKind::Measurement, ".qvm", "Transformer T1.qvm", false) &&
        written;
    written =
        openShot("open-import.png", TDocumentKind::IecXmlImport, ".xml", "T-4711.xml", false) && written;
    written = openShot("open-analysis.png", TDocumentKind::Analysis, ".qva", "Phases.qva", true) && written;

    TFileWin save;
    written =
        ShootModal(
            save, prefix + "save.png", [&] { save.edNewFile->setText(QStringLiteral("Transformer T2")); },
            [&] {
                save.ExecuteSave(TDocumentKind::Measurement, dir, TExistingFileQuestion::Overwrite, "",
                                 ".qvm");
            }) &&
        written;
    TFileWin exporting;
    written = ShootModal(exporting, prefix + "export.png", {},
                         [&] { exporting.ExecuteExport(TDocumentKind::Measurement, dir); }) &&
              written;
    return written;
}

bool historyShots(const QString& folder, TTestData& test) {
    bool written = true;
    for (int scheme = 0; scheme <= 1; ++scheme) {
        ChartBackground = static_cast<std::uint8_t>(scheme);
        MeasurementCurveColor = DefaultCurveColors[static_cast<std::size_t>(scheme)][0];
        for (const auto mode :
             {TMeasHisPanel::EditMode, TMeasHisPanel::ReadOnlyMode, TMeasHisPanel::ReportMode}) {
            TMeasHisPanel frame;
            frame.resize(1100, 640);
            frame.InitCharts();
            frame.Attach(&test, mode);
            frame.SetTestData(&test);
            // Each mode on another of the three.
            for (int step = 0; step < mode; ++step)
                frame.btnNextClick();
            written =
                SaveShot(frame,
                         folder + QStringLiteral("/history-mode%1-scheme%2.png").arg(mode).arg(scheme)) &&
                written;
        }
    }
    return written;
}

}  // namespace

bool DocumentShots(const QString& folder) {
    TTestData test;
    fillTest(test);
    bool written = fileDialogShots(folder, test);
    written = historyShots(folder, test) && written;
    written = AnalysisShots(folder, test) && written;
    written = MeasurementPageShots(folder, test) && written;
    written = AnalysisPageShots(folder, test) && written;
    written = AnalysisDialogShots(folder, test) && written;
    written = ReportShots(folder, test) && written;
    return written;
}
