// qmxmanual SOURCE.md IMAGES OUT.pdf: renders the user manual from its Markdown source into a PDF
// file, with the pictures the source names taken from the folder IMAGES. The build runs it; a
// picture that is missing fails it, so that the manual never ships with a hole.
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace {

// The widest picture in document units: within the A4 text width between the margins.
constexpr double kPictureWidth = 470.0;
constexpr double kMarginMillimetres = 18.0;

int fail(const QString& text) {
    std::fprintf(stderr, "qmxmanual: %s\n", qPrintable(text));
    return 1;
}

// Loads every picture the document names from the folder, scaled down to the text width; names
// the first that is missing.
bool loadPictures(QTextDocument& document, const QString& folder, QString& missing) {
    struct TPicture {
        int Position;
        int Length;
        QTextImageFormat Format;
    };
    // Gathered first: a format set while walking would change the fragments being walked.
    std::vector<TPicture> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const QTextFragment fragment = it.fragment(); fragment.isValid() && fragment.charFormat().isImageFormat())
                pictures.push_back({fragment.position(), fragment.length(), fragment.charFormat().toImageFormat()});
    std::set<QString> loaded;
    for (TPicture& picture : pictures) {
        const QString name = picture.Format.name();
        const QImage image(folder + "/" + name);
        if (image.isNull()) {
            missing = folder + "/" + name;
            return false;
        }
        if (loaded.insert(name).second)
            document.addResource(QTextDocument::ImageResource, QUrl(name), image);
        const double scale = std::min(1.0, kPictureWidth / image.width());
        picture.Format.setWidth(image.width() * scale);
        picture.Format.setHeight(image.height() * scale);
        QTextCursor cursor(&document);
        cursor.setPosition(picture.Position);
        cursor.setPosition(picture.Position + picture.Length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.Format);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Fonts and pictures need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: qmxmanual SOURCE.md IMAGES OUT.pdf\n");
        return 2;
    }
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    const QString images = QString::fromLocal8Bit(argv[2]);
    const QString outPath = QString::fromLocal8Bit(argv[3]);

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(sourcePath + ": " + source.errorString());
    QTextDocument document;
    QFont font("DejaVu Sans");
    font.setPointSizeF(10.0);
    document.setDefaultFont(font);
    document.setMarkdown(QString::fromUtf8(source.readAll()), QTextDocument::MarkdownDialectGitHub);
    if (document.isEmpty())
        return fail(sourcePath + ": no text");
    QString missing;
    if (!loadPictures(document, images, missing))
        return fail(missing + ": no such picture");

    // Written beside the target and renamed, so that a failed run leaves the old manual whole.
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        return fail(outPath + ": " + out.errorString());
    {
        QPdfWriter writer(&out);
        writer.setTitle("QMX7702 User Manual");
        writer.setCreator("qmxmanual");
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres,
                                                   kMarginMillimetres),
                                         QPageLayout::Millimeter));
        // Pages follow the writer's page, each numbered at its foot.
        document.print(&writer);
    }
    if (!out.commit())
        return fail(outPath + ": " + out.errorString());
    std::printf("%s\n", qPrintable(QFileInfo(outPath).absoluteFilePath()));
    return 0;
}
