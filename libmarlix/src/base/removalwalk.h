#pragma once
// Marks the walks of removed callbacks, the removal cascade. A walk reports an object gone to what
// was built on it, which may take other objects along, and two threads may walk parts of one
// cascade: the one that marks an object removed walks it, the other passes by. Work put off while
// walks are under way waits until each of them, outermost on its thread, has ended, so that it
// follows every removal those cascades report.
#include <functional>

namespace Marlix {

class RemovalWalkScope {
  public:
    RemovalWalkScope();
    RemovalWalkScope(const RemovalWalkScope&) = delete;
    RemovalWalkScope& operator=(const RemovalWalkScope&) = delete;
    // The outermost one on its thread runs the work that waited for it last, in the order it was put
    // off.
    ~RemovalWalkScope();
};

// Runs work at once when no removal walk is under way on any thread, else on the thread whose walk
// ends last of those under way now. The work must be short, must not throw and must take no lock
// that a walker may hold.
void afterRemovalWalks(std::function<void()> work);

}  // namespace Marlix
