#pragma once
// Printing a chart onto one page inside the margins chosen in the page set-up.
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <string>

#include "ui/chart/chartimagefiles.h"

class QPrinter;

// The printer's resolution the margins are converted with.
constexpr int PrintDotsPerInch = 600;

// Margins in hundredths of a millimetre (as the page set-up reports them) to dots at 600 dpi,
// rounded half to even.
std::int32_t MarginToDots(double hundredthsOfMillimetre);
// The rectangle inside the margins (hundredths of a millimetre) on a page of pageDots:
// left = left dots, top = top dots, right = page width - right dots - 1,
// bottom = page height - bottom dots - 1 (right and bottom inclusive).
QRect PrintRectangle(double left, double top, double right, double bottom, QSize pageDots);
// Page set-up through UiDialogs().ExecutePageSetup (millimetres, margins 0), then one print job
// titled jobTitle into the rectangle. False on Cancel (error empty) or on failure (job aborted,
// error set).
bool PrintChart(QPrinter& printer, const TChartRenderer& render, const QString& jobTitle, std::string& error);
