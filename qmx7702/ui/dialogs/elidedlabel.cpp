/*
 * Draws a label's text shortened to the width it has at the moment. Painting and IsElided both go
 * through shownText, which works from the current width on each call, so they agree after a
 * resize.
 */
#include "ui/dialogs/elidedlabel.h"

#include <QPainter>

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {}

QSize TElidedLabel::minimumSizeHint() const {
    // Room for the ellipsis alone; the layout gives the rest as it can.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + contentsMargins().left() + contentsMargins().right(),
            QLabel::minimumSizeHint().height()};
}

bool TElidedLabel::IsElided() const {
    return shownText() != text();
}

QString TElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// QLabel's own painting is left out, since it would draw the whole text; the frame must therefore
// be drawn here.
void TElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shownText());
}
