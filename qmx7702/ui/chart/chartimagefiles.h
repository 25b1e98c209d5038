#pragma once
// Chart pictures for the screen's copies, image files and reports; one drawing path for each.
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <functional>
#include <string>

// Draws the chart into the painter, filling target.
using TChartRenderer = std::function<void(QPainter& painter, const QRect& target)>;

// On white, RGB32.
QImage RenderChartImage(const TChartRenderer& render, QSize size);
// An SVG document of the given size: the metafile of the chart.
QByteArray RenderChartSvg(const TChartRenderer& render, QSize size);

// Each writes to a temporary name beside path and renames it; false with the reason on failure,
// and the target as it was.
bool WriteBitmapFile(const QImage& image, const std::string& path, std::string& error);
bool WriteJpegFile(const QImage& image, const std::string& path, std::string& error);  // quality 100
// Exact colours up to 256 of them (a chart has few); more are reduced to a palette.
bool WriteGifFile(const QImage& image, const std::string& path, std::string& error);
bool WriteSvgFile(const TChartRenderer& render, QSize size, const std::string& path, std::string& error);
