/*
 * Tracks, under one mutex, whether events may pass, whether a trigger must come first, and which
 * threads are handling an event. enter() lists the calling thread in inside_, and the Passage it
 * returns takes the thread out again and wakes close() or awaitDataReady(), both blocked in
 * waitForOthers(). The mutex is not recursive, so the read, send and stop callbacks must not call
 * back into the gate.
 */
#include "base/measurementeventgate.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace Marlix {
namespace {

constexpr std::chrono::seconds kPassageDeadline{1};

}  // namespace

MeasurementEventGate::Passage::~Passage() {
    if (gate_ == nullptr)
        return;
    {
        std::lock_guard lock(gate_->mutex_);
        // Takes out one entry only: a thread with nested passages counts as inside until the last
        // of them ends.
        const auto self = std::find(gate_->inside_.begin(), gate_->inside_.end(), std::this_thread::get_id());
        if (self != gate_->inside_.end())
            gate_->inside_.erase(self);
    }
    gate_->changed_.notify_all();
}

bool MeasurementEventGate::Passage::takeDataReady() const {
    std::lock_guard lock(gate_->mutex_);
    // Wakes nobody: a waiter needs this passage to end as well, and its destructor notifies.
    return std::exchange(gate_->open_, false);
}

MeasurementEventGate::Passage MeasurementEventGate::enter(Event event, const std::function<bool()>& read) {
    std::lock_guard lock(mutex_);
    // read() is asked last, so an event refused by the gate's state never runs it.
    if (!open_ || (event == Event::DataReady && awaitingTrigger_) || !read())
        return Passage(nullptr);
    if (event == Event::Trigger)
        awaitingTrigger_ = false;
    inside_.push_back(std::this_thread::get_id());
    return Passage(this);
}

bool MeasurementEventGate::openWith(const std::function<bool()>& send, Announces announces) {
    std::lock_guard lock(mutex_);
    if (isInside() && stopped_)
        return false;
    stopped_ = false;
    // A send that throws leaves the gate closed.
    open_ = false;
    const bool sent = send();
    open_ = sent && announces != Announces::Nothing;
    awaitingTrigger_ = open_ && announces == Announces::TriggerFirst;
    return sent;
}

bool MeasurementEventGate::isInsidePassage() const {
    std::lock_guard lock(mutex_);
    return isInside();
}

bool MeasurementEventGate::stopWith(const std::function<bool(bool open)>& stop) {
    std::lock_guard lock(mutex_);
    // A listener that stops and starts again from inside its own passage means the new start.
    if (!isInside())
        stopped_ = true;
    return stop(open_);
}

bool MeasurementEventGate::close() {
    std::unique_lock lock(mutex_);
    // Closed before the wait releases the lock, so no new passage can enter meanwhile.
    const bool wasOpen = std::exchange(open_, false);
    waitForOthers(lock, false);
    return wasOpen;
}

void MeasurementEventGate::awaitDataReady() {
    std::unique_lock lock(mutex_);
    if (isInside())
        return;
    waitForOthers(lock, true);
    open_ = false;
}

void MeasurementEventGate::waitForOthers(std::unique_lock<std::mutex>& lock, bool closedByDataReady) {
    const auto self = std::this_thread::get_id();
    // The caller's own entries are ignored; a listener closing the gate from its passage would
    // otherwise wait out the deadline for itself.
    changed_.wait_until(lock, std::chrono::steady_clock::now() + kPassageDeadline, [&] {
        return !(closedByDataReady && open_) &&
               std::all_of(inside_.begin(), inside_.end(), [&](std::thread::id t) { return t == self; });
    });
}

bool MeasurementEventGate::isInside() const {
    return std::find(inside_.begin(), inside_.end(), std::this_thread::get_id()) != inside_.end();
}

}  // namespace Marlix
