/*
 * Renders a chart into a picture or an SVG document and writes it as BMP, JPEG, GIF or SVG. The
 * chart comes in as a callback that paints into any QPainter, so pictures and SVG share the same
 * drawing code. Every writer encodes completely into memory and passes the bytes to writeBytes
 * only if that worked, so a failed encoding never touches the target file. BMP and JPEG go through
 * Qt's image writer. GIF goes through giflib, after the picture has been reduced to a palette of
 * at most 256 colours.
 */
#include "ui/chart/chartimagefiles.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QImageWriter>
#include <QSvgGenerator>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/base/atomicfile.h"

namespace {

bool writeBytes(const QByteArray& bytes, const std::string& path, std::string& error) {
    // The std::string serves as a plain byte container and keeps zero bytes within the picture.
    return WriteFileAtomically(path, bytes.toStdString(), &error);
}

bool writeWithQt(const QImage& image, const char* format, int quality, const std::string& path,
                 std::string& error) {
    if (image.isNull()) {
        error = path + ": no picture to write";
        return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Minus one selects the format's default quality.
    writer.setQuality(quality);
    if (!writer.write(image)) {
        error = path + ": " + writer.errorString().toStdString();
        return false;
    }
    return writeBytes(bytes, path, error);
}

// One palette index per pixel, row by row.
struct TIndexedImage {
    // At most 256 entries, so that an index fits the single byte of a GifPixelType.
    std::vector<QRgb> Palette;
    std::vector<GifPixelType> Pixels;
};

int squaredDistance(QRgb a, QRgb b) {
    const int r = qRed(a) - qRed(b), g = qGreen(a) - qGreen(b), bl = qBlue(a) - qBlue(b);
    // At most 3 * 255 * 255 = 195075, well within an int. The root is not needed for comparing
    // distances.
    return r * r + g * g + bl * bl;
}

// More colours than a GIF holds: an even 6 x 6 x 6 colour cube for the rare ones (edges of
// smoothed text and lines) and the most frequent colours kept exactly, so that the background,
// the grid and the curves stay what they were.
std::vector<QRgb> reducedPalette(const std::unordered_map<QRgb, std::uint32_t>& counts) {
    std::vector<QRgb> palette;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(qRgb(r * 51, g * 51, b * 51));
    const std::size_t cubeSize = palette.size();
    std::vector<std::pair<QRgb, std::uint32_t>> byCount(counts.begin(), counts.end());
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        // Equal counts are ordered by colour value. The hash map's own order is unspecified, so
        // without this the choice among equally frequent colours could vary.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (const auto& [colour, count] : byCount) {
        if (palette.size() == 256)
            break;
        // Only the cube is searched, since the map's keys are unique and the colours added here
        // cannot repeat each other. A frequent colour already in the cube, such as white, uses up
        // none of the 40 places.
        if (std::find(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(cubeSize), colour) ==
            palette.begin() + static_cast<std::ptrdiff_t>(cubeSize))
            palette.push_back(colour);
    }
    return palette;
}

// The order of an exact palette is the hash map's and carries no meaning, because pixels find
// their entry through indexColours.
std::vector<QRgb> paletteOf(const std::unordered_map<QRgb, std::uint32_t>& counts) {
    if (counts.size() > 256)
        return reducedPalette(counts);
    std::vector<QRgb> palette;
    for (const auto& entry : counts)
        palette.push_back(entry.first);
    return palette;
}

TIndexedImage indexColours(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    std::unordered_map<QRgb, std::uint32_t> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The top byte of an RGB32 pixel is not part of the colour. Forcing it to 0xFF makes equal
        // colours share one key and matches the opaque values that qRgb builds.
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    TIndexedImage indexed;
    indexed.Palette = paletteOf(counts);
    std::unordered_map<QRgb, GifPixelType> indexOf;
    // The nearest entry is searched once for each distinct colour rather than for each pixel. In
    // an exact palette it has distance 0. In a reduced one (60, 60, 60) goes to (51, 51, 51) at
    // distance 243, unless a kept colour is nearer. The first of equally near entries wins.
    for (const auto& [colour, count] : counts) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < indexed.Palette.size(); ++i) {
            if (squaredDistance(colour, indexed.Palette[i]) < squaredDistance(colour, indexed.Palette[best]))
                best = i;
        }
        indexOf[colour] = static_cast<GifPixelType>(best);
    }
    // Both factors are widened before multiplying, so that a large picture cannot overflow an int.
    indexed.Pixels.reserve(static_cast<std::size_t>(image.width()) *
                           static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            indexed.Pixels.push_back(indexOf[line[x] | 0xFF000000u]);
    }
    return indexed;
}

int appendToBuffer(GifFileType* gif, const GifByteType* data, int length) {
    // UserData is the byte array given to EGifOpen. giflib takes any return value other than the
    // requested length as a write error.
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

struct TMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// GIF colour tables hold a power of two of entries.
std::unique_ptr<ColorMapObject, TMapDeleter> colourMap(const std::vector<QRgb>& palette) {
    // Five colours give a table of 8, and 256 fill it exactly. The smallest table has 2 entries,
    // and unused entries are black.
    int size = 2;
    while (size < static_cast<int>(palette.size()))
        size *= 2;
    std::vector<GifColorType> colours(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size(); ++i)
        colours[i] = {static_cast<GifByteType>(qRed(palette[i])),
                      static_cast<GifByteType>(qGreen(palette[i])),
                      static_cast<GifByteType>(qBlue(palette[i]))};
    // giflib copies the colours, so the vector may go. The result is null if memory runs out.
    return std::unique_ptr<ColorMapObject, TMapDeleter>(GifMakeMapObject(size, colours.data()));
}

// giflib has no text for codes it does not know.
std::string gifError(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "GIF error " + std::to_string(code);
}

bool encodeGif(const QImage& image, QByteArray& bytes, std::string& why) {
    TIndexedImage indexed = indexColours(image);
    const auto map = colourMap(indexed.Palette);
    if (!map) {
        why = "out of memory";
        return false;
    }
    int status = 0;
    GifFileType* gif = EGifOpen(&bytes, appendToBuffer, &status);
    if (!gif) {
        why = gifError(status);
        return false;
    }
    const int width = image.width();
    // giflib expects the screen, then the image, then its lines. The null map of the image makes
    // it use the screen's colour table. The first failure skips everything that follows.
    bool ok = EGifPutScreenDesc(gif, width, image.height(), map->BitsPerPixel, 0, map.get()) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, image.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < image.height(); ++y)
        ok = EGifPutLine(
                 gif, indexed.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                 width) == GIF_OK;
    // The code must be read before closing, which frees the encoder.
    if (!ok)
        why = gifError(gif->Error);
    // Closing writes the trailer and frees the encoder, also after a failure.
    if (EGifCloseFile(gif, &status) != GIF_OK && ok) {
        why = gifError(status);
        ok = false;
    }
    return ok;
}

}  // namespace

QImage RenderChartImage(const TChartRenderer& render, QSize size) {
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    // A new QImage is not initialised, so whatever the renderer leaves unpainted would otherwise
    // be random.
    image.fill(Qt::white);
    QPainter painter(&image);
    render(painter, QRect(QPoint(0, 0), size));
    return image;
}

QByteArray RenderChartSvg(const TChartRenderer& render, QSize size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // At the CSS pixel's 96 dpi a browser shows the picture at its size in pixels.
    generator.setResolution(96);
    generator.setSize(size);
    // The view box has the same numbers as the size, so one drawing unit is one pixel.
    generator.setViewBox(QRect(QPoint(0, 0), size));
    QPainter painter;
    if (!painter.begin(&generator))
        return {};
    render(painter, QRect(QPoint(0, 0), size));
    // The generator writes the document to the buffer when painting ends, so the bytes are
    // incomplete before this call.
    painter.end();
    return bytes;
}

bool WriteBitmapFile(const QImage& image, const std::string& path, std::string& error) {
    return writeWithQt(image, "bmp", -1, path, error);
}

bool WriteJpegFile(const QImage& image, const std::string& path, std::string& error) {
    return writeWithQt(image, "jpg", 100, path, error);
}

bool WriteGifFile(const QImage& image, const std::string& path, std::string& error) {
    // The encoder needs at least one pixel, since the nearest-colour search starts from palette
    // entry 0.
    if (image.isNull()) {
        error = path + ": no picture to write";
        return false;
    }
    QByteArray bytes;
    std::string why;
    if (!encodeGif(image, bytes, why)) {
        error = path + ": " + why;
        return false;
    }
    return writeBytes(bytes, path, error);
}

bool WriteSvgFile(const TChartRenderer& render, QSize size, const std::string& path, std::string& error) {
    if (size.isEmpty()) {
        error = path + ": no picture to write";
        return false;
    }
    const QByteArray bytes = RenderChartSvg(render, size);
    // RenderChartSvg reports a painter that could not start by returning no bytes.
    if (bytes.isEmpty()) {
        error = path + ": cannot draw the picture";
        return false;
    }
    return writeBytes(bytes, path, error);
}
