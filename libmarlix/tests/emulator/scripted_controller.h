#pragma once
// A controller side for tests: it answers every read with a known pattern, accepts every write and
// remembers what it was asked.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "emulator/controllerside.h"

namespace Marlix::Emulator {

// The byte a scripted read puts at position i of its reply.
inline uint8_t scriptedByte(std::size_t i) {
    return static_cast<uint8_t>(i * 7 + 3);
}

class ScriptedController : public ControllerSide {
  public:
    struct Seen {
        ControllerPipe pipe;
        ControlSetup setup;
        std::vector<uint8_t> input;
        std::size_t outputLength;
    };

    std::optional<uint32_t> handle(const ControllerRequest& request) override {
        std::lock_guard lock(mutex_);
        seen_.push_back(Seen{request.pipe, request.setup, {request.input.begin(), request.input.end()},
                             request.output.size()});
        for (std::size_t i = 0; i < request.output.size(); ++i)
            request.output[i] = scriptedByte(i);
        return static_cast<uint32_t>(request.output.size());
    }

    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

}  // namespace Marlix::Emulator
