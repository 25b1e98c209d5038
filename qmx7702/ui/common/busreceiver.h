#pragma once
// A window's end of the message bus. Broadcasts may come from any thread (the device thread
// included); each arrives as a posted event and runs the handler on the receiver's own thread.
#include <QEvent>
#include <QObject>
#include <cstdint>
#include <functional>

#include "core/base/messagebus.h"

struct TBusMessage {
    uint32_t Topic = 0;
    uint32_t WParam = 0;
    uint32_t LParam = 0;

    // Handlers that expect a small value (state, run mode, switch, result) read only the low byte.
    uint8_t LowWParam() const { return static_cast<uint8_t>(WParam & 0xFFu); }
    uint8_t LowLParam() const { return static_cast<uint8_t>(LParam & 0xFFu); }
};

class TBusEvent : public QEvent {
  public:
    explicit TBusEvent(const TBusMessage& message);
    static QEvent::Type EventType();
    const TBusMessage& Message() const { return message_; }

  private:
    TBusMessage message_;
};

class TBusReceiver final : public QObject, public MessageReceiver {
    Q_OBJECT
  public:
    using Handler = std::function<void(const TBusMessage&)>;

    // Lives on the thread that creates it; usually a child of the window it serves.
    TBusReceiver(Handler handler, QObject* parent);
    // Unregisters first, so no thread can post to it while it is destroyed.
    ~TBusReceiver() override;

    // Joins the broadcast list (at its end) or leaves it; calling either twice does nothing more.
    void Register();
    void Unregister();
    void SetRegistered(bool add);
    bool IsRegistered() const { return registered_; }

    void post(uint32_t topic, uint32_t wparam, uint32_t lparam) override;
    // Runs the handler now, on the caller's thread, as if the message had just arrived.
    void Deliver(const TBusMessage& message);

  protected:
    bool event(QEvent* event) override;

  private:
    Handler handler_;
    bool registered_ = false;
};
