// The analysis page's small windows: the measurement selection on the program's test and on an
// external file, the import popup, and the slot popup for adding and for removing curves.
#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <string>

#include "core/analysis/curvearray.h"
#include "core/base/folders.h"
#include "core/base/userdialogs.h"
#include "core/document/testdata.h"
#include "qmxchartshots_support.h"
#include "ui/analysis/anacurveselwin.h"
#include "ui/analysis/importmeaswin.h"
#include "ui/analysis/measselwin.h"
#include "ui/dialogs/bitbtn.h"

namespace {

// Opens the one file the shots need, without a file dialog.
class OneFileDialogs final : public HeadlessDialogs {
  public:
    // Takes the path by value and moves it in, so the object owns its own copy for as long as it
    // is installed.
    explicit OneFileDialogs(std::string path) : path_(std::move(path)) {}
    // Ignores the document kind and both strings and answers every open request at once with the
    // stored path, as if the user had picked that file.
    std::optional<std::string> ExecuteOpen(TDocumentKind, const std::string&, const std::string&) override {
        return path_;
    }

  private:
    std::string path_;
};

// Execute fills four results, but they are dropped here: only the picture matters, and the
// returned bool tells whether it was written. A null prepare means the window is shot as it opens.
bool runSelection(TMeasSelWin& window, const QString& path, const std::function<void()>& prepare) {
    return ShootModal(window, path, prepare, [&] {
        std::string file;
        const TDUTInfo* nameplate = nullptr;
        const TMeasurementData* measurement = nullptr;
        std::int32_t number = 0;
        window.Execute(file, nameplate, measurement, number);
    });
}

bool selectionShots(const QString& prefix, TTestData& test) {
    QTemporaryDir scratch;
    const std::string external = scratch.filePath("External.qvm").toStdString();
    // The validity test comes first, so nothing is saved when the temporary folder could not be
    // made.
    if (!scratch.isValid() || !test.SaveToFile(external))
        return false;
    // MeasurementFolder is a global. It points at the scratch folder only while the two shots run
    // and is put back below.
    const std::string savedFolder = MeasurementFolder;
    MeasurementFolder = scratch.path().toStdString() + "/";
    OneFileDialogs dialogs(external);
    InstallUserDialogs(&dialogs);
    TMeasSelWin window(&test);
    window.resize(900, 600);
    bool written = runSelection(window, prefix + QStringLiteral("measselect-actual.png"), nullptr);
    // The shot stands to the left of the && so that it is taken even when the previous one failed.
    written = runSelection(window, prefix + QStringLiteral("measselect-external.png"),
                           [&] { window.btnExternalFile->click(); }) &&
              written;
    // Must happen before dialogs goes out of scope, since the installed pointer refers to that
    // local object.
    InstallUserDialogs(nullptr);
    MeasurementFolder = savedFolder;
    return written;
}

bool slotPopupShots(const QString& folder) {
    TCurveArray curves;
    // Slot 3 stays free between used ones, and slot 2 becomes a difference curve, so the popup has
    // gaps and two curve types to show.
    for (int slot : {1, 2, 4})
        curves.SetUsed(slot, true);
    curves.SetCurveType(2, TCurveType::Difference);
    TAnaCurveSelWin popup(curves);
    bool written = true;
    // One popup serves both purposes in turn; the number ends up in the file name, as in
    // popup-slot-purpose0.png.
    for (int purpose : {0, 1})
        written = ShootModal(popup, folder + QStringLiteral("/popup-slot-purpose%1.png").arg(purpose), nullptr,
                             [&] { popup.Execute(purpose, QString()); }) &&
                  written;
    return written;
}

}  // namespace

bool AnalysisShots(const QString& folder, TTestData& test) {
    const QString prefix = folder + QStringLiteral("/dialog-");
    bool written = selectionShots(prefix, test);
    TImportMeasWin import;
    written = ShootModal(import, folder + QStringLiteral("/popup-import.png"), nullptr, [&] { import.Execute(); }) && written;
    written = slotPopupShots(folder) && written;
    return written;
}
