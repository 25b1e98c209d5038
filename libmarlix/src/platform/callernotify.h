#pragma once

#include <cstdint>

namespace Marlix {

// What callers give us to be told of events. A window is one end of the caller's Unix datagram socket
// pair: each posted message arrives at the other end as one 12-byte record. An event is an eventfd;
// setting it adds 1. 0 means none. A descriptor of any other kind is skipped, never written, and the
// caller must unregister a descriptor before closing it.
using CallerWindow = int32_t;
using CallerEvent = int32_t;

struct PostedMessageRecord {
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
};
static_assert(sizeof(PostedMessageRecord) == 12);

// Never blocks: false when the window is not a datagram socket or its queue is full, as a failed
// post would be.
bool postCallerMessage(CallerWindow window, uint32_t message, uint32_t wParam, uint32_t lParam) noexcept;
// Never blocks either: an event whose counter is full is already set, and counts as set.
bool setCallerEvent(CallerEvent event) noexcept;

}  // namespace Marlix
