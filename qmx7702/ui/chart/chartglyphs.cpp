/*
 * Draws the chart's button pictures and cursor crosses with QPainter and hands them out as shared
 * pixmaps. Each public function passes a name, a variant number and a drawing function to cached,
 * which looks in Qt's pixmap cache and draws only on a miss. The drawing functions start from a
 * transparent pixmap and set their own pens and brushes, because the small helpers leave the
 * painter's state changed. Pictures that depend on the background take the scheme as their
 * variant, while the tool glyphs use fixed colours.
 */
#include "ui/chart/chartglyphs.h"

#include <QPainter>
#include <QPixmapCache>
#include <QPolygonF>
#include <array>

namespace {

// Fixed inks for the tool glyphs and data labels, which have no variant per scheme.
const QColor ToolInk(40, 40, 40);
const QColor ToolAccent(0, 96, 192);

// Ink of pictures on the chart: light on the black scheme, dark on the white one.
QColor chartInk(int scheme) {
    return scheme == 0 ? QColor(220, 220, 220) : QColor(64, 64, 64);
}

QPixmap blank(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it must be filled before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Render hints belong to one painter, so each smooth picture calls this after creating its own.
// drawCursorCross leaves it out to keep its lines one sharp pixel wide.
void begin(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

// Draws in the painter's current pen, so the caller sets the colour first. The size is in pixels
// rather than points, which keeps the text fitting its box at any screen resolution.
void drawText(QPainter& painter, const QRectF& box, const QString& text, int pixelSize, bool bold = true) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text);
}

// A filled triangle pointing up (or down) inside the box.
void drawTriangle(QPainter& painter, const QRectF& box, bool up, const QColor& colour) {
    const QPolygonF triangle =
        up ? QPolygonF({QPointF(box.center().x(), box.top()), box.bottomRight(), box.bottomLeft()})
           : QPolygonF({box.topLeft(), box.topRight(), QPointF(box.center().x(), box.bottom())});
    // The pen stays off and the brush stays set afterwards, so a caller that draws more must set
    // both again.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(triangle);
}

QPixmap scaleGlyph(int scheme, bool up) {
    QPixmap pixmap = blank(40);
    QPainter painter(&pixmap);
    begin(painter);
    const QColor ink = chartInk(scheme);
    painter.setPen(QPen(ink, 2));
    // The two variants mirror each other about y = 20: up has its bar at y = 8 and the triangle
    // from 13 to 29, down has the bar at 32 and the triangle from 11 to 27.
    painter.drawLine(QPointF(12, up ? 8 : 32), QPointF(28, up ? 8 : 32));
    drawTriangle(painter, QRectF(13, up ? 13 : 11, 14, 16), up, ink);
    return pixmap;
}

// Axes with a small curve, shared by several tools.
void drawMiniChart(QPainter& painter) {
    // The lines meet at (6, 34). Callers draw this first, so that their arrows and letters lie
    // over it.
    painter.setPen(QPen(ToolInk, 2));
    painter.drawLine(QPointF(6, 6), QPointF(6, 34));
    painter.drawLine(QPointF(6, 34), QPointF(34, 34));
}

void drawArrow(QPainter& painter, QPointF from, QPointF to, const QColor& colour) {
    painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
    // The line runs backwards from the tip, so that both wings start there when their length and
    // angle change. An arrow from (20, 20) to (20, 6) has a line at 270 degrees and wings of 8
    // pixels at 305 and 235. The pen stays thick and coloured, so callers set it again before
    // drawing text.
    const QLineF line(to, from);
    QLineF wing1 = line;
    wing1.setLength(8);
    wing1.setAngle(line.angle() + 35);
    QLineF wing2 = line;
    wing2.setLength(8);
    wing2.setAngle(line.angle() - 35);
    painter.drawLine(wing1);
    painter.drawLine(wing2);
}

QPixmap drawCursorCross(int scheme) {
    // An odd size gives a true middle pixel, number 10. The arms cover 0 to 7 and 13 to 20 and end
    // on the small square from 7 to 13, whose inside stays transparent so that the marked point
    // shows through.
    QPixmap pixmap = blank(21);
    QPainter painter(&pixmap);
    const QColor ink = scheme == 0 ? QColor(255, 255, 255) : QColor(0, 0, 0);
    painter.setPen(QPen(ink, 1));
    painter.drawLine(10, 0, 10, 7);
    painter.drawLine(10, 13, 10, 20);
    painter.drawLine(0, 10, 7, 10);
    painter.drawLine(13, 10, 20, 10);
    painter.drawRect(7, 7, 6, 6);
    return pixmap;
}

QPixmap drawTools(int scheme) {
    QPixmap pixmap = blank(40);
    QPainter painter(&pixmap);
    begin(painter);
    const QColor ink = chartInk(scheme);
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(5, 9, 30, 22), 4, 4);
    painter.setBrush(ink);
    // The dots lie at x = 12, 20 and 28.
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(12.0 + 8.0 * i, 20.0), 2.5, 2.5);
    return pixmap;
}

QPixmap drawMoveArrow(int degrees) {
    QPixmap pixmap = blank(40);
    QPainter painter(&pixmap);
    begin(painter);
    // Moving the origin to the centre before rotating makes the arrow turn about the middle of the
    // picture.
    painter.translate(20, 20);
    // Qt turns clockwise for positive angles because y grows downwards, hence the minus sign. At
    // 90 degrees the tip (12, 0) lands on pixel position (20, 8), which is up.
    painter.rotate(-degrees);
    // The translucent grey disc with its white rim gives the white arrow its own contrast, so this
    // picture needs no variant per scheme.
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
    painter.setBrush(QColor(96, 96, 96, 160));
    painter.drawEllipse(QPointF(0, 0), 17, 17);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawPolygon(QPolygonF({QPointF(12, 0), QPointF(-2, -9), QPointF(-2, -4), QPointF(-11, -4),
                                   QPointF(-11, 4), QPointF(-2, 4), QPointF(-2, 9)}));
    return pixmap;
}

QPixmap drawTool(TToolGlyph glyph) {
    QPixmap pixmap = blank(40);
    QPainter painter(&pixmap);
    begin(painter);
    // Every enumerator has a case. A value outside the enumeration would leave the picture fully
    // transparent.
    switch (glyph) {
        case TToolGlyph::AutoScale:
            drawMiniChart(painter);
            drawArrow(painter, QPointF(20, 20), QPointF(20, 6), ToolAccent);
            drawArrow(painter, QPointF(20, 20), QPointF(20, 31), ToolAccent);
            // drawArrow left its accent pen behind, and the letter would take that colour.
            painter.setPen(ToolInk);
            drawText(painter, QRectF(20, 10, 20, 16), QStringLiteral("A"), 13);
            break;
        case TToolGlyph::LeftLog:
        case TToolGlyph::BottomLog: {
            // Both glyphs share the word and differ only in the axis letter below it.
            const bool left = glyph == TToolGlyph::LeftLog;
            painter.setPen(ToolInk);
            drawText(painter, QRectF(0, 4, 40, 18), QStringLiteral("log"), 14);
            painter.setPen(ToolAccent);
            drawText(painter, QRectF(0, 20, 40, 18), left ? QStringLiteral("Y") : QStringLiteral("X"), 15);
            break;
        }
        case TToolGlyph::ShowFreq:
            painter.setPen(ToolInk);
            drawText(painter, QRectF(0, 0, 40, 40), QStringLiteral("Hz"), 16);
            break;
        case TToolGlyph::ShowOff:
            painter.setPen(ToolInk);
            drawText(painter, QRectF(0, 0, 40, 40), QStringLiteral("1.2"), 14);
            // The slash comes last so that it crosses the text.
            painter.setPen(QPen(QColor(200, 0, 0), 3));
            painter.drawLine(QPointF(8, 32), QPointF(32, 8));
            break;
        case TToolGlyph::SaveImage:
            painter.setPen(QPen(ToolInk, 1.5));
            // Painted from back to front: the body first, then the two light rectangles over it,
            // which share the brush set in between.
            painter.setBrush(QColor(90, 120, 170));
            painter.drawRect(QRectF(7, 7, 26, 26));
            painter.setBrush(QColor(235, 235, 235));
            painter.drawRect(QRectF(12, 7, 16, 10));
            painter.drawRect(QRectF(11, 22, 18, 11));
            break;
        case TToolGlyph::FreqRange:
            drawMiniChart(painter);
            drawArrow(painter, QPointF(20, 22), QPointF(9, 22), ToolAccent);
            drawArrow(painter, QPointF(20, 22), QPointF(33, 22), ToolAccent);
            painter.setPen(ToolInk);
            drawText(painter, QRectF(8, 2, 28, 14), QStringLiteral("f"), 13);
            break;
        case TToolGlyph::ZoomBack:
        case TToolGlyph::ZoomOff: {
            painter.setPen(QPen(ToolInk, 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(17, 17), 10, 10);
            painter.drawLine(QPointF(24, 24), QPointF(34, 34));
            // This pen is for the text of ZoomOff, since drawArrow sets its own.
            painter.setPen(ToolAccent);
            if (glyph == TToolGlyph::ZoomBack)
                drawArrow(painter, QPointF(22, 17), QPointF(11, 17), ToolAccent);
            else
                drawText(painter, QRectF(7, 7, 20, 20), QStringLiteral("1:1"), 9);
            break;
        }
        case TToolGlyph::ArrowOn:
        case TToolGlyph::ArrowOff: {
            const QColor colour = glyph == TToolGlyph::ArrowOn ? ToolAccent : QColor(150, 150, 150);
            drawArrow(painter, QPointF(20, 20), QPointF(20, 5), colour);
            drawArrow(painter, QPointF(20, 20), QPointF(20, 35), colour);
            drawArrow(painter, QPointF(20, 20), QPointF(5, 20), colour);
            drawArrow(painter, QPointF(20, 20), QPointF(35, 20), colour);
            // The off variant is the same cross of arrows in grey with a red slash over it.
            if (glyph == TToolGlyph::ArrowOff) {
                painter.setPen(QPen(QColor(200, 0, 0), 3));
                painter.drawLine(QPointF(8, 32), QPointF(32, 8));
            }
            break;
        }
        case TToolGlyph::PrintImage:
            painter.setPen(QPen(ToolInk, 1.5));
            painter.setBrush(QColor(250, 250, 250));
            // The order matters here too: the body hides the lower end of the upper sheet, and the
            // lower sheet is drawn over the body.
            painter.drawRect(QRectF(12, 5, 16, 12));
            painter.setBrush(QColor(150, 150, 150));
            painter.drawRoundedRect(QRectF(5, 15, 30, 14), 3, 3);
            painter.setBrush(QColor(250, 250, 250));
            painter.drawRect(QRectF(12, 25, 16, 10));
            break;
    }
    return pixmap;
}

QPixmap drawDataLabel(int index) {
    // The position is the display kind, so index 3 gives "mS". The array's size is
    // DataLabelGlyphCount: raising that constant without adding a text leaves a null entry, which
    // fromUtf8 turns into an empty label.
    static const std::array<const char*, DataLabelGlyphCount> labels = {"dB",  "\u00B0", "\u03A9", "mS",
                                                                        "1/M", "U1",     "U2"};
    QPixmap pixmap = blank(32);
    // An index outside the table gives an empty 32 x 32 picture instead of reading past the array.
    if (index < 0 || index >= DataLabelGlyphCount)
        return pixmap;
    QPainter painter(&pixmap);
    begin(painter);
    painter.setPen(QPen(ToolInk, 1));
    painter.setBrush(QColor(255, 255, 225));
    // Half-pixel coordinates put the one-pixel frame exactly on whole pixels. With smoothing on,
    // whole coordinates would blur it over two.
    painter.drawRect(QRectF(2.5, 6.5, 27, 19));
    painter.setPen(ToolInk);
    drawText(painter, QRectF(2, 6, 28, 20), QString::fromUtf8(labels[static_cast<std::size_t>(index)]), 12);
    return pixmap;
}

// Every chart shows the same pictures: each is drawn once and then shared through Qt's pixmap
// cache (drawn again only should the cache have let it go).
template <typename Draw>
QPixmap cached(const QString& name, int variant, Draw draw) {
    // The cache is shared by the whole application, so the key carries a prefix. The name must
    // differ for each drawing function and the variant for each picture it can draw, as in
    // "chartglyph/move/90", or one picture would be returned for another.
    const QString key = QStringLiteral("chartglyph/%1/%2").arg(name).arg(variant);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = draw();
        // The result of the insertion is not needed: if the cache refuses the pixmap, the caller
        // still gets it and the next call draws it again.
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

}  // namespace

QPixmap CursorCrossGlyph(int scheme) {
    // Capturing by reference works because cached runs the function before it returns and does not
    // keep it.
    return cached(QStringLiteral("cross"), scheme, [&] { return drawCursorCross(scheme); });
}

QPixmap ToolsGlyph(int scheme) {
    return cached(QStringLiteral("tools"), scheme, [&] { return drawTools(scheme); });
}

QPixmap ScaleUpGlyph(int scheme) {
    return cached(QStringLiteral("scaleup"), scheme, [&] { return scaleGlyph(scheme, true); });
}

QPixmap ScaleDownGlyph(int scheme) {
    return cached(QStringLiteral("scaledown"), scheme, [&] { return scaleGlyph(scheme, false); });
}

QPixmap MoveArrowGlyph(int degrees) {
    // The angle is used as given, so 90 and 450 look alike but are cached as two pictures.
    return cached(QStringLiteral("move"), degrees, [&] { return drawMoveArrow(degrees); });
}

QPixmap ToolGlyph(TToolGlyph glyph) {
    return cached(QStringLiteral("tool"), static_cast<int>(glyph), [&] { return drawTool(glyph); });
}

void DrawToolGlyphs() {
    // Relies on the enumerators being numbered from 0 without gaps and on PrintImage being the
    // last. A glyph added after it is not drawn ahead unless this bound moves too.
    for (int glyph = 0; glyph <= static_cast<int>(TToolGlyph::PrintImage); ++glyph)
        ToolGlyph(static_cast<TToolGlyph>(glyph));
}

QPixmap DataLabelGlyph(int index) {
    return cached(QStringLiteral("datalabel"), index, [&] { return drawDataLabel(index); });
}
