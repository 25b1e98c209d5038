#pragma once
// The instrument's controller as the driver reaches it: every request meant for the instrument (the
// FX2 command and data pipes, bulk transfers, control transfers) arrives here.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace Marlix::Emulator {

class EmulatedDevice;

enum class ControllerPipe { Fx2Command, Fx2DataRead, Fx2DataWrite, BulkRead, BulkWrite, ControlIn, ControlOut };

struct ControlSetup {
    uint8_t type = 0;  // 1 class, 2 vendor
    uint8_t recipient = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
};

struct ControllerRequest {
    ControllerPipe pipe = ControllerPipe::BulkRead;
    ControlSetup setup;  // control transfers only
    std::span<const uint8_t> input;
    std::span<uint8_t> output;
};

class ControllerSide {
  public:
    virtual ~ControllerSide() = default;
    // The bytes written to the output, or nothing when the instrument fails the request.
    virtual std::optional<uint32_t> handle(const ControllerRequest& request) = 0;
    // The device it now sits behind, told before the bus lists or announces it: the first request
    // may come at once.
    virtual void pluggedBehind(const std::shared_ptr<EmulatedDevice>& /*device*/) {}
};

}  // namespace Marlix::Emulator
