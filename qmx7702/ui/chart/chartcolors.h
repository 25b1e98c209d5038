#pragma once
// Colours of the charts, kept as the settings file keeps them: 0x00BBGGRR.
#include <QColor>
#include <array>
#include <cstdint>

using TColor = std::uint32_t;

constexpr TColor RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

QColor ToQColor(TColor colour);
// The alpha channel is dropped.
TColor FromQColor(const QColor& colour);

struct TColorScheme {
    TColor Background;  // chart, title, foot and legend area
    TColor Text;        // texts, axis lines, axis titles and labels
    TColor LegendFrame;
    TColor AxisTicks;
    TColor MinorTicks;
    TColor Grid;
    TColor MinorGrid;
};

// Index = ChartBackground: 0 black background, 1 white.
extern const std::array<TColorScheme, 2> ColorSchemes;
// [scheme][curve - 1]; entry 0 is also the measurement curve's default.
extern const std::array<std::array<TColor, 10>, 2> DefaultCurveColors;
