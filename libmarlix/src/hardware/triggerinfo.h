#pragma once
// Descriptions of an instrument's trigger inputs and outputs, published in its capability record.
// The model creates them; the name points to a constant text.
#include <cstdint>

namespace Marlix {

struct TriggerInputInfo {
    std::uint32_t id = 0;  // never 0 for a real input
    const char* name = nullptr;
    std::uint64_t kinds = 0;  // bit n: trigger kind n (0..12)
};

struct TriggerOutputInfo {
    std::uint32_t id = 0;
    const char* name = nullptr;
    std::uint64_t events = 0;  // bit n: event n (0..5); event 5 is fired by hand
};

}  // namespace Marlix
