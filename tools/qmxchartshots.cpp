// qmxchartshots [--screen WxH] [--language CODE] OUTDIR: screenshots for a person to look at: the chart panel in both colour
// schemes (a frequency response with a gap and a cursor, a chart with value marks, a one-decade
// ratio axis at the window's and the report image's size, and a difference curve broken where a
// logarithmic axis cannot show it), and the
// small dialogs ("dialog-*.png"): options, the about box with its code entry open, the splash
// window, the stage editor with a broken chain, the template selection with the source on the
// neutral, the terminal names and the text-list editor; the file dialog and the measurement
// history frame (qmxchartshots_documents.cpp); the report window (qmxchartshots_report.cpp); the
// main window ("main-*.png") on both pages, each with its Function menu open beside it; and the
// service windows (qmxchartshots_service.cpp). With a language code every window shows that
// language, as the program does after the code was chosen in the options.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "qmxchartshots_support.h"
#include "core/base/language.h"
#include "core/base/messages.h"
#include "ui/common/qttranslation.h"
#include "ui/common/qtwindowdialogs.h"
#include "ui/chart/chartcolors.h"
#include "ui/chart/chartpanel.h"
#include "ui/common/radiogroup.h"
#include "ui/common/screenfit.h"
#include "ui/dialogs/aboutwin.h"
#include "ui/dialogs/configsettingswin.h"
#include "ui/dialogs/logopanel.h"
#include "ui/dialogs/optionwin.h"
#include "ui/dialogs/splashwin.h"
#include "ui/dialogs/stringlisteditorwin.h"
#include "ui/dialogs/templateselectwin.h"
#include "ui/dialogs/terminalnamewin.h"
#include "ui/main/mainwin.h"

namespace {

bool uniform(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != rgb.pixel(0, 0))
                return false;
    return true;
}

}  // namespace

double ResponseMagnitude(double frequency, double shift) {
    const double decade = std::log10(frequency);
    double value = -8.0 - 9.0 * (decade - 1.3) + shift;
    for (const double centre : {3.1, 3.8, 4.5, 5.4})
        value -= 18.0 * std::exp(-std::pow((decade - centre - shift / 40.0) / 0.06, 2.0));
    return value;
}

bool UseOwnConfigFolder(const QTemporaryDir& folder) {
    if (!folder.isValid())
        return false;
    setenv("QMX7702_CONFIG_DIR", folder.path().toLocal8Bit().constData(), 1);
    if (!Lang)
        Lang = std::make_unique<TLanguage>();
    return true;
}

bool SaveShot(QWidget& window, const QString& path) {
    window.show();
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    if (uniform(shot) || !shot.save(path)) {
        std::fprintf(stderr, "qmxchartshots: could not write %s\n", qPrintable(path));
        return false;
    }
    // A window the screen does not hold whole is a fault of the window, whatever the picture shows.
    const QRect frame = window.window()->frameGeometry();
    const QRect screen = window.window()->screen()->availableGeometry();
    if (!screen.contains(frame)) {
        std::fprintf(stderr, "qmxchartshots: %s: the window (%d,%d %dx%d) reaches beyond the screen (%dx%d)\n",
                     qPrintable(path), frame.x(), frame.y(), frame.width(), frame.height(), screen.width(),
                     screen.height());
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool ShootModal(QDialog& dialog, const QString& path, const std::function<void()>& prepare,
                const std::function<void()>& execute) {
    bool written = false;
    QTimer::singleShot(0, &dialog, [&] {
        if (prepare)
            prepare();
        written = SaveShot(dialog, path);
        dialog.reject();
    });
    execute();
    return written;
}

namespace {

bool responseChart(int scheme, const QString& folder) {
    TChartPanel panel;
    panel.resize(900, 560);
    panel.Initialize(true, true, true, true, true, true, true, true);
    panel.ApplyColorScheme(scheme);
    panel.SetupLeftAxis(QStringLiteral("Magnitude [dB]"), false, -80.0, 0.0, 10.0);
    panel.SetupBottomAxis(QStringLiteral("Frequency [Hz]"), true, 20.0, 2e6);
    panel.SetTitle(QStringLiteral("Transformer T1, HV winding A-N, open circuit"));
    panel.AddFootLines(QStringLiteral("Measurement"),
                       {QStringLiteral("2026-03-14 10:22:05"), QStringLiteral("Serial 77021"),
                        QStringLiteral("Tap 9"), QStringLiteral("Oil temperature 24 \u00B0C")},
                       true);
    const std::array<double, 3> shifts = {0.0, 4.0, -6.0};
    for (int curve = 1; curve <= 3; ++curve) {
        panel.SetSeriesVisible(curve, true);
        panel.SetSeriesColor(
            curve, DefaultCurveColors[static_cast<std::size_t>(scheme)][static_cast<std::size_t>(curve - 1)]);
        panel.SetSeriesTitle(curve, QStringLiteral("Phase %1").arg(QChar(u'A' + curve - 1)));
        for (int i = 0; i <= 400; ++i) {
            const double frequency = 20.0 * std::pow(10.0, 5.0 * i / 400.0);
            // Curve 2 misses a stretch of points: the line has a gap there.
            if (curve == 2 && i >= 180 && i < 200)
                panel.AddGapPoint(curve, frequency, 0.0);
            else
                panel.AddPoint(curve, frequency,
                               ResponseMagnitude(frequency, shifts[static_cast<std::size_t>(curve - 1)]));
        }
    }
    panel.show();
    QApplication::processEvents();
    panel.PlaceCursor(1, 1);
    return SaveShot(panel, folder + QStringLiteral("/response-scheme%1.png").arg(scheme));
}

bool marksChart(int scheme, const QString& folder) {
    TChartPanel panel;
    panel.resize(700, 440);
    panel.Initialize(false, false, false, true, true, true, true, true);
    panel.ApplyColorScheme(scheme);
    panel.SetupLeftAxis(QStringLiteral("Impedance [Ohm]"), true, 1.0, 1000.0, 1.0);
    panel.SetupBottomAxis(QStringLiteral("Frequency [Hz]"), true, 10.0, 1e6);
    panel.SetSeriesVisible(1, true);
    panel.SetSeriesColor(1, DefaultCurveColors[static_cast<std::size_t>(scheme)][2]);
    panel.SetSeriesTitle(1, QStringLiteral("Impedance"));
    for (int i = 0; i <= 10; ++i) {
        const double frequency = 10.0 * std::pow(10.0, 0.5 * i);
        panel.AddPoint(1, frequency, 2.0 + 300.0 * std::exp(-std::pow((i - 6.0) / 2.5, 2.0)));
    }
    panel.ShowMarks(true);
    return SaveShot(panel, folder + QStringLiteral("/marks-scheme%1.png").arg(scheme));
}

void writeText(const QString& path, const char* text) {
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// The dialogs read and write the program and configuration folders: both point into a folder
// of their own, with a sample template and two terminal-name presets.
bool prepareFolders(const QTemporaryDir& root) {
    const QString program = root.filePath(QStringLiteral("program/"));
    const QString config = root.filePath(QStringLiteral("config/"));
    if (!QDir().mkpath(program + QStringLiteral("Templates")) || !QDir().mkpath(config) ||
        !QDir().mkpath(program + QStringLiteral("Languages")))
        return false;
    // The options list the languages of the built program.
    const QDir languages(QStringLiteral(QMX_PROGRAM_FILES "Languages"));
    for (const QString& name : languages.entryList({QStringLiteral("*.lan")}, QDir::Files)) {
        if (!QFile::copy(languages.filePath(name), program + QStringLiteral("Languages/") + name))
            return false;
    }
    setenv("QMX7702_PROGRAM_DIR", program.toLocal8Bit().constData(), 1);
    setenv("QMX7702_CONFIG_DIR", config.toLocal8Bit().constData(), 1);
    writeText(program + QStringLiteral("Templates/Two-winding transformer.xml"), R"(<KYRODOC>
  <FraTemplates version="1.0" Winding1="1" Winding2="2" Phase1="U" Phase2="V" Phase3="W" Neutral="N">
    <Template Name="HV open circuit" Desc="Winding 1 end to end, winding 2 open">
      <Item><Source>1U</Source><Receiver>1N</Receiver><Tap>9</Tap></Item>
      <Item><Source>1V</Source><Receiver>1N</Receiver><Tap>9</Tap></Item>
      <Item><Source>1W</Source><Receiver>1N</Receiver><Tap>9</Tap></Item>
    </Template>
    <Template Name="HV short circuit" Desc="Winding 1 end to end, winding 2 shorted">
      <Item><Source>1U</Source><Receiver>1N</Receiver><Shorted>2U 2V 2W</Shorted></Item>
    </Template>
  </FraTemplates>
</KYRODOC>
)");
    writeText(program + QStringLiteral("TerminalName.cfg"),
              "[TerminalName_1]\r\nName=1U 1V 1W 1N\r\nW1A=1U\r\nW2B=2V\r\nW3C=3W\r\n"
              "[TerminalName_2]\r\nName=H1 H2 H3 H0\r\nW1A=H1\r\nW1B=H2\r\nW1C=H3\r\nW1N=H0\r\n");
    writeText(config + QStringLiteral("QMX7702.ini"),
              "[TerminalName]\r\nW1A=H1\r\nW1B=H2\r\nW1C=H3\r\nW1N=H0\r\n");
    return true;
}

// A question box as the program asks it, with its title, its text and Qt's Yes and No.
bool questionShot(const QString& path) {
    bool written = false;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            written = SaveShot(*box, path);
            box->reject();
        }
    });
    QtWindowDialogs().AskYesNo(TMessageKind::Confirmation, StrMeasDoneSave);
    return written;
}

bool dialogShots(const QString& folder) {
    const QTemporaryDir root;
    if (!root.isValid() || !prepareFolders(root)) {
        std::fprintf(stderr, "qmxchartshots: cannot prepare the dialogs' folders\n");
        return false;
    }
    const QString prefix = folder + QStringLiteral("/dialog-");
    bool written = true;

    TOptionWin options;
    written = ShootModal(options, prefix + "options.png", {}, [&] { options.Execute(); }) && written;

    TAboutWin about;
    written = ShootModal(
                  about, prefix + "about.png",
                  [&] {
                      QLabel& company = *about.Logo->lbCompany;
                      QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2),
                                        company.mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton,
                                        Qt::NoModifier);
                      QApplication::sendEvent(&company, &click);
                      about.edPW->setText(QStringLiteral("1234"));
                  },
                  [&] { about.exec(); }) &&
              written;

    TSplashWin splash;
    written = SaveShot(splash, prefix + "splash.png") && written;
    splash.close();

    TConfigSettingsWin stages;
    const std::vector<TSweepStage> broken = {
        {10, 1000, 1, 200}, {1000, 100000, 1, 400}, {200000, 1e7, 0, 300}};
    written = ShootModal(stages, prefix + "stages.png", {}, [&] { stages.Execute(broken, 2); }) && written;

    TTemplateSelectWin templates;
    written = ShootModal(
                  templates, prefix + "templates.png",
                  [&] {
                      templates.rgSourceOn->SetItemIndex(1);
                      emit templates.rgSourceOn->ItemClicked(1);
                  },
                  [&] { templates.Execute(); }) &&
              written;

    TTerminalNameWin names;
    written = ShootModal(names, prefix + "terminal-names.png", {}, [&] { names.Execute(); }) && written;

    TStringListEditorWin notes;
    std::vector<std::string> lines = {"Tap changer in position 9", "Oil temperature 24 \u00B0C",
                                      "Bushing 1V replaced in 2023"};
    written = ShootModal(notes, prefix + "notes.png", {}, [&] { notes.Execute("Notes", lines); }) && written;
    return questionShot(prefix + "question.png") && written;
}

bool mainWindowShots(const QString& folder) {
    const QTemporaryDir root;
    if (!root.isValid() || !prepareFolders(root)) {
        std::fprintf(stderr, "qmxchartshots: cannot prepare the main window's folders\n");
        return false;
    }
    if (!Lang)
        Lang = std::make_unique<TLanguage>();
    bool written = true;
    {
        TMainWin main({"/sim"});
        main.show();
        main.FormShow();
        for (const auto& [page, item] : {std::pair{"measurement", main.miMeasurement}, std::pair{"analysis", main.miAnalysis}}) {
            item->trigger();
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            written = SaveShot(main, folder + QStringLiteral("/main-%1.png").arg(page)) && written;
            main.miFunction->popup(main.mapToGlobal(QPoint(0, 0)));
            QApplication::processEvents();
            written = SaveShot(*main.miFunction, folder + QStringLiteral("/main-%1-menu.png").arg(page)) && written;
            main.miFunction->hide();
        }
    }
    return written;
}

}  // namespace

// A ratio chart over one decade (100 to 1000) at the window's size and at the report image's,
// labelled where its labels fit; and a difference curve on a logarithmic axis, broken where it is
// not positive.
bool logAxisCharts(int scheme, const QString& folder) {
    TChartPanel panel;
    panel.Initialize(false, false, false, true, true, true, true, true);
    panel.ApplyColorScheme(scheme);
    panel.SetupLeftAxis(QStringLiteral("1 / Magnitude (Ratio)"), true, 100.0, 1000.0, 1.0);
    panel.SetupBottomAxis(QStringLiteral("Frequency [Hz]"), true, 20.0, 2e6);
    panel.SetSeriesVisible(1, true);
    panel.SetSeriesColor(1, DefaultCurveColors[static_cast<std::size_t>(scheme)][0]);
    for (int i = 0; i <= 200; ++i) {
        const double frequency = 20.0 * std::pow(10.0, 5.0 * i / 200.0);
        panel.AddPoint(1, frequency, std::pow(10.0, -(ResponseMagnitude(frequency, 0.0) + 40.0) / 40.0) * 300.0);
    }
    panel.show();
    bool written = true;
    const std::pair<QSize, const char*> sizes[] = {{{900, 560}, "window"}, {{600, 350}, "report"}};
    for (const auto& [size, name] : sizes) {
        panel.resize(size);
        QApplication::processEvents();
        written = SaveShot(panel, folder + QStringLiteral("/ratio-decade-%1-scheme%2.png").arg(name).arg(scheme)) &&
                  written;
    }

    panel.resize(900, 560);
    panel.ClearSeries(1);
    panel.SetupLeftAxis(QStringLiteral("Difference [Ohm]"), true, 1.0, 1000.0, 1.0);
    for (int i = 0; i <= 200; ++i) {
        const double frequency = 20.0 * std::pow(10.0, 5.0 * i / 200.0);
        // Below zero over the middle decade: the curve is broken there.
        panel.AddPoint(1, frequency, 40.0 * std::sin(i / 200.0 * 3.0 * 3.14159265) + 30.0);
    }
    QApplication::processEvents();
    return SaveShot(panel, folder + QStringLiteral("/difference-gap-scheme%1.png").arg(scheme)) && written;
}

namespace {

// The language every window is shown in: stored in settings of the tool's own, read by the one
// language manager, with Qt's own texts to match. False with a message when there is no such file.
bool chooseLanguage(const std::string& code, const QTemporaryDir& config,
                    std::unique_ptr<QTranslator>& qtTexts) {
    if (!config.isValid())
        return false;
    setenv("QMX7702_PROGRAM_DIR", QMX_PROGRAM_FILES, 1);
    setenv("QMX7702_CONFIG_DIR", config.path().toLocal8Bit().constData(), 1);
    std::string reason;
    if (!TLanguage::SaveLanguage(code, &reason)) {
        std::fprintf(stderr, "qmxchartshots: %s\n", reason.c_str());
        return false;
    }
    Lang = std::make_unique<TLanguage>();
    if (!Lang->HasLanguageFile()) {
        std::fprintf(stderr, "qmxchartshots: no language file for \"%s\" in %sLanguages\n", code.c_str(),
                     QMX_PROGRAM_FILES);
        return false;
    }
    qtTexts = InstallQtTranslation(code);
    UseLanguageNumbers(code);
    return true;
}

// "--screen WxH" before the other arguments: the offscreen screen takes that size, from a file
// the offscreen platform reads. The file is left in the temporary folder.
bool useScreenSize(int& argc, char** argv, const QTemporaryDir& folder) {
    if (argc < 3 || std::string(argv[1]) != "--screen")
        return true;
    int width = 0, height = 0;
    if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 || !folder.isValid())
        return false;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    writeText(config, QStringLiteral(R"({"screens": [{"name": "shots", "x": 0, "y": 0, "width": %1, "height": %2}]})")
                          .arg(width)
                          .arg(height)
                          .toUtf8()
                          .constData());
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.toStdString()).c_str(), 1);
    for (int i = 3; i <= argc; ++i)
        argv[i - 2] = argv[i];
    argc -= 2;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const QTemporaryDir screenConfig;
    if (!useScreenSize(argc, argv, screenConfig)) {
        std::fprintf(stderr, "qmxchartshots: --screen wants WIDTHxHEIGHT\n");
        return 2;
    }
    QApplication application(argc, argv);
    // The windows open where the program opens them: inside the screen.
    InstallScreenFitter();
    const QStringList arguments = QApplication::arguments().mid(1);
    const bool withLanguage = arguments.size() == 3 && arguments[0] == QLatin1String("--language");
    if (arguments.size() != 1 && !withLanguage) {
        std::fprintf(stderr, "usage: qmxchartshots [--screen WxH] [--language CODE] OUTDIR\n");
        return 2;
    }
    const QTemporaryDir languageConfig;
    std::unique_ptr<QTranslator> qtTexts;
    if (withLanguage && !chooseLanguage(arguments[1].toStdString(), languageConfig, qtTexts))
        return 2;
    const QString folder = arguments.back();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "qmxchartshots: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    bool written = true;
    for (int scheme = 0; scheme <= 1; ++scheme) {
        written = responseChart(scheme, folder) && written;
        written = marksChart(scheme, folder) && written;
        written = logAxisCharts(scheme, folder) && written;
    }
    written = dialogShots(folder) && written;
    written = mainWindowShots(folder) && written;
    written = DocumentShots(folder) && written;
    written = ServiceShots(folder) && written;
    return written ? 0 : 1;
}
