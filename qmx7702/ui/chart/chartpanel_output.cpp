#include <qcustomplot.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPicture>
#include <QPrinter>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/base/folders.h"
#include "core/base/messages.h"
#include "core/base/texthelpers.h"
#include "core/base/userdialogs.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartpanel_parts.h"
#include "ui/chart/chartprinting.h"
#include "ui/chart/chartsettings.h"
#include "ui/common/windowdialogs.h"

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

TChartRenderer TChartPanel::Renderer() {
    return [this](QPainter& painter, const QRect& target) { RenderChart(painter, target); };
}

QSize TChartPanel::chartImageSize() {
    // A panel that was never shown has not laid out its chart yet.
    if (Chart->geometry() != rect())
        Chart->setGeometry(rect());
    return Chart->size();
}

void TChartPanel::RenderChart(QPainter& painter, const QRect& target) {
    const QSize size = chartImageSize();
    if (size.isEmpty() || target.isEmpty())
        return;
    // Laid out at the image's size before it is drawn, so that the drawing chooses its ticks for
    // that size (a panel never shown has no size of its own yet).
    Chart->setViewport(QRect(QPoint(0, 0), size));
    replotNow();
    // The chart draws through its own painter; a picture carries those drawing commands, as
    // vectors, into whatever painter the output has.
    QPicture picture;
    {
        QCPPainter recorder(&picture);
        recorder.setModes(QCPPainter::pmVectorized | QCPPainter::pmNoCaching | QCPPainter::pmNonCosmetic);
        Chart->toPainter(&recorder, size.width(), size.height());
    }
    // Playing a picture scales it by the device's resolution against the picture's own; the
    // target alone decides the size here.
    const QPaintDevice* device = painter.device();
    const double dpiX = static_cast<double>(picture.logicalDpiX()) / device->logicalDpiX();
    const double dpiY = static_cast<double>(picture.logicalDpiY()) / device->logicalDpiY();
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(dpiX * target.width() / size.width(), dpiY * target.height() / size.height());
    painter.drawPicture(0, 0, picture);
    painter.restore();
}

bool TChartPanel::SaveAsBitmap(const std::string& path, std::string& error) {
    return WriteBitmapFile(RenderChartImage(Renderer(), chartImageSize()), path, error);
}

bool TChartPanel::SaveAsGif(const std::string& path, std::string& error) {
    return WriteGifFile(RenderChartImage(Renderer(), chartImageSize()), path, error);
}

bool TChartPanel::SaveAsJpeg(const std::string& path, std::string& error) {
    return WriteJpegFile(RenderChartImage(Renderer(), chartImageSize()), path, error);
}

bool TChartPanel::SaveAsMetafile(const std::string& path, std::string& error) {
    return WriteSvgFile(Renderer(), chartImageSize(), path, error);
}

bool TChartPanel::PrintImage(QPrinter& printer, std::string& error) {
    return PrintChart(printer, Renderer(), Chart->objectName(), error);
}

void TChartPanel::ChartMouseUp() {
    if (ScreenshotType == 0) {
        QGuiApplication::clipboard()->setImage(RenderChartImage(Renderer(), chartImageSize()));
        UiDialogs().ShowMessage(TMessageKind::Information, StrCopyBmpDone);
    } else if (ScreenshotType == 1) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/svg+xml"), RenderChartSvg(Renderer(), chartImageSize()));
        QGuiApplication::clipboard()->setMimeData(data);
        UiDialogs().ShowMessage(TMessageKind::Information, StrCopyWmfDone);
    }
}

void TChartPanel::sbtnSaveImageClick() {
    EnsureImageFolder();
    const std::optional<std::string> path =
        Dialogs().ExecuteSave(TDocumentKind::Image, ImageFolder, TExistingFileQuestion::Overwrite,
                              ImageFileExt, ".bmp|.gif|.jpg|.svg");
    if (!path)
        return;
    if (const std::string folder = ExtractFolder(*path); !folder.empty())
        ImageFolder = folder;
    ImageFileExt = std::filesystem::path(*path).extension().string();
    // A name typed in capitals names the same type of file.
    const std::string extension = lowerCase(ImageFileExt);
    std::string error;
    bool written = true;
    if (extension == ".bmp")
        written = SaveAsBitmap(*path, error);
    else if (extension == ".gif")
        written = SaveAsGif(*path, error);
    else if (extension == ".jpg")
        written = SaveAsJpeg(*path, error);
    else if (extension == ".svg")
        written = SaveAsMetafile(*path, error);
    if (!written)
        UiDialogs().ShowMessage(TMessageKind::Error, error);
}

void TChartPanel::sbtnPrintImageClick() {
    QPrinter printer(QPrinter::HighResolution);
    std::string error;
    if (!PrintImage(printer, error) && !error.empty())
        UiDialogs().ShowMessage(TMessageKind::Error, error);
}
