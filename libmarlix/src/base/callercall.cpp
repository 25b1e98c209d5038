/*
 * Counts per thread how deeply calls into callers' code are nested. Work deferred meanwhile waits
 * in a small list on that thread, and the scope that brings the depth back to 0 runs it, oldest
 * first.
 */
#include "base/callercall.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace Marlix {
namespace {

struct CallerCallState {
    int depth = 0;
    std::array<void (*)(), 4> deferred{};
    std::size_t deferredCount = 0;
};

thread_local CallerCallState state;

}  // namespace

CallerCallScope::CallerCallScope() noexcept {
    ++state.depth;
}

CallerCallScope::~CallerCallScope() {
    if (--state.depth != 0)
        return;
    while (state.deferredCount > 0) {
        // The action leaves the list before it runs, so one that opens a scope of its own finds
        // the list consistent and is not started twice.
        void (*const action)() = state.deferred[0];
        std::move(state.deferred.begin() + 1, state.deferred.begin() + static_cast<std::ptrdiff_t>(state.deferredCount),
                  state.deferred.begin());
        --state.deferredCount;
        action();
    }
}

bool insideCallerCall() noexcept {
    return state.depth > 0;
}

void deferUntilCallerCallReturns(void (*action)()) noexcept {
    const auto end = state.deferred.begin() + static_cast<std::ptrdiff_t>(state.deferredCount);
    if (state.depth == 0 || std::find(state.deferred.begin(), end, action) != end ||
        state.deferredCount == state.deferred.size())
        return;
    state.deferred[state.deferredCount++] = action;
}

}  // namespace Marlix
