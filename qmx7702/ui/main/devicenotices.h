#pragma once
// The main window's end of the instrument library's posted messages. The library gets one end of
// a datagram socket pair as its window handle and writes each message there as one 12-byte record
// {message, wParam, lParam}; the other end is read here as records arrive.
#include <QObject>
#include <cstdint>
#include <functional>

#include "core/sweep/vk7abstract.h"

class QSocketNotifier;

class TDeviceNotices final : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam)>;

    // Without a socket pair (the system refused one) Window() is 0, which the library takes as none.
    TDeviceNotices(Handler handler, QObject* parent);
    ~TDeviceNotices() override;
    TDeviceNotices(const TDeviceNotices&) = delete;
    TDeviceNotices& operator=(const TDeviceNotices&) = delete;

    // The end to hand to the library.
    TNotifyWindow Window() const { return libraryEnd_; }

  private:
    void readRecords();

    Handler handler_;
    int libraryEnd_ = 0;
    int ownEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
