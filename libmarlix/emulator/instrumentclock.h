#pragma once
// Paces a measuring instrument, or a chain of them, in real time: each step comes when the
// instrument's time for it has passed, stretched by the time scale (real seconds per instrument
// second). Tests that want the steps under their control call step themselves and use no clock.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "emulator/steppable.h"

namespace Marlix::Emulator {

class InstrumentClock {
  public:
    InstrumentClock(std::shared_ptr<Steppable> instrument, double timeScale);
    // Waits for a step that is running.
    ~InstrumentClock();
    InstrumentClock(const InstrumentClock&) = delete;
    InstrumentClock& operator=(const InstrumentClock&) = delete;

  private:
    // Shared with the instrument's armed callback, which may still run while the clock ends.
    struct Wakeup {
        std::mutex mutex;
        std::condition_variable changed;
        bool rearmed = false;
        bool stopping = false;
    };

    void run();

    const std::shared_ptr<Steppable> instrument_;
    const double timeScale_;
    const std::shared_ptr<Wakeup> wakeup_ = std::make_shared<Wakeup>();
    std::thread thread_;
};

}  // namespace Marlix::Emulator
