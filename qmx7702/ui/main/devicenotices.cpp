/*
 * Turns datagrams written by the instrument library into handler calls on the Qt event loop. The
 * constructor makes a non-blocking socket pair and watches its own end; each activation drains the
 * queue, one handler call per 12-byte record, and the destructor closes both ends.
 */
#include "ui/main/devicenotices.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/base/log.h"

namespace {

constexpr std::size_t kRecordSize = 12;

std::uint32_t wordAt(const unsigned char* bytes) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);  // the library writes in host order
    return word;
}

}  // namespace

TDeviceNotices::TDeviceNotices(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        LogError("No socket for the instrument library's messages: " + std::string(std::strerror(errno)));
        return;
    }
    libraryEnd_ = ends[0];
    ownEnd_ = ends[1];
    notifier_ = new QSocketNotifier(ownEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readRecords(); });
}

TDeviceNotices::~TDeviceNotices() {
    // The notifier must stop watching before its descriptor is closed.
    if (notifier_)
        notifier_->setEnabled(false);
    if (ownEnd_ >= 0)
        ::close(ownEnd_);
    if (libraryEnd_ > 0)
        ::close(libraryEnd_);
}

void TDeviceNotices::readRecords() {
    // One byte more than a record, so that a longer datagram returns 13 and is rejected instead of
    // being cut to a valid-looking 12.
    std::array<unsigned char, kRecordSize + 1> record{};
    for (;;) {
        const ssize_t size = ::recv(ownEnd_, record.data(), record.size(), 0);
        if (size < 0)
            return;  // drained (EAGAIN) or the peer is gone
        if (static_cast<std::size_t>(size) != kRecordSize) {
            LogWarning("A library message of " + std::to_string(size) + " bytes was ignored.");
            continue;
        }
        handler_(wordAt(record.data()), wordAt(record.data() + 4), wordAt(record.data() + 8));
    }
}
