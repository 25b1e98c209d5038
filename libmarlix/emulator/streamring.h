#pragma once
// The driver's stream buffer: equal blocks that the instrument fills in ring order and the reader
// takes one at a time, each filled block handed out once and given back by a release.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace Marlix::Emulator {

class StreamRing {
  public:
    StreamRing(uint32_t blockSize, uint16_t blockCount);

    // False when the next block in ring order is not free: the instrument overflowed.
    bool fill(std::span<const uint8_t> bytes);
    // Bytes of an instrument that streams without blocks of its own: they fill the blocks in ring
    // order, each filled once full. Returns the blocks filled; overflow is set when the next block
    // was not free, and the bytes from there on are lost.
    uint32_t append(std::span<const uint8_t> bytes, bool& overflow);
    // The bytes append takes now without overflowing.
    std::size_t room() const;

    struct Block {
        uint32_t offset = 0;
        uint32_t length = 0;
        uint16_t index = 0;
    };
    // The oldest filled block, now locked; nothing when none is filled.
    std::optional<Block> lockNext();
    void release(uint16_t index);

    uint8_t* base() { return memory_.get(); }
    uint32_t blockSize() const { return blockSize_; }

  private:
    enum class State : uint8_t { Free, Filled, Locked };

    const uint32_t blockSize_;
    std::unique_ptr<uint8_t[]> memory_;
    std::vector<State> states_;
    std::vector<uint32_t> lengths_;
    std::deque<uint16_t> filled_;
    uint16_t nextFill_ = 0;
    uint32_t appended_ = 0;  // bytes in the block that append fills
};

}  // namespace Marlix::Emulator
