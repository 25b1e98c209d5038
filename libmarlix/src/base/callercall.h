#pragma once
// Marks the calls into a caller's code (its callbacks). A caller may call any library function
// from inside them, also one that must not run until the callback has returned (shut-down, which
// joins the very thread the callback runs on): such work is deferred to the end of the outermost
// callback on this thread.
namespace Marlix {

class CallerCallScope {
  public:
    CallerCallScope() noexcept;
    CallerCallScope(const CallerCallScope&) = delete;
    CallerCallScope& operator=(const CallerCallScope&) = delete;
    // The outermost one runs what was deferred meanwhile.
    ~CallerCallScope();
};

bool insideCallerCall() noexcept;

// Only inside a caller call: action runs once the outermost callback on this thread has returned,
// under no lock of the delivery that called it. A second deferral of the same action is dropped.
void deferUntilCallerCallReturns(void (*action)()) noexcept;

}  // namespace Marlix
