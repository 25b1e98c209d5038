/*
 * Converts chart colours between the packed 0x00BBGGRR number and QColor, and holds the colour
 * tables that go with the black and the white chart background. Both tables are indexed by scheme
 * first, so one scheme number picks a matching background, grid and set of curve colours.
 */
#include "ui/chart/chartcolors.h"

QColor ToQColor(TColor colour) {
    // Red sits in the lowest byte: 0x000080FF gives red 255, green 128, blue 0. The top byte is
    // ignored and the result is opaque.
    return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                  static_cast<int>((colour >> 16) & 0xFFu));
}

TColor FromQColor(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return RGBColor(static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                    static_cast<std::uint8_t>(rgb.blue()));
}

// The values follow the order of the fields in TColorScheme.
const std::array<TColorScheme, 2> ColorSchemes = {{
    {RGBColor(0, 0, 0), RGBColor(255, 255, 255), RGBColor(80, 80, 80), RGBColor(144, 144, 144),
     RGBColor(80, 80, 80), RGBColor(48, 48, 48), RGBColor(32, 32, 32)},
    {RGBColor(255, 255, 255), RGBColor(0, 0, 0), RGBColor(192, 192, 192), RGBColor(128, 128, 128),
     RGBColor(192, 192, 192), RGBColor(216, 216, 216), RGBColor(232, 232, 232)},
}};

const std::array<std::array<TColor, 10>, 2> DefaultCurveColors = {{
    {RGBColor(0, 255, 0), RGBColor(255, 80, 80), RGBColor(112, 112, 255), RGBColor(255, 96, 255),
     RGBColor(255, 255, 0), RGBColor(96, 176, 176), RGBColor(192, 128, 128), RGBColor(112, 208, 255),
     RGBColor(176, 160, 208), RGBColor(255, 128, 0)},
    {RGBColor(0, 128, 0), RGBColor(255, 0, 0), RGBColor(0, 0, 255), RGBColor(255, 0, 255),
     RGBColor(128, 128, 0), RGBColor(64, 128, 128), RGBColor(128, 64, 64), RGBColor(0, 128, 192),
     RGBColor(112, 80, 160), RGBColor(255, 128, 0)},
}};
