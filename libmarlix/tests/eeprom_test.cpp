/*
 * Checks how an EEPROM object stores a byte image and decodes it, first with a recording subclass
 * and then with the RIFF-based one. setData copies the bytes and then calls parse, so a decoder
 * reads the new image through data() and size(). In EepromIFF the parsed tree is separate state: a
 * failed parse loses the tree but keeps the bytes, and setRoot swaps the tree without touching
 * them.
 */
#include "base/eeprom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/objectref.h"

using namespace Marlix;

namespace {

using Bytes = std::vector<std::uint8_t>;

// "RIFF", size 4 + 12, form "ROOT", data chunk "NUM " with 4 bytes.
const Bytes kImage{'R', 'I', 'F', 'F', 16, 0, 0, 0, 'R', 'O', 'O', 'T',
                   'N', 'U', 'M', ' ', 4,  0, 0, 0, 9,   8,   7,   6};

// With no image, data() is null and size() is 0, which gives an empty range and so an empty
// vector.
Bytes storedBytes(const AbstractEeprom& eeprom) {
    return Bytes(eeprom.data(), eeprom.data() + eeprom.size());
}

// Records what each decode saw.
class RecordingEeprom : public AbstractEeprom {
  public:
    std::vector<Bytes> decoded;

  protected:
    void parse() override { decoded.push_back(storedBytes(*this)); }
};

TEST(AbstractEeprom, StoresACopyAndDecodesEachChange) {
    ObjectRef<RecordingEeprom> eeprom(new RecordingEeprom);
    EXPECT_EQ(eeprom->data(), nullptr);
    EXPECT_EQ(eeprom->size(), 0u);

    Bytes source{1, 2, 3};
    eeprom->setData(source.data(), 3);
    // Changing the caller's buffer after the call shows whether the object kept a copy or only the
    // pointer.
    source[0] = 99;
    EXPECT_EQ(storedBytes(*eeprom), (Bytes{1, 2, 3}));

    // The image may be set from a part of itself.
    eeprom->setData(eeprom->data() + 1, 2);
    EXPECT_EQ(storedBytes(*eeprom), (Bytes{2, 3}));
    eeprom->setData(nullptr, 0);
    EXPECT_EQ(eeprom->data(), nullptr);
    // Clearing the image is decoded too, hence the empty third entry.
    EXPECT_EQ(eeprom->decoded, (std::vector<Bytes>{{1, 2, 3}, {2, 3}, {}}));
}

TEST(EepromIFF, ParsesTheImageIntoItsRoot) {
    ObjectRef<EepromIFF> eeprom(new EepromIFF);
    EXPECT_EQ(eeprom->root(), nullptr);
    EXPECT_EQ(eeprom->serializedSize(), 0u);

    eeprom->setData(kImage.data(), static_cast<std::uint32_t>(kImage.size()));
    ASSERT_NE(eeprom->root(), nullptr);
    EXPECT_EQ(eeprom->root()->id(), chunkId("ROOT"));
    const IffChunk* num = eeprom->root()->getChunk(chunkId("NUM "));
    EXPECT_EQ(Bytes(num->data(), num->data() + num->size()), (Bytes{9, 8, 7, 6}));
    // 12 bytes of RIFF header, 8 of chunk header and 4 of data make 24.
    EXPECT_EQ(eeprom->serializedSize(), kImage.size());
}

TEST(EepromIFF, FailedParseKeepsTheBytesAndDropsTheRoot) {
    ObjectRef<EepromIFF> eeprom(new EepromIFF);
    eeprom->setData(kImage.data(), static_cast<std::uint32_t>(kImage.size()));

    // The size field still promises 8 + 16 = 24 bytes, but only 23 are passed.
    const Bytes truncated(kImage.begin(), kImage.end() - 1);
    try {
        eeprom->setData(truncated.data(), static_cast<std::uint32_t>(truncated.size()));
        FAIL() << "parsed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid size.");
    }
    EXPECT_EQ(eeprom->root(), nullptr);
    // The bytes are stored before parsing starts, so they stay readable after the exception.
    EXPECT_EQ(storedBytes(*eeprom), truncated);
    EXPECT_EQ(eeprom->serializedSize(), 0u);

    // A failed parse leaves the object usable: the next valid image builds a root again.
    eeprom->setData(kImage.data(), static_cast<std::uint32_t>(kImage.size()));
    EXPECT_NE(eeprom->root(), nullptr);
}

TEST(EepromIFF, SetRootReplacesTheTreeOnly) {
    ObjectRef<EepromIFF> eeprom(new EepromIFF);
    eeprom->setData(kImage.data(), static_cast<std::uint32_t>(kImage.size()));

    IffChunk* parsed = eeprom->root();
    // For a moment two owners hold the same pointer, so setRoot has to recognise its own root and
    // not delete it.
    eeprom->setRoot(std::unique_ptr<IffChunk>(parsed));  // the current root: nothing changes
    EXPECT_EQ(eeprom->root(), parsed);
    EXPECT_EQ(parsed->id(), chunkId("ROOT"));

    auto tree = std::make_unique<IffChunk>(kRiffTag, chunkId("NEW "));
    tree->setChunkByte(chunkId("BYTE"), 1);
    // Taken before the move, which leaves tree empty.
    IffChunk* replacement = tree.get();
    eeprom->setRoot(std::move(tree));
    EXPECT_EQ(eeprom->root(), replacement);
    // The second term is 8 bytes of chunk header, 1 of data and 1 of padding to an even length.
    EXPECT_EQ(eeprom->serializedSize(), 12u + 10u);
    EXPECT_EQ(storedBytes(*eeprom), kImage);

    eeprom->setRoot(nullptr);
    EXPECT_EQ(eeprom->serializedSize(), 0u);
}

}  // namespace
