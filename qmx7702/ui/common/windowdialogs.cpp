/*
 * Keeps one pointer to the installed dialogs, passes it on to the core, and otherwise creates Qt
 * dialogs on first use.
 */
#include "ui/common/windowdialogs.h"

#include "ui/common/qtwindowdialogs.h"

namespace {
WindowDialogs* installed = nullptr;
}

void InstallWindowDialogs(WindowDialogs* dialogs) {
    installed = dialogs;
    InstallUserDialogs(dialogs);
}

WindowDialogs& UiDialogs() {
    if (installed)
        return *installed;
    static QtWindowDialogs onScreen;
    return onScreen;
}
