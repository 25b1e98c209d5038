#include "ui/windowdialogs.h"

#include "ui/qtwindowdialogs.h"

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
