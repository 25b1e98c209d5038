// The VK2's EEPROM: the block found at its candidate addresses, checked and deciphered, its item
// tree kept inside the block, and the calibration read from the tree, over EEPROM images the
// emulator enciphers and trees built byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "emulator/vk2/vk2board.h"
#include "emulator/vk2/vk2eeprom.h"
#include "hardware/hardware.h"
#include "models/vk2/calibrationvk2.h"
#include "models/vk2/eepromvk2.h"
#include "usb/memoryeeprom.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;
using Emulator::Vk2EepromVariant;
using Emulator::Vk2Item;

// Tests readEepromVK2 and readCalibrationVK2 along two paths. On the first, content() picks a
// variant, the emulator turns it into a full enciphered image, and readImage runs the reader over
// it while noting which addresses it asked for. On the second, item() nests plain items, parsed()
// serialises them under a root and hands the bytes straight to an EepromVK2, so that the cipher
// and the candidate search play no part. frontEnd and withFrontEnd extend the second path with a
// hand-made item 5 and the parents it needs.
Emulator::Vk2EepromContent content(Vk2EepromVariant variant = Vk2EepromVariant::Valid, int offsetType = 2) {
    Emulator::Vk2EepromContent c;
    c.serialNumber = 15001;
    c.vendorId = 2;
    c.year = 2025;
    c.month = 7;
    c.day = 14;
    c.offsetType = offsetType;
    c.variant = variant;
    return c;
}

// Gives an empty reference when no candidate address holds a usable block. The addresses are
// appended in the order the reader asked for them, so a caller that checks the order must pass an
// empty vector.
ObjectRef<EepromVK2> readImage(const std::vector<std::uint8_t>& image, std::vector<std::uint16_t>* addresses = nullptr) {
    ObjectRef<MemoryEepromFX> fx(new MemoryEepromFX(image));
    ObjectRef<EepromVK2> eeprom = readEepromVK2(*fx);
    if (addresses != nullptr)
        for (const auto& request : fx->requests)
            addresses->push_back(request.address);
    return eeprom;
}

// Builds a sound item: size and child offset are left for the serialiser to work out. A test that
// wants damage sets sizeOverride or firstChildOverride on the result afterwards.
Vk2Item item(std::uint32_t id, std::vector<std::uint8_t> data = {}, std::vector<Vk2Item> children = {}) {
    Vk2Item out;
    out.id = id;
    out.data = std::move(data);
    out.children = std::move(children);
    return out;
}

// A block as the reader keeps it after deciphering: the root with its 8 data bytes, then its children.
ObjectRef<EepromVK2> parsed(std::vector<Vk2Item> children) {
    // The root always gets 8 zero data bytes, so the tests only need to describe what lies below
    // it.
    const std::vector<std::uint8_t> bytes =
        Emulator::serializedVk2Item(item(Emulator::kVk2RootId, std::vector<std::uint8_t>(8), std::move(children)));
    ObjectRef<EepromVK2> eeprom(new EepromVK2());
    // These bytes are gone when parsed returns, while the tests go on reading item data through
    // the object, so they rely on setData keeping its own copy.
    eeprom->setData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return eeprom;
}

// The expected offsets, gains and networks are taken from the same board model the image was built
// from, not from literals, so the test follows a change of the standard board. Both offset types
// run because they store the offsets in entries of different width.
TEST(Vk2Eeprom, ReadsTheCalibrationTheEmulatorEnciphered) {
    for (const int offsetType : {1, 2}) {
        SCOPED_TRACE(offsetType);
        const Emulator::Vk2BoardModel board = Emulator::Vk2BoardModel::standard(offsetType);
        // Declared inside the loop, so each offset type starts with an empty list.
        std::vector<std::uint16_t> addresses;
        const ObjectRef<EepromVK2> eeprom =
            readImage(Emulator::vk2EepromImage(board, content(Vk2EepromVariant::Valid, offsetType)), &addresses);
        ASSERT_TRUE(eeprom);
        // Both requests start at 9: the second reads the header's bytes again as part of the whole
        // block.
        EXPECT_EQ(addresses, (std::vector<std::uint16_t>{9, 9})) << "the header, then the block";
        const CalibrationVK2 calibration = readCalibrationVK2(*eeprom);
        EXPECT_TRUE(calibration.identity.present);
        EXPECT_EQ(calibration.identity.serialNumber, 15001u);
        EXPECT_EQ(calibration.identity.vendorId, 2u);
        // The date is packed as year, month and day from the top down: 2025, 7 and 14 give
        // 0x07E9070E.
        EXPECT_EQ(calibration.identity.calibrationDate, 2025u << 16 | 7u << 8 | 14u);
        EXPECT_EQ(calibration.maxSampleFrequency, 50e6);
        EXPECT_TRUE(calibration.hasResistance);
        EXPECT_EQ(calibration.offsetType, offsetType);
        for (int ch = 0; ch < 4; ++ch) {
            for (int p = 0; p < 9; ++p) {
                EXPECT_EQ(calibration.offsetValues[ch][p], board.calibratedOffset(ch, p, offsetType));
                // The EEPROM holds gains as whole numbers, so the board's floating-point span is
                // rounded before it is compared.
                EXPECT_EQ(calibration.gainValues[ch][p], std::nearbyint(board.span(ch, p)));
            }
            const Emulator::Vk2Network& n = board.networks[ch];
            // The four coefficients are compared exactly, without a tolerance: they must come
            // through the EEPROM unchanged.
            EXPECT_EQ(calibration.resistance[ch], (std::array<double, 4>{n.c0, n.c1, n.c2, n.c3}));
        }
    }
}

// Each variant damages the image in one way, and the recorded addresses show how the reader
// reacted: it moves on to 2048 when the block at 9 fails its check, and it gives up only after it
// has tried every candidate.
TEST(Vk2Eeprom, CandidateAddressesInTheirOrder) {
    struct Case {
        Vk2EepromVariant variant;
        bool reads;
        // The address of the last request, which is where the accepted block lies. It is not
        // looked at when reads is false.
        std::uint16_t from;
    };
    // The two RootSize variants stand on either side of the largest root that is accepted: 4086
    // bytes read, one byte more does not.
    const Case cases[] = {
        {Vk2EepromVariant::BadCheckFirst, true, 2048},     {Vk2EepromVariant::FlaggedEverywhere, false, 0},
        {Vk2EepromVariant::RootSize4086, true, 9},         {Vk2EepromVariant::RootSize4087, false, 0},
        {Vk2EepromVariant::ItemsOutside, false, 0},        {Vk2EepromVariant::NoIdentity, true, 9},
    };
    const Emulator::Vk2BoardModel board = Emulator::Vk2BoardModel::standard(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        std::vector<std::uint16_t> addresses;
        const ObjectRef<EepromVK2> eeprom = readImage(Emulator::vk2EepromImage(board, content(c.variant)), &addresses);
        EXPECT_EQ(static_cast<bool>(eeprom), c.reads);
        // The reader stops at the first block it accepts, so the last address names that block.
        // After a refusal only the set of tried addresses is checked, not their order.
        if (c.reads)
            EXPECT_EQ(addresses.back(), c.from);
        else
            for (const std::uint16_t candidate : VK2_EEPROM_CANDIDATES)
                EXPECT_NE(std::find(addresses.begin(), addresses.end(), candidate), addresses.end()) << candidate;
    }
    // A root of 4086 bytes at 9 reaches the EEPROM's last byte.
    const ObjectRef<EepromVK2> full = readImage(Emulator::vk2EepromImage(board, content(Vk2EepromVariant::RootSize4086)));
    ASSERT_TRUE(full);
    // size() counts the whole root item, its header included.
    EXPECT_EQ(full->size(), 4086u);
    EXPECT_EQ(readCalibrationVK2(*full).identity.serialNumber, 15001u);
    // Without item 2 the tree reads and the calibration stays at zero.
    const ObjectRef<EepromVK2> bare = readImage(Emulator::vk2EepromImage(board, content(Vk2EepromVariant::NoIdentity)));
    ASSERT_TRUE(bare);
    // A missing identity is not an error here: the call returns a record with present unset, where
    // a malformed front-end item makes it throw ENoCalibration.
    const CalibrationVK2 zero = readCalibrationVK2(*bare);
    EXPECT_FALSE(zero.identity.present);
    EXPECT_EQ(zero.maxSampleFrequency, 0.0);
    EXPECT_EQ(zero.gainValues[0][0], 0);
}

// The index passed to findItem works both ways: it goes in as the child position to start from and
// comes back as the position of the match. A null parent means the root.
TEST(Vk2Eeprom, FindsItemsByIdAndPosition) {
    const ObjectRef<EepromVK2> eeprom = parsed({item(5, {1}), item(6, {2}), item(5, {3})});
    ASSERT_NE(eeprom->root(), nullptr);
    std::uint32_t index = 0;
    const EepromVK2Item* first = eeprom->findItem(nullptr, 5, index);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(eeprom->itemData(first)[0], 1);
    // Position 1 holds the item with id 6, so the search passes over it and reports position 2.
    index = 1;
    const EepromVK2Item* second = eeprom->findItem(nullptr, 5, index);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(eeprom->itemData(second)[0], 3);
    // The next item is the next sibling with the same id, so the 6 in between is skipped. After
    // the last match, and for a null item, the answer is null.
    EXPECT_EQ(eeprom->findNextItem(first), second);
    EXPECT_EQ(eeprom->findNextItem(second), nullptr);
    EXPECT_EQ(eeprom->findNextItem(nullptr), nullptr);
    // An item's header takes 10 bytes and its data follows directly.
    EXPECT_EQ(eeprom->itemData(first) - eeprom->itemHeader(first), 10);

    const ObjectRef<EepromVK2> two = parsed({item(5), item(5)});
    // An index equal to the number of children already lies one past the last child, so nothing
    // may be read there.
    index = 2;
    EXPECT_EQ(two->findItem(nullptr, 5, index), nullptr) << "index 2 on a parent with two children";
    // Reset, because the index is also an output and a start past the end would hide whether id 9
    // was looked for.
    index = 0;
    EXPECT_EQ(two->findItem(nullptr, 9, index), nullptr);

    // The identity fields are set by position: the vendor at byte 2, the year in bytes 13 and 14,
    // the month at 15 and the day at 17.
    std::uint8_t identity[18] = {};
    EXPECT_EQ(vk2ItemVendorId(identity), 2) << "0 reads as 2";
    identity[2] = 7;
    EXPECT_EQ(vk2ItemVendorId(identity), 7);
    // The year's low byte comes first: E9 07 reads as 0x07E9, which is 2025.
    identity[13] = 0xE9;
    identity[14] = 0x07;
    identity[15] = 12;
    identity[16] = 0x55;  // the month's high byte is not used
    identity[17] = 31;
    EXPECT_EQ(vk2ItemCalibrationDate(identity), 2025u << 16 | 12u << 8 | 31u);
}

// Sizes and offsets that lead out of an item end the parse: no tree, nothing read outside the block
// (asan), no endless walk (the watchdog).
TEST(Vk2Eeprom, DamagedTreesEndTheParse) {
    withWatchdog("damaged VK2 trees", 60s, [] {
        // The first five trees share one shape, an item 2 with one data byte and a child 3, and
        // each has a single field damaged. A refusal can therefore be traced to that field.
        Vk2Item firstAtZero = item(2, {0}, {item(3)});
        firstAtZero.firstChildOverride = 0;
        Vk2Item firstPastEnd = item(2, {0}, {item(3)});
        firstPastEnd.firstChildOverride = 4000;
        Vk2Item sizePastParent = item(2, {0}, {item(3)});
        // 500 bytes is far more than the whole of item 2, which holds little beyond two headers
        // and one data byte.
        sizePastParent.children[0].sizeOverride = 500;
        Vk2Item sizeBelowHeader = item(2, {0}, {item(3)});
        // 4 is less than the 10 bytes a header takes, so no real item can have this size.
        sizeBelowHeader.children[0].sizeOverride = 4;
        Vk2Item firstInsideHeader = item(2, {0}, {item(3)});
        // Offset 6 falls within the item's own 10 header bytes.
        firstInsideHeader.firstChildOverride = 6;
        // Each round wraps the tree in one more item 9, which makes 41 levels below the root.
        // Every size and offset is sound, so the depth alone has to stop the parse.
        Vk2Item deep = item(9);
        for (int depth = 0; depth < 40; ++depth)
            deep = item(9, {}, {deep});
        const std::vector<std::pair<const char*, Vk2Item>> damaged = {
            {"first child at 0", firstAtZero},       {"first child past the block", firstPastEnd},
            {"child larger than its parent", sizePastParent}, {"child smaller than its header", sizeBelowHeader},
            {"first child inside the header", firstInsideHeader}, {"too deep", deep},
        };
        for (const auto& [what, tree] : damaged) {
            const ObjectRef<EepromVK2> eeprom = parsed({tree});
            // Damage in one branch drops the whole tree, not just that branch. Without a root
            // findItem has to answer null as well.
            EXPECT_EQ(eeprom->root(), nullptr) << what;
            EXPECT_EQ(eeprom->findItem(nullptr, 2), nullptr) << what;
        }
        // A child table that claims more children than the item holds.
        std::vector<std::uint8_t> bytes = Emulator::serializedVk2Item(item(1, std::vector<std::uint8_t>(8), {item(2)}));
        // Byte 9 is the last of the root's header bytes. The 200 makes the root claim far more
        // children than the one that was serialised.
        bytes[9] = 200;
        ObjectRef<EepromVK2> eeprom(new EepromVK2());
        eeprom->setData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        EXPECT_EQ(eeprom->root(), nullptr);
        // Blocks too short for a header.
        for (std::uint32_t size = 0; size < 10; ++size) {
            // Sizes 0 to 9 all end inside the root's 10-byte header, and size 0 is an empty block.
            // The same object is filled again each time.
            eeprom->setData(bytes.data(), size);
            EXPECT_EQ(eeprom->root(), nullptr) << size;
        }
        // The counterpart to the damaged trees: it shows that the refusals come from the damage
        // and not from the shape of the tree.
        EXPECT_NE(parsed({item(2, {0}, {item(3, {1, 2, 3})})})->root(), nullptr) << "a sound tree still reads";
    });
}

// In both variants of the loop the block and its tree read well, and only the calibration is
// refused. A missing resistance network is milder: it throws nothing, but one channel without it
// clears hasResistance for the whole instrument.
TEST(Vk2Calibration, MalformedFrontEndItemsAreNoCalibration) {
    const Emulator::Vk2BoardModel board = Emulator::Vk2BoardModel::standard(2);
    for (const Vk2EepromVariant variant : {Vk2EepromVariant::FrontEndPastData, Vk2EepromVariant::UnknownOffsetType}) {
        const ObjectRef<EepromVK2> eeprom = readImage(Emulator::vk2EepromImage(board, content(variant)));
        ASSERT_TRUE(eeprom);
        EXPECT_THROW(readCalibrationVK2(*eeprom), AbstractHardware::ENoCalibration) << static_cast<int>(variant);
    }
    const ObjectRef<EepromVK2> oneShort =
        readImage(Emulator::vk2EepromImage(board, content(Vk2EepromVariant::NoNetworkOnOne)));
    ASSERT_TRUE(oneShort);
    EXPECT_FALSE(readCalibrationVK2(*oneShort).hasResistance) << "a channel without item 7";
}

// Item 5 built byte by byte: N at 0, the types at 4 and 5, the entries where N puts them.
std::vector<std::uint8_t> frontEnd(std::uint16_t n, std::uint8_t offsetType, std::uint8_t gainType,
                                   std::vector<std::uint16_t> gains, std::size_t size) {
    // The offsets stay zero, and size may be chosen too small for the entries on purpose. It must
    // be at least 6, since the types at bytes 4 and 5 are written without a check.
    std::vector<std::uint8_t> data(size);
    data[0] = static_cast<std::uint8_t>(n);
    data[1] = static_cast<std::uint8_t>(n >> 8);
    data[4] = offsetType;
    data[5] = gainType;
    // The offset type is also the width of an offset entry in bytes. With N 12 and type 2 the
    // gains start at 12 + 24 = 36, and nine gains of 2 bytes end at 54, the size the sound case
    // uses.
    const std::size_t at = 12 + std::size_t{offsetType} * n;
    for (std::size_t i = 0; i < gains.size() && at + 2 * i + 1 < size; ++i) {
        data[at + 2 * i] = static_cast<std::uint8_t>(gains[i]);
        data[at + 2 * i + 1] = static_cast<std::uint8_t>(gains[i] >> 8);
    }
    return data;
}

// Hangs item 5 where the calibration reader looks for it, below items 2, 3 and 4. There is one
// item 4 and no item 7, so the result has gains for channel 0 only and no resistance.
ObjectRef<EepromVK2> withFrontEnd(std::vector<std::uint8_t> data) {
    std::vector<std::uint8_t> frequency(8);
    frequency[4] = 1;  // 2^32 x 2^-24 Hz
    return parsed({item(2, std::vector<std::uint8_t>(18),
                        {item(3, frequency, {item(4, {0}, {item(5, std::move(data))})})})});
}

TEST(Vk2Calibration, FrontEndEntries) {
    // g 6028 is stored as 32768 / (6028 / 65536 + 1) = 30007.9, g 0 as 32768.
    CalibrationVK2 read = readCalibrationVK2(*withFrontEnd(frontEnd(12, 2, 2, {6028, 0, 65535}, 54)));
    // The frequency is a 64-bit number with 24 fraction bits, low byte first: 2^32 / 2^24 = 256.
    EXPECT_EQ(read.maxSampleFrequency, 256.0);
    EXPECT_EQ(read.gainValues[0][0], 30008);
    EXPECT_EQ(read.gainValues[0][1], 32768);
    // The largest entry, 65535, gives 32768 / 1.99998 = 16384.1, which is stored as 16384.
    EXPECT_EQ(read.gainValues[0][2], 16384);
    EXPECT_FALSE(read.hasResistance);
    // Fewer entries than positions: N - 3 of them.
    read = readCalibrationVK2(*withFrontEnd(frontEnd(5, 1, 2, {6028, 6028, 6028}, 12 + 5 + 6)));
    // With N 5 there are 5 - 3 = 2 gain entries. The third value is present in the bytes but is
    // not an entry, so position 2 stays at 0.
    EXPECT_EQ(read.gainValues[0][1], 30008);
    EXPECT_EQ(read.gainValues[0][2], 0);

    struct Bad {
        const char* what;
        std::vector<std::uint8_t> data;
    };
    // With N 12 and type 2 the offsets take bytes 12 to 35 and the gains 36 to 53. A size of 40
    // therefore cuts the gains after two entries, and 20 ends within the offsets. The last case
    // has 5 bytes, so the gain type at byte 5 is already missing.
    const Bad bad[] = {
        {"gains past the item", frontEnd(12, 2, 2, {}, 40)},
        {"offsets past the item", frontEnd(12, 2, 2, {}, 20)},
        {"a count far beyond the block", frontEnd(60000, 2, 2, {}, 54)},
        {"unknown gain type", frontEnd(12, 2, 3, {}, 54)},
        {"unknown offset type", frontEnd(12, 0, 2, {}, 54)},
        {"too short for its types", std::vector<std::uint8_t>(5)},
    };
    for (const Bad& b : bad)
        EXPECT_THROW(readCalibrationVK2(*withFrontEnd(b.data)), AbstractHardware::ENoCalibration) << b.what;
}

}  // namespace
}  // namespace Marlix::Testing
