/*
 * Turns real time since the process's first clock into emulated seconds and adds the seconds
 * jumped so far, kept in ahead_. At a scale of 0, members that measure ask for jumps through
 * jumpAs(), and ahead_ rises to the smallest total among them. Each must call rest() when done, or
 * its stale total holds the others back.
 */
#include "emulator/scenarioclock.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace Marlix::Emulator {
namespace {

std::chrono::steady_clock::time_point processEpoch() {
    static const std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    return epoch;
}

}  // namespace

ScenarioClock::ScenarioClock(double timeScale) : timeScale_(timeScale), start_(processEpoch()) {
    if (!std::isfinite(timeScale) || timeScale < 0.0)
        throw std::invalid_argument("a time scale is a finite number of 0 or more");
}

double ScenarioClock::now() const {
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // At a scale of 2, 10 real seconds read as 5 emulated ones; a scale of 0 must not reach the
    // division.
    return (jumps() ? real : real / timeScale_) + ahead_.load();
}

void ScenarioClock::jump(double seconds) {
    if (jumps() && seconds > 0.0)
        ahead_.fetch_add(seconds);
}

void ScenarioClock::jumpAs(const void* jumper, double seconds) {
    if (!jumps() || !(seconds > 0.0))
        return;
    std::lock_guard lock(jumpersMutex_);
    // A newcomer starts from the present ahead_, not from 0, which would hold the clock until it
    // caught up.
    const auto [at, began] = asked_.try_emplace(jumper, ahead_.load());
    at->second += seconds;
    moveToLeastAsked();
}

void ScenarioClock::rest(const void* jumper) {
    std::lock_guard lock(jumpersMutex_);
    if (asked_.erase(jumper) != 0)
        moveToLeastAsked();
}

void ScenarioClock::moveToLeastAsked() {
    if (asked_.empty())
        return;
    double least = asked_.begin()->second;
    for (const auto& [jumper, asked] : asked_)
        least = std::min(least, asked);
    // With ahead_ at 3, totals of 3 and 4 move nothing; once the first asks for 1 more, the least
    // is 4 and so is ahead_.
    if (least > ahead_.load())
        ahead_.store(least);
}

std::chrono::steady_clock::time_point ScenarioClock::realTimeOf(double seconds) const {
    const std::chrono::duration<double> real((seconds - ahead_.load()) * timeScale_);
    // Rounded up to a whole tick, so that a wait until then does not end just short of the asked
    // time.
    return start_ + std::chrono::ceil<std::chrono::steady_clock::duration>(real);
}

std::shared_ptr<ScenarioClock> busMemberClock(double timeScale) {
    if (timeScale != 0.0)
        return std::make_shared<ScenarioClock>(timeScale);
    static std::mutex mutex;
    // Weak, so the clock goes with its last holder and the next caller starts one with no jumps in
    // it.
    static std::weak_ptr<ScenarioClock> shared;
    std::lock_guard lock(mutex);
    std::shared_ptr<ScenarioClock> clock = shared.lock();
    if (!clock) {
        clock = std::make_shared<ScenarioClock>(0.0);
        shared = clock;
    }
    return clock;
}

}  // namespace Marlix::Emulator
