#pragma once
// The glyphs of the analysis commands' buttons, drawn here rather than shipped as files; they
// stay when a narrow top bar hides the captions.
#include <QIcon>

// command: 1 add curve, 2 remove curve, 3 cursors, 4 difference, 5 coherence, 6 processing,
// 7 comparison.
QIcon AnalysisCommandGlyph(int command);
