#pragma once
// Registrations that callers take away while other threads are calling them. Every call of a
// registration passes its gate; taking the registration away retires the gate, which no call passes
// afterwards, and waits for the calls of other threads still inside. A call running on the retiring
// thread itself does not hold it up, so a registration may be taken away from inside its own call.
// One mutex and one condition variable, those of CallGates, serve any number of gates.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Marlix {

class CallGate {
  public:
    bool retired() const { return retired_; }

  private:
    friend class CallGates;
    bool retired_ = false;
    std::vector<std::thread::id> callers_;  // threads inside a call through this gate now
};

class CallGates {
  public:
    std::mutex& mutex() const { return mutex_; }

    // Calls call() unless the gate is retired; false when it was. Takes the mutex on the way in and
    // out, never during the call.
    template <class Call>
    bool pass(CallGate& gate, Call&& call) const {
        {
            std::lock_guard lock(mutex_);
            if (gate.retired_)
                return false;
            gate.callers_.push_back(std::this_thread::get_id());
        }
        struct Leave {
            const CallGates& gates;
            CallGate& gate;
            ~Leave() { gates.leave(gate); }
        } leave{*this, gate};
        call();
        return true;
    }

    // With the mutex held: no call passes the gate afterwards.
    static void retire(CallGate& gate) { gate.retired_ = true; }

    // Whether a call of another thread is inside the gate now.
    bool othersInside(const CallGate& gate) const {
        std::lock_guard lock(mutex_);
        const auto self = std::this_thread::get_id();
        return std::any_of(gate.callers_.begin(), gate.callers_.end(),
                           [&](std::thread::id caller) { return caller != self; });
    }

    // With the mutex held through lock: returns once the calls of other threads have left the gate.
    // No deadline: returning earlier would let a call run on what the caller is about to free.
    void waitForOtherCallers(std::unique_lock<std::mutex>& lock, const CallGate& gate) const {
        const auto self = std::this_thread::get_id();
        callEnded_.wait(lock, [&] {
            return std::all_of(gate.callers_.begin(), gate.callers_.end(),
                               [&](std::thread::id caller) { return caller == self; });
        });
    }
    void waitForOtherCallers(const CallGate& gate) const {
        std::unique_lock lock(mutex_);
        waitForOtherCallers(lock, gate);
    }

  private:
    void leave(CallGate& gate) const {
        {
            std::lock_guard lock(mutex_);
            const auto self = std::find(gate.callers_.begin(), gate.callers_.end(), std::this_thread::get_id());
            if (self != gate.callers_.end())
                gate.callers_.erase(self);
        }
        callEnded_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable callEnded_;
};

}  // namespace Marlix
