#pragma once
// The status events of the VK8's block measurement. The FPGA's status register keeps the bits of
// the last measurement until the next start command, and the events of a stopped measurement may
// still be on their way when the next one starts: taken for the new one's, they would report its
// trigger or its data ready. The gate lets events through only from a measurement's start command
// until its data ready or its stop. The start command goes out through the gate, so an event that
// passes reads the status of its own measurement; a stop waits for the events other threads are
// handling, so that none of them reaches the start that follows.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Marlix {

class StatusEventGateVK8 {
  public:
    // One event's way through the gate, from the read of the status to its last notification.
    class Passage {
      public:
        ~Passage();
        Passage(const Passage&) = delete;
        Passage& operator=(const Passage&) = delete;

        explicit operator bool() const { return gate_ != nullptr; }
        // Closes the gate: true for the one passage that reports the measurement's data ready.
        bool takeDataReady() const;

      private:
        friend class StatusEventGateVK8;
        explicit Passage(StatusEventGateVK8* gate) : gate_(gate) {}
        StatusEventGateVK8* const gate_;
    };

    // Runs read() and passes when the gate is open; read() runs under the gate's lock, so it must
    // not call out.
    Passage enter(const std::function<void()>& read);
    // Runs send() under the gate's lock and opens the gate when it reports success.
    bool openWith(const std::function<bool()>& send);
    // Closes the gate and returns once the events that other threads handle have passed, or after
    // a second.
    void close();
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
    std::vector<std::thread::id> inside_;  // the threads handling an event that passed
};

}  // namespace Marlix
