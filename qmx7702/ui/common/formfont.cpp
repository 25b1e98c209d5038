/*
 * Builds the font from its family alone, leaving size to Qt.
 */
#include "ui/common/formfont.h"

QFont FormFont() {
    return QFont(QStringLiteral("Arial"));
}
