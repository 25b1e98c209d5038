// The VK2's item tree and its calibration reader over any deciphered block: the tree keeps every
// item inside its parent and after its parent's child table, walks end, and the reader either
// refuses the tree as no calibration or gives values it can hold.
#include <cstdint>
#include <vector>

#include "base/objectref.h"
#include "hardware/hardware.h"
#include "models/vk2/calibrationvk2.h"
#include "models/vk2/eepromvk2.h"
#include "support/fuzzsupport.h"

namespace {

using Marlix::EepromVK2;
using Marlix::EepromVK2Item;

// Little-endian: the bytes 10 02 00 00 in hex give 16 + 512 = 528. The top byte is widened to
// unsigned before the shift, because a value of 128 or more would otherwise reach the sign bit of
// an int.
std::uint32_t word(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
           static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Every item of the subtree, its children within it; returns the items seen.
std::size_t check(const EepromVK2& eeprom, const EepromVK2Item* item, std::size_t depth) {
    // Checked on entry, with the root at depth 0, so a runaway tree stops here before the
    // recursion can exhaust the stack.
    Fuzz::Require(depth <= 17, "the tree's depth is bounded");
    const std::uint8_t* header = eeprom.itemHeader(item);
    const std::uint32_t begin = item->offset;
    const std::uint32_t end = begin + word(header);
    // The second comparison catches an empty item and a 32-bit wrap: offset 100 with length
    // 0xFFFFFFF0 ends at 84, which would pass the first comparison alone.
    Fuzz::Require(end <= eeprom.size() && end > begin, "an item lies inside the block");
    // Turned into an offset from the block's start, so it can be compared with begin, end and the
    // children's offsets.
    const std::uint32_t dataAt = static_cast<std::uint32_t>(eeprom.itemData(item) - eeprom.data());
    // Equality is allowed: an item may end right where its data would start.
    Fuzz::Require(dataAt <= end, "an item's child table lies inside it");
    std::size_t seen = 1;
    std::uint32_t children = 0;
    for (const EepromVK2Item* child = item->firstChild; child != nullptr; child = child->nextSibling) {
        Fuzz::Require(child->parent == item, "a child knows its parent");
        Fuzz::Require(child->offset >= dataAt, "a child never starts before its parent's data");
        Fuzz::Require(child->offset + word(eeprom.itemHeader(child)) <= end, "a child lies inside its parent");
        seen += check(eeprom, child, depth + 1);
        ++children;
    }
    // Byte 9 of the header is the child count. It is compared only when children were built, so a
    // childless item may carry any value there.
    Fuzz::Require(children == (item->firstChild != nullptr ? header[9] : 0u), "an item has its n children");
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > Marlix::kEepromSizeVK2)
        return 0;
    Marlix::ObjectRef<EepromVK2> eeprom(new EepromVK2());
    eeprom->setData(data, static_cast<std::uint32_t>(size));
    const EepromVK2Item* root = eeprom->root();
    // A block that gives no tree is a valid outcome, but a lookup in it must still come back
    // empty.
    if (root == nullptr) {
        Fuzz::Require(eeprom->findItem(nullptr, 2) == nullptr, "no tree, no items");
        return 0;
    }
    Fuzz::Require(root->offset == 0 && root->parent == nullptr, "the root starts the block");
    // Siblings are not compared with each other. Instead, separate items need at least one
    // header's worth of bytes each, so more items than the block has room for headers means that
    // some share bytes.
    Fuzz::Require(check(*eeprom, root, 0) <= size / Marlix::kItemHeaderSizeVK2, "items do not overlap");
    // Only ENoCalibration counts as a refusal; any other exception leaves the target and ends the
    // run.
    try {
        const Marlix::CalibrationVK2 calibration = Marlix::readCalibrationVK2(*eeprom);
        Fuzz::Require(calibration.offsetType <= 2, "an offset type the instrument knows");
        // The bounds are inclusive, so 0, 16384 and 32768 pass, while 1 and 16383 do not.
        for (const auto& gains : calibration.gainValues)
            for (const std::uint16_t gain : gains)
                Fuzz::Require(gain == 0 || (gain >= 16384 && gain <= 32768), "a gain value from a 16-bit entry");
        if (!calibration.identity.present)
            Fuzz::Require(calibration.maxSampleFrequency == 0 && !calibration.hasResistance,
                          "without identity nothing is read");
    } catch (const Marlix::AbstractHardware::ENoCalibration&) {
    }
    return 0;
}
