#pragma once
// The events of an instrument's block measurement. The events of a stopped measurement may still be
// on their way when the next one starts: taken for the new one's, they would report its trigger or
// its data ready. The gate lets events through only from a measurement's set-up until its data ready
// or its stop. The set-up goes out through the gate, so what an event reads of the instrument on its
// way in belongs to its own measurement; a stop waits for the events other threads are handling, so
// that none of them reaches the start that follows.
//
// A set-up that announces a trigger event lets a data ready through only after a trigger: a data
// ready that comes first belongs to a measurement before.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Marlix {

class MeasurementEventGate {
  public:
    // What a set-up's measurement sends through the gate.
    enum class Announces {
        Nothing,       // its events go round the gate (a stream's data readys are its blocks)
        Events,        // any events, until its data ready
        TriggerFirst,  // a trigger, and its data ready only after it
    };
    enum class Event {
        Status,     // tells what it is only by what read() finds; passes while the gate is open
        Trigger,    // passes while the gate is open
        DataReady,  // passes once a trigger has passed, when the set-up announced one
    };

    // One event's way through the gate, from the read of the instrument to its last notification.
    class Passage {
      public:
        ~Passage();
        Passage(const Passage&) = delete;
        Passage& operator=(const Passage&) = delete;

        explicit operator bool() const { return gate_ != nullptr; }
        // Closes the gate: true for the one passage that reports the measurement's data ready.
        bool takeDataReady() const;

      private:
        friend class MeasurementEventGate;
        explicit Passage(MeasurementEventGate* gate) : gate_(gate) {}
        MeasurementEventGate* const gate_;
    };

    // Passes when the gate lets this kind of event through and read() answers true; read() runs
    // under the gate's lock, so it must not call out.
    Passage enter(Event event, const std::function<bool()>& read);
    // Runs send() under the gate's lock and opens the gate as announced when it reports success.
    // A set-up from inside a passage (a measurement that starts its next pass at its data ready)
    // sends nothing once a stop from another thread has come, and answers false.
    bool openWith(const std::function<bool()>& send, Announces announces = Announces::Events);
    // Whether the calling thread handles an event that passed.
    bool isInsidePassage() const;
    // Runs the stop command under the gate's lock, so that no set-up of a passage under way goes
    // out after it, and tells it whether the gate is open; the gate stays as it is until close()
    // or awaitDataReady().
    bool stopWith(const std::function<bool(bool open)>& stop);
    // Closes the gate and returns once the events that other threads handle have passed, or after
    // a second. True when it was open.
    bool close();
    // For a measurement complete before its stop: returns once its data ready has passed, or after
    // a second, leaving the gate closed. From inside an event's passage it returns at once, as
    // that event is the one to report it.
    void awaitDataReady();

  private:
    // With the lock held: until the passages of other threads have ended (and, when asked, a data
    // ready has closed the gate), or the deadline has passed.
    void waitForOthers(std::unique_lock<std::mutex>& lock, bool closedByDataReady);
    bool isInside() const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool awaitingTrigger_ = false;
    bool stopped_ = false;                 // by another thread since the last set-up from outside a passage
    std::vector<std::thread::id> inside_;  // the threads handling an event that passed
};

}  // namespace Marlix
