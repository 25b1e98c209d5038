/*
 * Cuts a byte stream into fixed blocks of one zeroed allocation and hands them out in the order
 * they were filled. A block goes from Free to Filled by fill or append, to Locked by lockNext and
 * back to Free by release. The fill position walks round the ring and waits at a block that is not
 * Free, even when a later one is.
 */
#include "emulator/streamring.h"

#include <algorithm>

namespace Marlix::Emulator {

StreamRing::StreamRing(uint32_t blockSize, uint16_t blockCount)
    : blockSize_(blockSize),
      memory_(new uint8_t[static_cast<std::size_t>(blockSize) * blockCount]()),
      states_(blockCount, State::Free),
      lengths_(blockCount, 0) {}

bool StreamRing::fill(std::span<const uint8_t> bytes) {
    if (states_[nextFill_] != State::Free)
        return false;
    // Bytes beyond one block are dropped, while a short input takes a whole block and keeps its
    // length.
    const uint32_t length = static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), blockSize_));
    std::copy_n(bytes.begin(), length, memory_.get() + static_cast<std::size_t>(nextFill_) * blockSize_);
    states_[nextFill_] = State::Filled;
    lengths_[nextFill_] = length;
    filled_.push_back(nextFill_);
    nextFill_ = static_cast<uint16_t>((nextFill_ + 1u) % states_.size());
    return true;
}

uint32_t StreamRing::append(std::span<const uint8_t> bytes, bool& overflow) {
    overflow = false;
    uint32_t filled = 0;
    while (!bytes.empty()) {
        if (states_[nextFill_] != State::Free) {
            overflow = true;
            break;
        }
        // With blocks of 512 and 500 bytes appended, 30 more put 12 in this block and 18 in the
        // next; if that one is not Free, overflow is set and the 18 are not stored.
        const auto length = static_cast<uint32_t>(std::min<std::size_t>(bytes.size(), blockSize_ - appended_));
        std::copy_n(bytes.begin(), length,
                    memory_.get() + static_cast<std::size_t>(nextFill_) * blockSize_ + appended_);
        bytes = bytes.subspan(length);
        appended_ += length;
        // A partly filled block stays Free and cannot be locked until later calls complete it.
        if (appended_ < blockSize_)
            break;
        states_[nextFill_] = State::Filled;
        lengths_[nextFill_] = blockSize_;
        filled_.push_back(nextFill_);
        nextFill_ = static_cast<uint16_t>((nextFill_ + 1u) % states_.size());
        appended_ = 0;
        ++filled;
    }
    return filled;
}

std::size_t StreamRing::room() const {
    std::size_t free = 0;
    for (std::size_t i = nextFill_; free < states_.size() && states_[i] == State::Free;
         i = (i + 1) % states_.size())
        ++free;
    // Two free blocks of 512 with 100 bytes already appended leave 924.
    return free == 0 ? 0 : free * blockSize_ - appended_;
}

std::optional<StreamRing::Block> StreamRing::lockNext() {
    if (filled_.empty())
        return std::nullopt;
    const uint16_t index = filled_.front();
    filled_.pop_front();
    states_[index] = State::Locked;
    return Block{index * blockSize_, lengths_[index], index};
}

void StreamRing::release(uint16_t index) {
    // Releasing a block twice, or one that is not locked, changes nothing.
    if (index < states_.size() && states_[index] == State::Locked)
        states_[index] = State::Free;
}

}  // namespace Marlix::Emulator
