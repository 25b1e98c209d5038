#include "ui/dialogs/logopanel.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <algorithm>

#include "core/base/language.h"
#include "core/base/texthelpers.h"
#include "ui/common/formtranslation.h"

namespace {

constexpr int labelGap = 16;
constexpr int titleX = 24;
constexpr int valueX = 150;
constexpr int firstLineY = 232;
constexpr int lineStep = 24;


QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int line) {
    auto* created = new QLabel(text, parent);
    created->setObjectName(QString::fromLatin1(name));
    created->move(x, firstLineY + line * lineStep);
    created->adjustSize();
    return created;
}

void setText(QLabel& target, const std::string& text) {
    target.setText(QString::fromStdString(text));
    target.adjustSize();
}

}  // namespace

// Kept in Qt's pixmap cache, which goes with the application.
QPixmap LogoPicture() {
    // The cache has a size limit and may drop the picture; it is then simply drawn again.
    const QString key = QStringLiteral("logo");
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = QPixmap(TLogoPanel::PictureWidth, TLogoPanel::PictureHeight);
    // A new pixmap's content is undefined, so it needs a ground before the drawing goes over it.
    picture.fill(Qt::white);
    QSvgRenderer renderer(QStringLiteral(":/pictures/Logo.svg"));
    {
        // The block ends the painter before the picture is copied into the cache.
        QPainter painter(&picture);
        renderer.render(&painter);
    }
    QPixmapCache::insert(key, picture);
    return picture;
}

TLogoPanel::TLogoPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("LogoPanel");
    setFixedSize(PictureWidth, PictureHeight);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(LogoPicture());
    Image1->setGeometry(0, 0, PictureWidth, PictureHeight);

    // Labels have no background of their own, so they stand transparent over the picture.
    QLabel* const titles[] = {label(this, "Label1", "Copyright", titleX, 0),
                              label(this, "Label3", "Software Version", titleX, 1),
                              Label2 = label(this, "Label2", "Serial Number", titleX, 2)};
    lbCopyright = label(this, "lbCopyright", QString(), valueX, 0);
    lbCompany = label(this, "lbCompany", QString(), valueX, 0);
    lbSWVersion = label(this, "lbSWVersion", QString(), valueX, 1);
    lbSN = label(this, "lbSN", QString(), valueX, 2);
    Label2->hide();
    lbSN->hide();
    // Translated before the measuring below, because the titles' widths decide where the values
    // go.
    if (Lang)
        TranslateFrame(*Lang, *this);
    // Sized to the translated titles, and the values right of the widest of them.
    int valuesAt = valueX;
    // A title 140 pixels wide ends at 24 + 140 = 164, and with the gap the values move to 180; if
    // all titles are short they stay at 150. The hidden serial title is measured too, so the
    // values need not shift when it appears.
    for (QLabel* title : titles) {
        title->adjustSize();
        valuesAt = std::max(valuesAt, title->x() + title->width() + labelGap);
    }
    for (QLabel* value : {lbCopyright, lbCompany, lbSWVersion, lbSN})
        value->move(valuesAt, value->y());
}

void TLogoPanel::ShowVersionInfo(const std::string& serial) {
    ShowVersionInfo(serial, ExecutableVersionInfo());
}

void TLogoPanel::ShowVersionInfo(const std::string& serial, const TVersionInfo& version) {
    setText(*lbCopyright, version.LegalCopyright);
    setText(*lbCompany, version.CompanyName);
    lbCompany->move(lbCopyright->x() + lbCopyright->width() + labelGap, lbCopyright->y());
    setText(*lbSWVersion, ShownSoftwareVersion(version.FileVersion));
    const bool withSerial = !IsBlank(serial);
    setText(*lbSN, withSerial ? serial : std::string());
    Label2->setVisible(withSerial);
    lbSN->setVisible(withSerial);
}
