#include "ui/languagetemplate.h"

// No translated window is built yet: forms and frames add one entry each, e.g.
//     windows.push_back({std::make_unique<TOptionWin>(), TWindowKind::Form});
std::vector<TTranslatedWindow> CreateTranslatedWindows() {
    std::vector<TTranslatedWindow> windows;
    return windows;
}
