#include "ui/chart/freqrangewin.h"
#include "ui/common/languagetemplate.h"

// Every translated form and frame adds one entry.
std::vector<TTranslatedWindow> CreateTranslatedWindows() {
    std::vector<TTranslatedWindow> windows;
    windows.push_back({std::make_unique<TFreqRangeWin>(), TWindowKind::Form});
    return windows;
}
