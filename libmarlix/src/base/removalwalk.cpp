#include "base/removalwalk.h"

#include <memory>
#include <utility>
#include <vector>

namespace Marlix {
namespace {

using PutOffWork = std::vector<std::function<void()>>;

// Trivially destructible: a thread-local with a destructor would keep the library loaded while
// any thread that ever walked lives on.
struct RemovalWalkState {
    int depth = 0;
    PutOffWork* putOff = nullptr;  // only while a walk runs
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
    while (walks.putOff != nullptr) {
        const std::unique_ptr<PutOffWork> due(std::exchange(walks.putOff, nullptr));
        for (const std::function<void()>& work : *due)
            work();
    }
}

void afterRemovalWalks(std::function<void()> work) {
    if (walks.depth == 0) {
        work();
        return;
    }
    if (walks.putOff == nullptr)
        walks.putOff = new PutOffWork;
    walks.putOff->push_back(std::move(work));
}

}  // namespace Marlix
