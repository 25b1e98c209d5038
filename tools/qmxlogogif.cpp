// Writes the reports' "Logo.gif" from the logo's vector source, at the width a report heads with:
//     qmxlogogif <Logo.svg> <Logo.gif>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdlib>
#include <iostream>
#include <string>

#include "ui/chart/chartimagefiles.h"

namespace {
constexpr int kLogoWidth = 240;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qmxlogogif <Logo.svg> <Logo.gif>\n";
        return 2;
    }
    // Set before the application is built, which picks its platform then; the final 0 keeps a
    // value the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    QSvgRenderer logo(QString::fromLocal8Bit(argv[1]));
    if (!logo.isValid()) {
        std::cerr << argv[1] << ": not a readable SVG picture\n";
        return 1;
    }
    const QSize source = logo.defaultSize();
    // Height follows the source's proportions in whole pixels, rounded down: a 500 by 201 source
    // gives 240 * 201 / 500 = 96.
    QImage image(kLogoWidth, kLogoWidth * source.height() / source.width(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and transparent parts of the logo let this white show.
    image.fill(Qt::white);
    {
        // The block ends the painter, finishing its work on the image before WriteGifFile reads
        // it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        logo.render(&painter);
    }
    std::string error;
    if (!WriteGifFile(image, argv[2], error)) {
        std::cerr << error << '\n';
        return 1;
    }
    return 0;
}
