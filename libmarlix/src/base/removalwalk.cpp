#include "base/removalwalk.h"

#include <utility>
#include <vector>

namespace Marlix {
namespace {

struct RemovalWalkState {
    int depth = 0;
    std::vector<std::function<void()>> putOff;
};

thread_local RemovalWalkState walks;

}  // namespace

RemovalWalkScope::RemovalWalkScope() noexcept {
    ++walks.depth;
}

RemovalWalkScope::~RemovalWalkScope() {
    if (--walks.depth != 0)
        return;
    // Work that starts a walk of its own runs what that walk puts off at its end.
    while (!walks.putOff.empty()) {
        std::vector<std::function<void()>> due;
        due.swap(walks.putOff);
        for (const std::function<void()>& work : due)
            work();
    }
}

void afterRemovalWalks(std::function<void()> work) {
    if (walks.depth == 0) {
        work();
        return;
    }
    walks.putOff.push_back(std::move(work));
}

}  // namespace Marlix
