/*
 * Carries a bus message from the thread that sends it to the thread the receiver lives on. post()
 * wraps the three numbers in a TBusEvent and queues it; the event loop hands it to event(), which
 * passes it through Deliver() to the handler. registered_ mirrors the state on the bus, so joining
 * and leaving stay paired.
 */
#include "ui/common/busreceiver.h"

#include <QCoreApplication>
#include <utility>

TBusEvent::TBusEvent(const TBusMessage& message) : QEvent(EventType()), message_(message) {}

QEvent::Type TBusEvent::EventType() {
    // Taken once, so that sender and receiver compare the same number.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TBusReceiver::TBusReceiver(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

TBusReceiver::~TBusReceiver() {
    Unregister();
}

void TBusReceiver::Register() {
    if (registered_)
        return;
    RegisterWindow(this, true);
    registered_ = true;
}

void TBusReceiver::Unregister() {
    if (!registered_)
        return;
    RegisterWindow(this, false);
    registered_ = false;
}

void TBusReceiver::SetRegistered(bool add) {
    if (add)
        Register();
    else
        Unregister();
}

void TBusReceiver::post(uint32_t topic, uint32_t wparam, uint32_t lparam) {
    // postEvent is safe from any thread and takes ownership of the event.
    QCoreApplication::postEvent(this, new TBusEvent({topic, wparam, lparam}));
}

void TBusReceiver::Deliver(const TBusMessage& message) {
    if (handler_)
        handler_(message);
}

bool TBusReceiver::event(QEvent* event) {
    // The type test must precede the cast below.
    if (event->type() != TBusEvent::EventType())
        return QObject::event(event);
    Deliver(static_cast<TBusEvent*>(event)->Message());
    return true;
}
