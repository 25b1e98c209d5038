/*
 * Gives report tests a real window over documents they can fill freely, and the means to inspect
 * what it wrote. SetUp resets the global display settings and builds the program folder; a test
 * then adds measurements, calls open, and calls generate, which presses the button with the folder
 * answer already scripted. The fixed clock makes the report folder's name predictable, so
 * reportFolder can work it out independently. The static helpers read that folder back as file
 * names, image sources, page text or transformed XML.
 */
#pragma once
// A report window on documents of its own, a program folder with the style sheets and the logo,
// scripted folder answers and a fixed clock, and what a report folder holds afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "core/analysis/analysisdata.h"
#include "core/base/datestamps.h"
#include "core/base/folders.h"
#include "core/document/testdata.h"
#include "core/tests/support/temp_dir.h"
#include "ui/chart/chartsettings.h"
#include "ui/chart/displaysettings.h"
#include "ui/common/radiogroup.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/report/reportwin.h"
#include "ui/tests/support/program_folder.h"
#include "ui/tests/support/scripted_dialogs.h"

class ReportWinTest : public testing::Test {
  protected:
    // The values are item indices of the window's radio groups, so they must follow the order of
    // the choices there.
    enum : int { Bmp = 0, Gif = 1, Jpeg = 2, Svg = 3 };
    enum : int { Xml = 0, Html = 1 };

    void SetUp() override {
        BuildProgramFolder(testFolders().program);
        // The trailing slash is needed, as folder and file names are appended directly.
        ReportFolder = testFolders().data + "Report/";
        // These settings are globals that outlive a test, so each test starts by setting them
        // anew.
        MeasurementDisplay = 0;
        MeasurementDisplayPhase = true;
        ChartBackground = 0;
        ASSERT_TRUE(TryEncodeDateTime({2026, 12, 13, 1, 2, 3, 0}, moment));
    }
    void TearDown() override {
        // The window works on pointers to the documents of this fixture, so it goes first; pending
        // events are then handled before the next test begins.
        window.reset();
        QApplication::processEvents();
    }

    // A measurement from 1 kHz to 100 kHz, logarithmic, with 50 points of a simple RC answer.
    TMeasurementData& addMeasurement(bool report) {
        TMeasConfig config;
        config.SetStages({{1e3, 1e5, 1, 50}});
        config.Voltage = 10.0;
        config.SourceConnected = "H1";
        config.ReceiverConnected = "X1";
        config.ZeroCalibration = 0;
        TTestData& document = test;
        TMeasurementData& measurement =
            *document.GetMeasurement(document.AddMeasurement(TMeasInfo(), config));
        for (int i = 0; i < 50; ++i) {
            // Evenly spaced on a logarithmic scale: i = 0 gives 1 kHz and i = 49 gives 100 kHz,
            // the two ends of the configured stage.
            const double frequency = 1e3 * std::pow(100.0, i / 49.0);
            const double ratio = frequency / 2e4;
            // 57.29578 turns the radians of atan into degrees.
            measurement.AddPoint(frequency, -10.0 * std::log10(1 + ratio * ratio),
                                 -std::atan(ratio) * 57.29578, 1.0, 1.0 / std::sqrt(1 + ratio * ratio));
        }
        measurement.Series.Smooth(1);
        measurement.CalcImpedance();
        measurement.Report = report ? 1 : 0;
        return measurement;
    }

    // Replaces any window opened before, so references to the old one become invalid. Clock and
    // ReportKind are set before show, so the window appears with the right kind.
    TReportWin& open(TReportKind kind) {
        window = std::make_unique<TReportWin>(&test, &analysis);
        window->Clock = [this] { return moment; };
        window->ReportKind = kind;
        window->show();
        QApplication::processEvents();
        return *window;
    }
    // Generate with a scripted folder; true when the window closed with a report.
    bool generate(int fileType, int imageFormat) {
        window->rgFileType->SetItemIndex(fileType);
        window->rgImgFmt->SetItemIndex(imageFormat);
        // The answer must be waiting before the click, because click runs the whole generation
        // before it returns.
        dialogs.AnswerSelectFolder(ReportFolder);
        window->btnGenerate->click();
        return window->result() == QDialog::Accepted;
    }
    // With base "a1" this gives "a1_Rep_", the stamp of the fixed moment and a closing slash,
    // inside ReportFolder.
    std::string reportFolder(const std::string& base) const {
        return ReportFolder + base + "_Rep_" + DateTimeStamp(moment) + "/";
    }

    // Lists one level only, without paths. A folder that does not exist makes the iterator throw,
    // which fails the test.
    static std::set<std::string> filesIn(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    static std::set<std::string> imageSources(const QString& html) {
        std::set<std::string> sources;
        // The white space required before src keeps attributes such as data-src from matching. An
        // image used several times counts once in the set.
        static const QRegularExpression src(R"re(<img[^>]*\ssrc="([^"]*)")re");
        for (auto match = src.globalMatch(html); match.hasNext();)
            sources.insert(match.next().captured(1).toStdString());
        return sources;
    }
    // The page, failing the test when it is no valid UTF-8.
    static QString readPage(const std::string& path) {
        const std::string bytes = readFileBytes(path);
        // QString::fromUtf8 would quietly replace bad bytes, so a decoder is used that reports
        // them.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text =
            decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        EXPECT_FALSE(decoder.hasError()) << path << " is no valid UTF-8";
        return text;
    }
    // What xsltproc makes of the saved XML with the copied sheet, run in the report folder.
    static QString transformInFolder(const std::string& folder, const QString& sheet, const QString& xml) {
        QProcess process;
        // Run inside the report folder, so the sheet and the XML are found by bare name. The
        // xsltproc program has to be installed on the machine.
        process.setWorkingDirectory(QString::fromStdString(folder));
        process.start("xsltproc", {sheet, xml});
        EXPECT_TRUE(process.waitForFinished(60000)) << "xsltproc did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Every attribute value of the report XML, except those the page words otherwise, is shown
    // on the page: the sheet leaves nothing of the report out.
    static void expectEveryValueShown(const std::string& xmlPath, const QString& page,
                                      const std::set<QString>& wordedOtherwise) {
        QXmlStreamReader xml(QByteArray::fromStdString(readFileBytes(xmlPath)));
        int checked = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                // An empty value would be found in any text and would only inflate the count.
                if (attribute.value().isEmpty() || wordedOtherwise.count(attribute.name().toString()))
                    continue;
                EXPECT_TRUE(page.contains(attribute.value()))
                    << xml.name().toString().toStdString() << "/@"
                    << attribute.name().toString().toStdString() << " = "
                    << attribute.value().toString().toStdString();
                ++checked;
            }
        }
        // The loop also ends on malformed XML, so the error has to be asked for separately.
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        // Guards against a nearly empty report, for which the loop would pass without having
        // compared much.
        EXPECT_GT(checked, 40);
    }
    // Every text field of the nameplate and of the measurements' conditions and set-ups marked.
    void markEveryField() {
        TDUTInfo& dut = test.DUTInfo;
        // Only the first entry spells out std::pair; the others take their type from it. The
        // pointers make the assignment below write into the nameplate itself.
        for (auto [field, text] : {std::pair{&dut.Type, "dut-type"},
                                   {&dut.Built, "dut-built"},
                                   {&dut.SerialNumber, "dut-serial"},
                                   {&dut.Manufacturer, "dut-maker"},
                                   {&dut.Description, "dut-description"},
                                   {&dut.User, "dut-user"},
                                   {&dut.Location, "dut-location"},
                                   {&dut.InventoryNumber, "dut-inventory"},
                                   {&dut.Item1Title, "aux-title-1"},
                                   {&dut.Item1Content, "aux-content-1"},
                                   {&dut.Item4Title, "aux-title-4"},
                                   {&dut.Item4Content, "aux-content-4"}})
            *field = text;
        dut.Notes = {"dut-note-1", "dut-note-2"};
        for (std::int32_t i = 0; i < test.GetMeasurementCount(); ++i) {
            TMeasurementData& measurement = *test.GetMeasurement(i);
            measurement.InstrumentSN = "sn-" + std::to_string(i);
            measurement.Info.Operator = "operator";
            measurement.Info.Supervisor = "supervisor";
            measurement.Info.JobNumber = "job-7";
            // These three numbers have exact binary forms, so no rounding remainder can creep into
            // their text.
            measurement.Info.OilTemperature = 41.5;
            measurement.Info.AmbientTemperature = 17.25;
            measurement.Info.AmbientHumidity = 63.125;
            measurement.Config.Grounded = "gnd-terminal";
            measurement.Config.ShortCircuited = "sc-terminals";
            measurement.Config.TapPosition = "tap-9";
            measurement.Config.Notes = {"setup-note"};
            // A second, linear stage, so the report has more than one stage to show. No points are
            // added for it.
            measurement.Config.Stages.push_back({1e5, 1e6, 0, 11});
        }
    }

    ScriptedDialogs dialogs;
    TTestData test;
    TAnalysisData analysis;
    TDateTime moment = 0.0;
    // Declared last and therefore destroyed first, ahead of the documents it points to.
    std::unique_ptr<TReportWin> window;
};
