/*
 * Passes a vector's storage between users through a mutex-guarded slot: take moves it out and
 * leaves the slot empty, so two takers never share one.
 */
#include "emulator/sparebuffer.h"

#include <utility>

namespace Marlix::Emulator {

std::vector<double> SpareBuffer::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(buffer_, {});
}

void SpareBuffer::give(std::vector<double>& buffer) {
    std::lock_guard lock(mutex_);
    // Capacity, not size, decides, so a cleared but large buffer is still kept.
    if (buffer.capacity() > buffer_.capacity())
        buffer_.swap(buffer);
}

SpareBuffer& spareCheckpoints() {
    static SpareBuffer* const instance = new SpareBuffer;
    return *instance;
}

SpareBuffer& spareLevels() {
    static SpareBuffer* const instance = new SpareBuffer;
    return *instance;
}

SpareBuffer& spareTableRows() {
    static SpareBuffer* const instance = new SpareBuffer;
    return *instance;
}

}  // namespace Marlix::Emulator
