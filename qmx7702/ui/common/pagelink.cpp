/*
 * Makes an ordinary label look like a link through font, colour and cursor; it attaches no click
 * handling itself.
 */
#include "ui/common/pagelink.h"

QLabel* CreatePageLink(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName("lblPage");
    QFont bold = label->font();
    bold.setBold(true);
    bold.setUnderline(true);
    label->setFont(bold);
    label->setStyleSheet("color: #1f4e9c");
    label->setCursor(Qt::PointingHandCursor);
    return label;
}
