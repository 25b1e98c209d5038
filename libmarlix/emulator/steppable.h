#pragma once
// What a clock paces: one instrument on its own, or a chain of them moving on together.
#include <functional>
#include <optional>

namespace Marlix::Emulator {

class Steppable {
  public:
    virtual ~Steppable() = default;
    // Does the next thing that is due; false when there was nothing to do. Never call it from inside
    // a controller request.
    virtual bool step() = 0;
    // Instrument seconds until step has something to do; nothing while there is none.
    virtual std::optional<double> secondsToNextStep() const = 0;
    // Called, outside every lock of the instruments, whenever secondsToNextStep may have changed.
    virtual void setArmedCallback(std::function<void()> armed) = 0;
};

}  // namespace Marlix::Emulator
