#include "platform/callernotify.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace Marlix {
namespace {

bool isUnixDatagramSocket(int descriptor) {
    struct stat status {};
    if (descriptor <= 0 || ::fstat(descriptor, &status) != 0 || !S_ISSOCK(status.st_mode))
        return false;
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_DOMAIN, &value, &length) != 0 || value != AF_UNIX)
        return false;
    length = sizeof value;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &value, &length) == 0 && value == SOCK_DGRAM;
}

// An eventfd is an anonymous inode like several other kinds of descriptor; only its link name
// tells them apart.
bool isEventFd(int descriptor) {
    if (descriptor <= 0)
        return false;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
    char target[64];
    const ssize_t length = ::readlink(path, target, sizeof target);
    return length > 0 && std::string_view(target, static_cast<std::size_t>(length)) == "anon_inode:[eventfd]";
}

}  // namespace

bool postCallerMessage(CallerWindow window, uint32_t message, uint32_t wParam, uint32_t lParam) noexcept {
    if (!isUnixDatagramSocket(window))
        return false;
    const PostedMessageRecord record{message, wParam, lParam};
    return ::send(window, &record, sizeof record, MSG_DONTWAIT | MSG_NOSIGNAL) ==
           static_cast<ssize_t>(sizeof record);
}

bool setCallerEvent(CallerEvent event) noexcept {
    if (!isEventFd(event))
        return false;
    // The caller's descriptor may block, and we must not change its flags: a write goes out only
    // when there is room for it. A counter without room is as set as it can be. Our own writers take
    // turns, so two of them cannot both see room for one.
    static std::mutex writers;
    std::lock_guard lock(writers);
    pollfd room{event, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&room, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return true;
    if (ready < 0 || (room.revents & POLLOUT) == 0)
        return false;
    const uint64_t one = 1;
    return ::write(event, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

}  // namespace Marlix
