/*
 * Turns a clock type, source and output into register writes for the clock chip and a control
 * value for the main unit. The list starts from defaults in a fixed order, and the type's table
 * row, the source and the output then patch values in place, so neither the order nor the count of
 * writes changes. The power-on sequence is one constant list shared by its callers.
 */
#include "models/vk8/clockchipvk8.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace Marlix {
namespace {

// The registers the type tables set, in the order of their columns.
struct TypeRow {
    std::uint8_t r17, r18, r19, r20, r21, r22, r24, r25, r50;
};

// Internal source at index 0: registers 21 and 22 keep their defaults.
constexpr std::array<TypeRow, 4> kInternalRows{{
    {0xC8, 0xFF, 0xFF, 0xF8, 0x00, 0x00, 0x08, 0xC1, 0xA9},
    {0xC8, 0xFF, 0xFF, 0xF8, 0x00, 0x00, 0x0C, 0xC1, 0xA9},
    {0xC8, 0xFF, 0xFF, 0xF8, 0x00, 0x00, 0x16, 0xC1, 0xA1},
    {0xA5, 0xFF, 0xFF, 0xF8, 0x00, 0x00, 0x1F, 0xC1, 0xA1},
}};

// Serves the external source and also source 0 at a non-zero frequency index.
constexpr std::array<TypeRow, 4> kReferenceRows{{
    {0xF4, 0xFF, 0xC4, 0x08, 0x5D, 0x30, 0x08, 0xC1, 0xA9},
    {0xF4, 0xFF, 0xC4, 0x08, 0x5D, 0x30, 0x0C, 0xC1, 0xA9},
    {0xF4, 0xFF, 0xC4, 0x08, 0x5D, 0x30, 0x16, 0xC1, 0xA1},
    {0xC9, 0xFF, 0xC4, 0x08, 0x99, 0x9C, 0x1F, 0xC1, 0xA1},
}};

// Changes the first entry for the register and adds none, so reg must already be in the list.
// Registers 5 and 14 occur there more than once; only their first entry could be reached this way.
void set(std::vector<ClockChipEntryVK8>& list, std::uint16_t reg, std::uint8_t value) {
    const auto entry = std::find_if(list.begin(), list.end(), [reg](const auto& e) { return e.reg == reg; });
    entry->value = value;
}

}  // namespace

const std::vector<ClockChipEntryVK8>& clockChipInitialSequenceVK8() {
    static const std::vector<ClockChipEntryVK8> sequence{
        {5, 0x01},  {14, 0x74}, {5, 0x01},  {14, 0x74}, {20, 0x08}, {25, 0xA0}, {14, 0x74},
        {5, 0x01},  {20, 0x08}, {25, 0xA0}, {25, 0xE0}, {30, 0xE0}, {38, 0xE0}, {5, 0x01},
    };
    return sequence;
}

std::vector<ClockChipEntryVK8> clockChipListVK8(std::uint32_t type, std::uint32_t source, std::uint32_t frequencyIndex,
                                                bool clockOutput) {
    std::vector<ClockChipEntryVK8> list{
        {17, 0x00}, {18, 0x00}, {19, 0x00}, {20, 0x00}, {21, 0x00}, {22, 0x00},
        {23, 0x00}, {24, 0x00}, {25, 0x00}, {29, 0x00}, {50, 0xA9}, {51, 0x08},
        {52, 0xE9}, {5, 0x01},  {14, 0xF4}, {5, 0x01},  {14, 0x74}, {5, 0x01},
    };
    if (type == 4)
        throw std::runtime_error("Should not happen!");
    const bool internal = source == 0 && frequencyIndex == 0;
    if (type < 4) {
        const TypeRow& row = (internal ? kInternalRows : kReferenceRows)[type];
        set(list, 17, row.r17);
        set(list, 18, row.r18);
        set(list, 19, row.r19);
        set(list, 20, row.r20);
        if (!internal) {
            set(list, 21, row.r21);
            set(list, 22, row.r22);
        }
        set(list, 24, row.r24);
        set(list, 25, row.r25);
        set(list, 50, row.r50);
    }
    // Source 0 with a non-zero frequency index matches neither branch, so register 29 keeps 0x00.
    if (internal)
        set(list, 29, 0x04);
    else if (source == 1)
        set(list, 29, 0x01);
    if (clockOutput)
        set(list, 52, 0xA9);
    return list;
}

std::uint8_t clockControlVK8(std::uint32_t source, std::uint32_t output, bool combiMember, std::uint16_t position) {
    if (source == 1 && output == 0)
        return 0x09;
    if (output != 0 && source == 1)
        return 0x08;
    // Only sources other than 1 get here, so an external source outranks the combination. Source 0
    // gives 0x05 on its own and 0x03 as a member at position 2.
    std::uint8_t value = 1;
    if (combiMember && position != 0)
        value |= 0x02;
    else if (source == 0)
        value |= 0x04;
    return value;
}

}  // namespace Marlix
