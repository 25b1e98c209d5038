#include "ui/analysis/measselwin.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/base/folders.h"
#include "core/base/language.h"
#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/base/userdialogs.h"
#include "core/exchange/fraximport.h"
#include "core/exchange/iecxml_import.h"
#include "core/exchange/sfraimport.h"
#include "ui/analysis/importmeaswin.h"
#include "ui/common/busreceiver.h"
#include "ui/common/formtranslation.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/formparts.h"
#include "ui/measurement/meashispanel.h"

namespace {

constexpr int redrawDelayMs = 200;
constexpr int importGap = 6;

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TMeasSelWin::TMeasSelWin(TTestData* actualTest, QWidget* parent) : QDialog(parent), actual_(actualTest) {
    setObjectName("MeasSelWin");
    setWindowTitle("Select a Measurement");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(900, 600);

    MeasHis = Named(new TMeasHisPanel(this), "MeasHis");
    btnActual = Named(new TTntBitBtn("Actual", this), "btnActual");
    btnExternalFile = Named(new TTntBitBtn("External File", this), "btnExternalFile");
    btnImport = Named(new TTntBitBtn("Import", this), "btnImport");
    btnAdd = Named(new TTntBitBtn("Add", this), "btnAdd");
    btnCancel = Named(new TTntBitBtn("Cancel", this), "btnCancel");
    ImportWin = new TImportMeasWin(this);

    auto* buttons = new QHBoxLayout;
    for (QWidget* button : {btnActual, btnExternalFile, btnImport})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MeasHis, 1);
    layout->addLayout(buttons);

    connect(btnActual, &QPushButton::clicked, this, [this] { UseActualTest(); });
    connect(btnExternalFile, &QPushButton::clicked, this, [this] { externalFileClick(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { importClick(); });
    connect(btnAdd, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    redraw_.setSingleShot(true);
    redraw_.setInterval(redrawDelayMs);
    connect(&redraw_, &QTimer::timeout, MeasHis, &TMeasHisPanel::RedrawCharts);

    if (Lang)
        TranslateForm(*Lang, *this);
    designCaption_ = windowTitle();
    receiver_ = new TBusReceiver([this](const TBusMessage& message) { onBusMessage(message); }, this);
    receiver_->Register();
    shown_ = this->actualTest();
    MeasHis->Attach(shown_, TMeasHisPanel::ReadOnlyMode);
}

TMeasSelWin::~TMeasSelWin() {
    receiver_->Unregister();
}

void TMeasSelWin::RegisterOnBus(bool add) {
    for (TBusReceiver* receiver : BusReceivers())
        receiver->SetRegistered(add);
}

std::vector<TBusReceiver*> TMeasSelWin::BusReceivers() const {
    return {receiver_, MeasHis->Receiver};
}

TTestData* TMeasSelWin::actualTest() const {
    if (actual_)
        return actual_;
    return TestData ? TestData.get() : const_cast<TTestData*>(&own_);
}

bool TMeasSelWin::Execute(std::string& fileName, const TDUTInfo*& nameplate, const TMeasurementData*& measurement,
                          std::int32_t& number) {
    if (exec() != QDialog::Accepted || !shown_)
        return false;
    number = MeasHis->GetCurrentMeasurementNumber();
    fileName = shown_->FileName;
    nameplate = &shown_->DUTInfo;
    measurement = shown_->GetMeasurement(number - 1);
    return measurement != nullptr;
}

void TMeasSelWin::UseActualTest() {
    shown_ = actualTest();
    MeasHis->Attach(shown_, TMeasHisPanel::ReadOnlyMode);
    UpdateCaption();
}

void TMeasSelWin::UpdateCaption() {
    const bool actual = shown_ == actualTest();
    const QString source = actual ? btnActual->text() : QString::fromStdString(nameOf(shown_->FileName));
    setWindowTitle(QString("%1 - %2").arg(designCaption_, source));
    MeasHis->SetTestData(shown_);
    btnAdd->setEnabled(shown_ && shown_->GetMeasurementCount() > 0);
}

void TMeasSelWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UpdateCaption();
    redraw_.start();
    btnCancel->setFocus();
}

template <typename Reader>
void TMeasSelWin::readIntoOwnTest(const std::string& path, Reader read) {
    MeasurementFolder = folderOf(path);
    TTestData scratch;
    if (!read(scratch))
        return;
    scratch.FileName = path;
    own_ = std::move(scratch);
    shown_ = &own_;
    UpdateCaption();
}

void TMeasSelWin::externalFileClick() {
    EnsureMeasurementFolder();
    const auto path = Dialogs().ExecuteOpen(TDocumentKind::Measurement, MeasurementFolder, ".qvm");
    if (path)
        readIntoOwnTest(*path, [&](TTestData& test) { return test.LoadFromFileOrTell(*path); });
}

void TMeasSelWin::importClick() {
    EnsureMeasurementFolder();
    ImportWin->PlaceAbove(*btnImport, importGap);
    struct Kind {
        TDocumentKind Document;
        const char* Extension;
        bool (*Import)(TTestData&, const std::string&, bool);
    };
    static const Kind kinds[] = {{TDocumentKind::IecXmlImport, ".xml", &ImportIecFile},
                                 {TDocumentKind::FraxImport, ".frax", &ImportFraxFile},
                                 {TDocumentKind::SfraImport, ".sfra", &ImportSfraFile}};
    const int choice = ImportWin->Execute();
    if (choice < TImportMeasWin::Iec || choice > TImportMeasWin::Doble)
        return;
    const Kind& kind = kinds[choice - 1];
    const auto path = Dialogs().ExecuteOpen(kind.Document, MeasurementFolder, kind.Extension);
    if (path)
        readIntoOwnTest(*path, [&](TTestData& test) {
            if (kind.Import(test, *path, true))
                return true;
            Dialogs().ShowMessage(TMessageKind::Error, StrErrOpenFile);
            return false;
        });
}

void TMeasSelWin::onBusMessage(const TBusMessage& message) {
    if (message.Topic == WM_SYSTEM_STATE && message.LowWParam() == kSystemStarted)
        UseActualTest();
}
