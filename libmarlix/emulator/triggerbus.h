#pragma once
// The trigger bus that cables between "EXT 1" connectors make of VK1 and VK2 instruments
// (cabling.h). A member in combined mode whose own trigger fires drives the bus; every other member
// in combined mode that enables its combined trigger triggers from it after the output delay of the
// driving model's "EXT 1" path and the input delay of its own, in whole sample periods. A test may
// drive the bus from outside, which adds no output delay.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Marlix::Emulator {

class TriggerBus;

enum class BusModel { vk1, vk2 };

class TriggerBusMember {
  public:
    virtual ~TriggerBusMember() = default;
    // The cables put it on the bus, or on none (null); the cabling keeps the bus, which keeps its
    // members: a member holds it weakly.
    virtual void joinBus(const std::shared_ptr<TriggerBus>& bus) = 0;
};

// Sample periods of a model's "EXT 1" path out to the bus and in from it.
uint64_t busOutputDelay(BusModel model);
uint64_t busInputDelay(BusModel model);

class TriggerBus {
  public:
    explicit TriggerBus(std::vector<std::shared_ptr<TriggerBusMember>> members);
    TriggerBus(const TriggerBus&) = delete;
    TriggerBus& operator=(const TriggerBus&) = delete;

    const std::vector<std::shared_ptr<TriggerBusMember>>& members() const { return members_; }

    // A member's own trigger at this sample of the bus's sample clock (emulated seconds times the
    // sample frequency, counted from 0) drives the bus.
    void drive(const TriggerBusMember& from, BusModel model, uint64_t sample);
    // The test bench's knob: the bus is driven at this sample as if from outside.
    void driveFromOutside(uint64_t sample);
    // The first sample at or after this one at which a member of the model triggers from a drive of
    // another; nothing while none has come.
    std::optional<uint64_t> triggerFrom(const TriggerBusMember& at, BusModel model, uint64_t sample) const;

  private:
    struct Drive {
        const TriggerBusMember* from;  // null: from outside
        uint64_t sample;               // as it reaches the bus
    };
    // Enough for the measurements that may still await a drive; older ones are forgotten.
    static constexpr std::size_t kDrivesKept = 64;

    void record(Drive drive);

    const std::vector<std::shared_ptr<TriggerBusMember>> members_;
    mutable std::mutex mutex_;
    std::deque<Drive> drives_;
};

}  // namespace Marlix::Emulator
