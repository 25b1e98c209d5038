#include "ui/measurement/qtmessagepump.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace {
constexpr std::chrono::milliseconds kIdleWait{10};
}

void TQtMessagePump::ProcessMessages() {
    QEventLoop loop;
    if (loop.processEvents(QEventLoop::AllEvents))
        return;
    // The timer bounds the wait; any event posted meanwhile (from the device thread too) ends it
    // earlier.
    QTimer::singleShot(kIdleWait, &loop, [] {});
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
