#pragma once
// The emulated VK7's stream mode: from the emulated time of its set-up it samples the enabled
// channels at the set-up's rate through their input stages, without end and without a trigger,
// and sends each record of the set-up as one stream block: the enabled channels' words
// interleaved in channel order, one group per sample time; one byte a sample at 8 bits (the word's
// high byte), the word little-endian otherwise. A block that the driver's ring cannot take ends the
// stream, as the instrument's FIFO would overflow. In a combination it works out no block before
// every other member's stream has handed on the samples up to the block's first.
//
// Its blocks are worked out outside the locks a command takes, so a set-up or stop may come between
// a block's working out and its hand-over: each block carries the number of its stream, and the
// hand-over lets on only blocks of the stream that runs. The controller's stream epoch would drop
// the first blocks of the stream a set-up starts, which it ends only once the set-up has returned.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/vk7/vk7acquisition.h"

namespace Marlix::Emulator {

class Vk7Stream {
  public:
    // False, with the reason, for a set-up that gives no block; its pace then leaves.
    bool start(const Vk7AcquisitionPlan& plan, std::string& error);
    void stop();
    bool running() const;

    struct Block {
        uint64_t stream = 0;  // the number of the stream it belongs to
        std::vector<uint8_t> bytes;
    };
    // The next block complete by the emulated time now; none when none is, or the stream ended.
    std::optional<Block> nextBlock(double now);
    // Hands a block of that stream to fill while the stream runs; a block of an ended stream is
    // dropped (true). A block that fill refuses (false) ends the stream, as the instrument's FIFO
    // would overflow.
    bool deliver(uint64_t stream, std::span<const uint8_t> bytes,
                 const std::function<bool(std::span<const uint8_t>)>& fill);

  private:
    void endLocked();
    void endPace();  // the mutex held

    // Held over a hand-over, and by start and stop before mutex_.
    std::mutex deliveryMutex_;
    mutable std::mutex mutex_;
    uint64_t number_ = 0;  // of the stream that runs, or that ran last
    bool running_ = false;
    double startTime_ = 0.0;
    double sampleFrequency_ = 0.0;
    uint64_t recordLength_ = 0;
    uint8_t bytesPerSample_ = 2;
    std::vector<Vk7InputStage> stages_;  // of the enabled channels, in channel order
    std::vector<ChannelInput> inputs_;
    uint64_t next_ = 0;  // the next sample to send
    std::optional<CombinationStreamPace> pace_;
};

}  // namespace Marlix::Emulator
