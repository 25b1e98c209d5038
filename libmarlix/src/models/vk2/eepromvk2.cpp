/*
 * Finds the item block among the candidate addresses, checks and deciphers it, and keeps it as a
 * tree. Each candidate passes through a header check, a read of the whole block, a checksum over
 * the still enciphered body, deciphering and the tree parse, and the first to pass them all is
 * returned. Tree nodes hold only offsets and links; ids, flags and data are read from the block at
 * each request. Those reads do no bounds checks of their own and rely on the ones made while the
 * tree was built.
 */
#include "models/vk2/eepromvk2.h"

#include <vector>

#include "base/byteorder.h"
#include "base/checksums.h"
#include "models/vk2/eepromciphervk2.h"

namespace Marlix {
namespace {

constexpr std::uint32_t kSizeAt = 0;
constexpr std::uint32_t kIdAt = 4;
constexpr std::uint32_t kFlagAt = 8;
constexpr std::uint32_t kChildCountAt = 9;
constexpr std::uint32_t kChildOffsetSize = 4;
constexpr std::uint32_t kRootDataHead = 8;  // check value and a word nobody reads
// Deeper than any tree the instruments hold; it bounds the recursion on damaged blocks.
constexpr std::uint32_t kDepthMax = 16;

std::uint32_t word(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(ByteOrder::readLittle(std::span(bytes, 4), 4));
}

}  // namespace

// items_ owns the nodes and the links between them are bare pointers, so root_ is reset along with
// it. A failure at any depth drops the nodes already built, and root() stays null.
void EepromVK2::parse() {
    items_.clear();
    root_ = nullptr;
    EepromVK2Item* root = nullptr;
    if (readItem(nullptr, 0, {0, size()}, 0, root))
        root_ = root;
    else
        items_.clear();
}

// Header plus table: an item at offset 100 with two children has its data from 100 + 10 + 8 = 118.
std::uint32_t EepromVK2::childTableEnd(const EepromVK2Item* item) const {
    return item->offset + kItemHeaderSizeVK2 + kChildOffsetSize * data()[item->offset + kChildCountAt];
}

// Builds one node and, by recursion, its children. Only the first entry of the child offset table
// is used; each further child is taken to start where the one before it ends.
bool EepromVK2::readItem(EepromVK2Item* parent, std::uint32_t offset, Bounds within, std::uint32_t depth,
                         EepromVK2Item*& out) {
    // The offset is compared with the end before the subtraction, which would otherwise wrap
    // around in unsigned arithmetic.
    if (depth > kDepthMax || offset < within.begin || offset > within.end ||
        within.end - offset < kItemHeaderSizeVK2)
        return false;
    const std::uint8_t* header = data() + offset;
    const std::uint32_t itemSize = word(header + kSizeAt);
    const std::uint32_t childCount = header[kChildCountAt];
    const std::uint32_t headSize = kItemHeaderSizeVK2 + kChildOffsetSize * childCount;
    // This holds the table inside the item and the item inside its bounds. itemDataBytes depends
    // on it, since its end minus begin would wrap for a smaller size.
    if (itemSize < headSize || itemSize > within.end - offset)
        return false;
    // Nodes are allocated one by one, so the pointers between them stay good while the vector
    // grows.
    items_.push_back(std::make_unique<EepromVK2Item>());
    EepromVK2Item* item = items_.back().get();
    item->offset = offset;
    item->parent = parent;
    out = item;
    if (childCount == 0)
        return true;
    // Children may use only what follows this item's header and table, up to its end.
    const Bounds inside{offset + headSize, offset + itemSize};
    const std::uint32_t first = word(header + kItemHeaderSizeVK2);
    // A child may not start before its parent's data; this also refuses an offset of 0.
    if (first < headSize || first > itemSize)
        return false;
    std::uint32_t childOffset = offset + first;
    EepromVK2Item* previous = nullptr;
    for (std::uint32_t i = 0; i < childCount; ++i) {
        EepromVK2Item* child = nullptr;
        if (!readItem(item, childOffset, inside, depth + 1, child))
            return false;
        if (previous == nullptr)
            item->firstChild = child;
        else
            previous->nextSibling = child;
        previous = child;
        // readItem has just confirmed that the child's size is at least a header and ends within
        // the bounds, so the offset moves forward and cannot pass the parent's end.
        childOffset += word(data() + child->offset + kSizeAt);
    }
    return true;
}

// To go on after a hit, call again with index + 1. When nothing matches, index keeps the value it
// came with. Flags are not looked at, so callers test isItemValid themselves.
const EepromVK2Item* EepromVK2::findItem(const EepromVK2Item* parent, std::uint32_t id, std::uint32_t& index) const {
    if (parent == nullptr)
        parent = root_;
    if (parent == nullptr)
        return nullptr;
    const EepromVK2Item* child = parent->firstChild;
    std::uint32_t position = 0;
    for (; child != nullptr && position < index; child = child->nextSibling)
        ++position;
    for (; child != nullptr; child = child->nextSibling, ++position) {
        if (itemId(child) == id) {
            index = position;
            return child;
        }
    }
    return nullptr;
}

const EepromVK2Item* EepromVK2::findNextItem(const EepromVK2Item* item) const {
    if (item == nullptr)
        return nullptr;
    const std::uint32_t id = itemId(item);
    for (const EepromVK2Item* next = item->nextSibling; next != nullptr; next = next->nextSibling)
        if (itemId(next) == id)
            return next;
    return nullptr;
}

const std::uint8_t* EepromVK2::itemHeader(const EepromVK2Item* item) const {
    return item != nullptr ? data() + item->offset : nullptr;
}

const std::uint8_t* EepromVK2::itemData(const EepromVK2Item* item) const {
    return item != nullptr ? data() + childTableEnd(item) : nullptr;
}

std::span<const std::uint8_t> EepromVK2::itemDataBytes(const EepromVK2Item* item) const {
    if (item == nullptr)
        return {};
    const std::uint32_t begin = childTableEnd(item);
    const std::uint32_t end = item->offset + word(data() + item->offset + kSizeAt);
    return {data() + begin, end - begin};
}

std::uint32_t EepromVK2::itemId(const EepromVK2Item* item) const {
    return word(data() + item->offset + kIdAt);
}

bool EepromVK2::isItemValid(const EepromVK2Item* item) const {
    return item != nullptr && data()[item->offset + kFlagAt] == 0;
}

std::uint16_t vk2ItemVendorId(const std::uint8_t* data) {
    const auto vendor = static_cast<std::uint16_t>(data[2] | data[3] << 8);
    return vendor == 0 ? 2 : vendor;
}

std::uint32_t vk2ItemCalibrationDate(const std::uint8_t* data) {
    const std::uint32_t year = data[13] | static_cast<std::uint32_t>(data[14]) << 8;
    // The year stands highest and the day lowest, so two dates compare as plain integers.
    return year << 16 | static_cast<std::uint32_t>(data[15]) << 8 | data[17];
}

ObjectRef<EepromVK2> readEepromVK2(AbstractFX& controller) {
    // A failed read or check only moves on to the next address.
    for (const std::uint16_t address : VK2_EEPROM_CANDIDATES) {
        std::uint8_t header[kItemHeaderSizeVK2] = {};
        if (!controller.readEeprom(address, header, sizeof header))
            continue;
        const std::uint32_t blockSize = word(header + kSizeAt);
        const std::uint32_t headSize = kItemHeaderSizeVK2 + kChildOffsetSize * header[kChildCountAt];
        // The size is limited before it decides an allocation: at address 9 it must be below 4087.
        // The last test leaves room for the root's table and the eight bytes after it, so bodySize
        // below cannot wrap.
        if (blockSize <= 9 || blockSize >= kEepromSizeVK2 - address || header[kFlagAt] != 0 ||
            blockSize < headSize + kRootDataHead)
            continue;
        std::vector<std::uint8_t> block(blockSize);
        if (!controller.readEeprom(address, block.data(), blockSize))
            continue;
        const std::uint32_t bodyAt = headSize + kRootDataHead;
        const std::uint32_t bodySize = blockSize - bodyAt;
        // The check value covers the body as stored, so it must be compared before deciphering. A
        // wrong passphrase passes this test and can show only in the tree parse.
        if (Common::crc32(block.data() + bodyAt, bodySize) != word(block.data() + headSize))
            continue;
        // The root's header, table and first eight data bytes are stored in clear. With two
        // children the enciphered part starts at 18 + 8 = 26, and it must be plain before setData
        // hands the block over for parsing.
        decipherBodyVK2(block.data() + bodyAt, bodySize);
        ObjectRef<EepromVK2> eeprom(new EepromVK2());
        eeprom->setData(block.data(), blockSize);
        if (eeprom->root() != nullptr)
            return eeprom;
    }
    return {};
}

}  // namespace Marlix
