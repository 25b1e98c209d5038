#pragma once
// The VK2's EEPROM: one block of numbered items, each holding its data and its children, found at
// one of eight addresses, checked and deciphered (readEepromVK2), then kept as an item tree.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/eeprom.h"
#include "base/objectref.h"
#include "usb/abstractfx.h"

namespace Marlix {

// Item header, little-endian: u32 size (header, data and children), u32 id, u8 flag (0: valid),
// u8 child count n, n x u32 child offsets from the item's start; the data follow.
inline constexpr std::uint32_t kItemHeaderSizeVK2 = 10;
inline constexpr std::uint32_t kEepromSizeVK2 = 4096;
inline constexpr std::uint16_t VK2_EEPROM_CANDIDATES[] = {9, 2048, 1024, 3072, 512, 2560, 1536, 3584};

struct EepromVK2Item {
    std::uint32_t offset = 0;  // in the block
    EepromVK2Item* parent = nullptr;
    EepromVK2Item* firstChild = nullptr;
    EepromVK2Item* nextSibling = nullptr;
};

class EepromVK2 : public AbstractEeprom {
  public:
    EepromVK2() = default;

    // Null before a parse, and after one that met an item reaching outside its parent.
    const EepromVK2Item* root() const { return root_; }
    // Skips the first index children of the parent (the root when null), then returns the first
    // whose id matches; index ends as its position. Null when there is none.
    const EepromVK2Item* findItem(const EepromVK2Item* parent, std::uint32_t id, std::uint32_t& index) const;
    const EepromVK2Item* findItem(const EepromVK2Item* parent, std::uint32_t id) const {
        std::uint32_t index = 0;
        return findItem(parent, id, index);
    }
    // The next sibling of the same id; null for none or a null item.
    const EepromVK2Item* findNextItem(const EepromVK2Item* item) const;
    const std::uint8_t* itemHeader(const EepromVK2Item* item) const;
    const std::uint8_t* itemData(const EepromVK2Item* item) const;
    // The data bytes, up to the item's end (its children included).
    std::span<const std::uint8_t> itemDataBytes(const EepromVK2Item* item) const;
    std::uint32_t itemId(const EepromVK2Item* item) const;
    // A flagged item counts as absent.
    bool isItemValid(const EepromVK2Item* item) const;

  protected:
    ~EepromVK2() override = default;
    // Every item must lie inside its parent with its children after its own header and child
    // table, at most a bounded depth down; otherwise no tree is kept.
    void parse() override;

  private:
    struct Bounds {
        std::uint32_t begin;
        std::uint32_t end;
    };
    bool readItem(EepromVK2Item* parent, std::uint32_t offset, Bounds within, std::uint32_t depth,
                  EepromVK2Item*& out);
    std::uint32_t childTableEnd(const EepromVK2Item* item) const;

    std::vector<std::unique_ptr<EepromVK2Item>> items_;
    EepromVK2Item* root_ = nullptr;
};

// Vendor id of an identity item's data: u16 at 2, 0 read as 2.
std::uint16_t vk2ItemVendorId(const std::uint8_t* data);
// year << 16 | month << 8 | day from u16 at 13, byte 15 and byte 17.
std::uint32_t vk2ItemCalibrationDate(const std::uint8_t* data);

// The first of the candidate addresses whose block has a sound header, its check value and a
// sound item tree, deciphered; empty when none has.
ObjectRef<EepromVK2> readEepromVK2(AbstractFX& controller);

}  // namespace Marlix
