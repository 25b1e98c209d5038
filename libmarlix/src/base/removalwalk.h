#pragma once
// Marks the walks of removed callbacks, the removal cascade. A walk reports an object gone to what
// was built on it, which may take other objects along; work put off while a walk runs on this
// thread waits until the outermost one has ended, so that it follows every removal that cascade
// reports.
#include <functional>

namespace Marlix {

class RemovalWalkScope {
  public:
    RemovalWalkScope() noexcept;
    RemovalWalkScope(const RemovalWalkScope&) = delete;
    RemovalWalkScope& operator=(const RemovalWalkScope&) = delete;
    // The outermost one runs the work put off meanwhile, in the order it was put off.
    ~RemovalWalkScope();
};

// Runs work at once when no removal walk runs on this thread, else when the outermost one ends.
// The work must not throw.
void afterRemovalWalks(std::function<void()> work);

}  // namespace Marlix
