#pragma once

#include <cstdint>

namespace Marlix {

// The priority levels our threads ask for. On Linux they map to per-thread nice values, so raising a
// priority may be refused for want of privileges: priorities are a request, never a requirement.
enum class ThreadPriority : int32_t {
    Idle,
    Lowest,
    BelowNormal,
    Normal,
    AboveNormal,
    Highest,
    TimeCritical,
};

// The kernel's id of the calling thread, never 0.
uint32_t currentThreadId() noexcept;
// False when the thread id is 0 or the system refuses the change.
bool setThreadPriority(uint32_t threadId, ThreadPriority priority) noexcept;
int32_t niceValueOf(ThreadPriority priority) noexcept;

}  // namespace Marlix
