// The previews of the file dialog: each reads the clicked file into a document of its own, which
// is gone again when the preview is filled.
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "core/analysis/analysisdata.h"
#include "core/base/datestamps.h"
#include "core/base/messages.h"
#include "core/base/texthelpers.h"
#include "core/document/testdata.h"
#include "core/exchange/fraximport.h"
#include "core/exchange/iecxml_import.h"
#include "core/exchange/sfraimport.h"
#include "ui/common/widgettext.h"
#include "ui/dialogs/filewin.h"
#include "ui/dialogs/messagetext.h"

namespace {

void setText(QLabel* label, const std::string& text) {
    // The whole text in the hint too: a value label shortens what does not fit.
    label->setText(ToWidgetText(text));
    label->setToolTip(label->text());
}

}  // namespace

// In the preview's own pane, not in a box: the user is only looking through the files.
bool TFileWin::previewFailed(const std::string& reason) {
    // An empty reason leaves just the general message; otherwise the reason follows it on a line
    // of its own.
    lblFault->setText(ToWidgetText(reason.empty() ? StrErrOpenFile : StrErrOpenFile + "\r\n" + reason));
    lblFault->show();
    // The hint on the OK button is copied from the label, so both give the same explanation.
    btnOK->setToolTip(lblFault->text());
    // The constant false lets a loader report its failure and leave in one statement, before it
    // has touched a label of its preview.
    return false;
}

void TFileWin::ClearTestPreview() {
    for (QLabel* label : {lblCreationTest, lblNrOfMeas, lblType, lblBuilt, lblSN, lblManu, lblDesc, lblUser,
                          lblLoca, lblInvNr}) {
        label->clear();
        // QLabel's clear() leaves the hint alone, so the one given by setText has to be emptied
        // separately, or hovering would still show the previous file's value.
        label->setToolTip({});
    }
}

void TFileWin::ClearAnalysisPreview() {
    for (QLabel* label : {lblCreationAna, lblNrOfCrvs, lblCrvType, lblTitle, lblSrc, lblRcv, lblCrv1, lblCrv2}) {
        label->clear();
        label->setToolTip({});
    }
    memCoh->clear();
    CurveInfo->setTitle(ToWidgetText(FillPlaceholder(CurveInfoCaption.toStdString(), "%d", "0")));
    // Reset together with CurrentCurve: at 0 neither arrow button calls ShowCurveInfo, whose at()
    // would throw on the empty list.
    Curves.clear();
    CurrentCurve = 0;
}

namespace {

// Shared by the measurement and import previews. Texts and labels are paired by position alone, so
// this list and the label lists of both callers must keep one order. A caller's list with fewer
// than eight labels would still compile, with null pointers for the rest, and the loop would then
// call through them.
void showTest(const TTestData& test, QLabel* created, QLabel* count, const std::array<QLabel*, 8>& nameplate) {
    setText(created, DateTimeToDisplayText(test.CreationDate));
    setText(count, std::to_string(test.GetMeasurementCount()));
    const TDUTInfo& dut = test.DUTInfo;
    const std::array<const std::string*, 8> texts{&dut.Type,        &dut.Built, &dut.SerialNumber, &dut.Manufacturer,
                                                  &dut.Description, &dut.User,  &dut.Location,     &dut.InventoryNumber};
    for (std::size_t i = 0; i < texts.size(); ++i)
        setText(nameplate[i], *texts[i]);
}

}  // namespace

bool TFileWin::LoadTestPreview() {
    TTestData test;
    TFileFault fault = TFileFault::None;
    if (!test.LoadFromFile(FileName, &fault))
        return previewFailed(FileFaultReason(fault, StrNotValidMeasFile));
    showTest(test, lblCreationTest, lblNrOfMeas, {lblType, lblBuilt, lblSN, lblManu, lblDesc, lblUser, lblLoca, lblInvNr});
    return true;
}

bool TFileWin::LoadImportPreview() {
    TTestData test;
    bool read = false;
    // A kind without an importer here leaves read false and ends as a failed preview. No reason
    // comes back from the importers, so the user sees just the general message.
    switch (DocumentKind) {
        case TDocumentKind::IecXmlImport:
            read = ImportIecFile(test, FileName, false);
            break;
        case TDocumentKind::FraxImport:
            read = ImportFraxFile(test, FileName, false);
            break;
        case TDocumentKind::SfraImport:
            read = ImportSfraFile(test, FileName, false);
            break;
        default:
            break;
    }
    // The importers refuse a file that yields no measurement, so a read document always has one.
    if (!read)
        return previewFailed({});
    showTest(test, lblCreationTest, lblNrOfMeas, {lblType, lblBuilt, lblSN, lblManu, lblDesc, lblUser, lblLoca, lblInvNr});
    return true;
}

bool TFileWin::LoadAnalysisPreview() {
    TAnalysisData analysis;
    TFileFault fault = TFileFault::None;
    if (!analysis.LoadFromFile(FileName, &fault))
        return previewFailed(FileFaultReason(fault, StrNotValidAnaFile));
    const TCurveArray& curves = analysis.Curves;
    Curves.clear();
    // Slots count from 1 and may have gaps, while Curves holds only the used ones, in slot order.
    // With slots 2 and 5 used, the arrow buttons walk through k = 1 and 2; the slot numbers
    // themselves are not kept.
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot) {
        if (!curves.IsUsed(slot))
            continue;
        TCurveInfo info;
        info.Type = static_cast<std::int32_t>(curves.GetCurveType(slot));
        info.Title = curves.GetTitle(slot);
        switch (curves.GetCurveType(slot)) {
            case TCurveType::Measurement:
                info.Source = curves.GetMeasurement(slot).Config.SourceConnected;
                info.Receiver = curves.GetMeasurement(slot).Config.ReceiverConnected;
                break;
            case TCurveType::Difference:
                // There must be exactly two titles, since ShowCurveInfo reads them with at(0) and
                // at(1). The sources are numbered from 1 here, but from 0 for a coherence curve
                // below.
                info.Sources = {curves.GetSourceTitle(slot, 1), curves.GetSourceTitle(slot, 2)};
                break;
            case TCurveType::Coherence:
                for (std::int32_t i = 0; i < curves.GetCoherenceSourceCount(slot); ++i)
                    info.Sources.push_back(curves.GetCoherenceSourceTitle(slot, i));
                break;
        }
        Curves.push_back(std::move(info));
    }
    setText(lblCreationAna, DateTimeToDisplayText(analysis.DateTime));
    setText(lblNrOfCrvs, std::to_string(Curves.size()));
    // An analysis without used curves still counts as loaded; CurrentCurve is then 0, which keeps
    // both arrow buttons idle.
    CurrentCurve = Curves.empty() ? 0 : 1;
    if (CurrentCurve == 1)
        ShowCurveInfo(1);
    return true;
}

// k counts from 1, so curve k is element k - 1; with k = 0 the index wraps to a huge number and
// at() throws. The types 0, 1 and 2 tested below must stay the values of Measurement, Difference
// and Coherence in TCurveType, because LoadAnalysisPreview fills the source fields by those names.
void TFileWin::ShowCurveInfo(std::int32_t k) {
    const TCurveInfo& info = Curves.at(static_cast<std::size_t>(k - 1));
    CurveInfo->setTitle(ToWidgetText(FillPlaceholder(CurveInfoCaption.toStdString(), "%d", std::to_string(k))));
    setText(lblTitle, info.Title);
    pnRaw->setVisible(info.Type == 0);
    pnDiff->setVisible(info.Type == 1);
    pnCoh->setVisible(info.Type == 2);
    setText(lblCrvType, SelectCaptionItem(CurveTypeCaptions.toStdString(), info.Type, "\u00A4"));
    if (info.Type == 0) {
        setText(lblSrc, info.Source);
        setText(lblRcv, info.Receiver);
    } else if (info.Type == 1) {
        setText(lblCrv1, info.Sources.at(0));
        setText(lblCrv2, info.Sources.at(1));
    } else {
        memCoh->setPlainText(ToWidgetText(JoinLines(info.Sources)));
    }
}

void TFileWin::sbtnPrevClick() {
    // Stops at the first curve: from 2 it steps to 1, and at 1 or 0 nothing happens.
    if (CurrentCurve >= 2)
        ShowCurveInfo(--CurrentCurve);
}

void TFileWin::sbtnNextClick() {
    // The upper bound is read back from the label, so LoadAnalysisPreview must write it as a bare
    // number; with other text toInt() gives 0 and the button stops working. With "3" shown, the
    // last step is from 2 to 3.
    if (CurrentCurve >= 1 && CurrentCurve < lblNrOfCrvs->text().toInt())
        ShowCurveInfo(++CurrentCurve);
}
