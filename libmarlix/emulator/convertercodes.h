#pragma once
// The raw codes of an emulated converter: where a range's ends and its zero lie, whatever the model.
#include <cstdint>

namespace Marlix::Emulator {

struct RawCodes {
    uint16_t min = 0;
    uint16_t zero = 0;
    uint16_t max = 0;
    // The code that full scale would give: max, or max + 1 when the zero sits nearer the top.
    double top() const { return zero - min <= max - zero ? max : max + 1.0; }
};

}  // namespace Marlix::Emulator
