#pragma once
// FX2 firmware as the library embeds it: 22-byte download records, data records up to an end record.
#include <cstddef>
#include <cstdint>
#include <span>

namespace Marlix {

struct Fx2HexRecord {
    uint8_t length;    // data bytes, at most 16
    uint8_t zero1;
    uint16_t address;  // load address, little-endian
    uint8_t type;      // 0 data; anything else ends the image
    uint8_t data[16];
    uint8_t zero2;
};
static_assert(sizeof(Fx2HexRecord) == 22 && offsetof(Fx2HexRecord, address) == 2 &&
              offsetof(Fx2HexRecord, data) == 5);

inline constexpr uint8_t kFx2DataRecord = 0;
inline constexpr uint8_t kFx2EndRecord = 1;
inline constexpr std::size_t kFx2RecordDataMax = 16;

// An image knows its own length, so that a walk never passes its end, also without an end record.
using Fx2Image = std::span<const Fx2HexRecord>;

}  // namespace Marlix
