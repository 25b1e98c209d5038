/*
 * Draws noise values from one shared generator state without a lock. A caller first claims a
 * stretch of the sequence atomically, then works out the values of that stretch on its own.
 */
#include "models/noisesource.h"

namespace Marlix {

namespace {

// A 64-bit linear congruential generator; its top bits are the well-mixed ones.
constexpr std::uint64_t kMultiplier = 6364136223846793005u;
constexpr std::uint64_t kIncrement = 1442695040888963407u;

constexpr std::uint64_t advance(std::uint64_t state) {
    return state * kMultiplier + kIncrement;
}

constexpr std::uint16_t valueOf(std::uint64_t state) {
    // Dropping 49 of the 64 bits leaves 15, hence 0..32767.
    return static_cast<std::uint16_t>(state >> 49);
}

}  // namespace

std::uint64_t NoiseSource::claim(unsigned count) {
    std::uint64_t state = state_.load(std::memory_order_relaxed);
    std::uint64_t next;
    do {
        // A failed exchange reloads state, so the advance has to restart from it on each attempt.
        next = state;
        for (unsigned i = 0; i < count; ++i) {
            next = advance(next);
        }
    } while (!state_.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return state;
}

std::uint16_t NoiseSource::nextValue() {
    return valueOf(advance(claim(1)));
}

std::uint16_t NoiseSource::nextSample() {
    const std::uint64_t first = advance(claim(2));
    // Just the lowest bit of the first value survives, as bit 15: values 3 and 5 give 0x8005.
    return static_cast<std::uint16_t>((valueOf(first) << 15) | valueOf(advance(first)));
}

NoiseSource& processNoiseSource() {
    static NoiseSource source(1);
    return source;
}

}  // namespace Marlix
