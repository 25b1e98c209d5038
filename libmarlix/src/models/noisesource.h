#pragma once
// Pseudo-random values 0..32767 for the generators' noise waveform. One sequence serves the whole
// process and is never reseeded, so its draws may come from any thread.
#include <atomic>
#include <cstdint>

namespace Marlix {

class NoiseSource {
  public:
    explicit NoiseSource(std::uint64_t seed) : state_(seed) {}

    std::uint16_t nextValue();  // 0..32767
    // ((r1 << 15) | r2) cut to 16 bits, r1 and r2 two successive values that no other draw splits.
    std::uint16_t nextSample();

  private:
    // Moves the sequence on by count values in one step and returns the state before them.
    std::uint64_t claim(unsigned count);

    std::atomic<std::uint64_t> state_;
};

NoiseSource& processNoiseSource();

}  // namespace Marlix
