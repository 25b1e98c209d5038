#pragma once
// The measurement page's small images, drawn here rather than shipped as files.
#include <QIcon>
#include <QPixmap>

// The state lamp: 0 off, 1 standby, 2 running, 3 paused.
QPixmap StateLampImage(int index);
// Beside a sequence row's number: a ticked box for a row that runs, an empty one for one that
// does not.
QPixmap RowSelectionImage(bool enabled);
// One per tab of the page, 0 Setup to 5 Options.
QIcon PageTabImage(int tab);
// The run buttons' glyphs, 1 Start, 2 Pause, 3 Stop; they stay when a narrow bar hides the captions.
QIcon RunButtonGlyph(int button);
// The probes' leads with their clips short-circuited; grounded adds the earth at the joint.
QPixmap ShortedProbesImage(bool grounded);
