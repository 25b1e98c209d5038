#pragma once
// The pictures of the chart's buttons and cursor crosses, drawn in code once per process. Pictures
// that lie on the chart come in a variant per colour scheme (0 black background, 1 white).
#include <QPixmap>

enum class TToolGlyph {
    AutoScale,
    LeftLog,
    ShowFreq,
    ShowOff,
    SaveImage,
    FreqRange,
    BottomLog,
    ZoomBack,
    ZoomOff,
    ArrowOn,
    ArrowOff,
    PrintImage,
};

// 21 x 21, transparent around the cross.
QPixmap CursorCrossGlyph(int scheme);
// 40 x 40 images at the chart's left edge.
QPixmap ToolsGlyph(int scheme);
QPixmap ScaleUpGlyph(int scheme);
QPixmap ScaleDownGlyph(int scheme);
// 40 x 40 arrow pointing at the angle in degrees (0 right, 90 up).
QPixmap MoveArrowGlyph(int degrees);
// 40 x 40 glyphs of the tools panel.
QPixmap ToolGlyph(TToolGlyph glyph);
// Draws every glyph of the tools panel ahead of the first chart.
void DrawToolGlyphs();
// 32 x 32 Show Data glyph per display kind: magnitude, phase, impedance, admittance, ratio, source
// voltage, receiver voltage.
constexpr int DataLabelGlyphCount = 7;
QPixmap DataLabelGlyph(int index);
