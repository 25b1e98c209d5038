/*
 * Asks for the page set-up, works out the area inside the chosen margins and has the given
 * renderer draw one page there. MarginToDots turns the margins into dots, and PrintRectangle takes
 * them off the sheet's size. Failures return false with a message, a cancelled set-up returns
 * false without one.
 */
#include "ui/chart/chartprinting.h"

#include <QMarginsF>
#include <QPainter>
#include <QPrinter>
#include <cmath>
#include <exception>

#include "ui/common/windowdialogs.h"

std::int32_t MarginToDots(double hundredthsOfMillimetre) {
    // 2540 is one inch and gives 600 dots; 1000, or 10 mm, comes to 236.2 and gives 236.
    return static_cast<std::int32_t>(
        std::nearbyint(hundredthsOfMillimetre / 100.0 / 25.4 * PrintDotsPerInch));
}

QRect PrintRectangle(double left, double top, double right, double bottom, QSize pageDots) {
    // QRect takes both corners as inside: on 4960 dots with 236 off each side it runs from 236 to
    // 4723, 4488 wide.
    return QRect(
        QPoint(MarginToDots(left), MarginToDots(top)),
        QPoint(pageDots.width() - MarginToDots(right) - 1, pageDots.height() - MarginToDots(bottom) - 1));
}

bool PrintChart(QPrinter& printer, const TChartRenderer& render, const QString& jobTitle,
                std::string& error) {
    error.clear();
    // The painter works on the whole sheet, so the margins chosen are measured from its edges; in
    // this mode the layout also takes margins below the printer's minimum, such as 0.
    printer.setFullPage(true);
    printer.setResolution(PrintDotsPerInch);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!UiDialogs().ExecutePageSetup(printer))
        return false;

    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter) * 100.0;
    const QRect target = PrintRectangle(margins.left(), margins.top(), margins.right(), margins.bottom(),
                                        printer.paperRect(QPrinter::DevicePixel).toRect().size());
    // Empty when opposite margins meet or cross.
    if (target.isEmpty()) {
        error = "The margins leave no room on the page.";
        return false;
    }
    printer.setDocName(jobTitle);
    QPainter painter;
    if (!painter.begin(&printer)) {
        error = "Cannot start the print job \"" + jobTitle.toStdString() + "\".";
        return false;
    }
    // Exceptions stop here so that the job already begun is aborted and its painter ended.
    try {
        render(painter, target);
    } catch (const std::exception& e) {
        error = std::string("Cannot draw the chart for printing: ") + e.what();
    } catch (...) {
        error = "Cannot draw the chart for printing.";
    }
    if (!error.empty()) {
        // Abort comes before end(), which would otherwise finish the job as a normal one.
        printer.abort();
        painter.end();
        return false;
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        error = "The print job \"" + jobTitle.toStdString() + "\" failed.";
        return false;
    }
    return true;
}
