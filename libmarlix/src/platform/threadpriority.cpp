#include "platform/threadpriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Marlix {

uint32_t currentThreadId() noexcept {
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

int32_t niceValueOf(ThreadPriority priority) noexcept {
    switch (priority) {
        case ThreadPriority::Idle:
            return 19;
        case ThreadPriority::Lowest:
            return 10;
        case ThreadPriority::BelowNormal:
            return 5;
        case ThreadPriority::Normal:
            break;
        case ThreadPriority::AboveNormal:
            return -5;
        case ThreadPriority::Highest:
            return -10;
        case ThreadPriority::TimeCritical:
            return -20;
    }
    return 0;
}

bool setThreadPriority(uint32_t threadId, ThreadPriority priority) noexcept {
    // Id 0 would mean the calling thread to the kernel, which is not what a caller with no id meant.
    if (threadId == 0)
        return false;
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), niceValueOf(priority)) == 0;
}

}  // namespace Marlix
