#pragma once
// The emulated VK8's stream mode: from the emulated time of its start command it samples the active
// channels at the set-up's rate through their input stages, without end and without a trigger, and
// sends the samples in the order of the set-up's eight slots. Each cycle of slots carries, slot by
// slot, the next sample of the channel whose converter core the slot takes, so a channel's slots in
// a cycle carry its successive samples; three active channels fill the first six slots of a cycle.
// The bytes go out in transfers of the set-up's transfer size: one byte a sample at 8 bits (the
// word's high byte), the word little-endian otherwise. In a combination it works out no transfer
// before every other member's stream has handed on the samples up to the transfer's first.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/inputstage.h"
#include "emulator/vk8/vk8acquisition.h"

namespace Marlix::Emulator {

// The channels of the slots a stream sends in each cycle, in the order sent, every active channel
// with an equal share; nothing, with the reason, when the slots of the set-up give no such order.
std::optional<std::vector<uint8_t>> vk8StreamSlots(const Vk8SetUpReading& reading, std::string& error);

struct Vk8StreamProgress {
    uint32_t transfers = 0;  // sent
    bool refused = false;    // a transfer was not taken, which ended the stream
};

class Vk8Stream {
  public:
    using Send = std::function<bool(std::span<const uint8_t> transfer)>;

    // False, with the reason, for a set-up the stream cannot send; its pace then leaves.
    bool start(const Vk8AcquisitionPlan& plan, std::string& error);
    void stop();
    bool running() const;

    // Sends the transfers complete by the emulated time now, in order, a bounded number per call.
    // A transfer that send refuses overflows the instrument's FIFO and ends the stream. A stop
    // waits for a call in progress, so nothing is sent after it.
    Vk8StreamProgress advance(double now, const Send& send);

  private:
    struct Slot {
        uint8_t channel = 0;
        uint32_t offset = 0;  // of the sample within the cycle
    };

    void appendCycle(uint64_t cycle);
    // Seconds after the start up to which the transfers sent hold the samples.
    double sentSeconds() const;
    // The stream ends: its pace leaves.
    void end();

    mutable std::mutex mutex_;
    bool running_ = false;
    double startTime_ = 0.0;
    double sampleFrequency_ = 0.0;
    std::vector<Slot> slots_;
    uint32_t samplesPerCycle_ = 1;
    uint8_t bytesPerSample_ = 2;
    std::size_t transferBytes_ = 0;
    std::array<std::optional<InputStage>, kVk8Channels> stages_;
    std::array<std::function<double(int64_t)>, kVk8Channels> volts_;
    uint64_t nextCycle_ = 0;
    std::vector<uint8_t> pending_;  // less than a transfer
    uint64_t sentBytes_ = 0;
    std::optional<CombinationStreamPace> pace_;
};

}  // namespace Marlix::Emulator
