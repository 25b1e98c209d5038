/*
 * Pins down the binary chunk format and the tree that represents it in memory. Small helpers build
 * images byte by byte, independently of the serializer, so parsing and writing are each compared
 * with a known layout. Malformed, truncated and randomly changed images must either fail with one
 * fixed error or give a tree that survives another round trip. The remaining tests cover lookups,
 * sibling links, ownership on removal and the copying of chunk data.
 */
#include "base/iffchunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Marlix;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the least significant byte first, so the value 4 becomes 04 00 00 00.
void appendWord(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A chunk header with any size field, followed by whatever bytes are given.
Bytes rawChunk(const char (&tag)[5], std::uint32_t size, const Bytes& rest) {
    // The size is written as given and not compared with rest, which lets the tests build headers
    // that lie about their length.
    Bytes out;
    appendWord(out, chunkId(tag));
    appendWord(out, size);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

Bytes dataChunk(const char (&id)[5], const Bytes& data) {
    Bytes out = rawChunk(id, static_cast<std::uint32_t>(data.size()), data);
    // The size field keeps the unpadded length; only the position of the next chunk is rounded up
    // to even. One data byte therefore takes 8 + 1 + 1 = 10 bytes.
    if (data.size() % 2 == 1) {
        out.push_back(0);
    }
    return out;
}

Bytes container(const char (&id)[5], const std::vector<Bytes>& children) {
    Bytes body;
    // The id belongs to the body and counts towards the size, so a container without children has
    // size 4 and takes 12 bytes.
    appendWord(body, chunkId(id));
    for (const Bytes& child : children) {
        body.insert(body.end(), child.begin(), child.end());
    }
    return rawChunk("RIFF", static_cast<std::uint32_t>(body.size()), body);
}

Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Bytes text(const char (&id)[5]) {
    return Bytes(id, id + 4);
}

// A root holding two channel containers with small chunks, one of them odd-sized.
Bytes nestedImage() {
    // The first inner container takes 12 + 10 + 12 = 34 bytes and so does the second, which makes
    // the whole image 12 + 34 + 34 = 80 bytes.
    return container("ROOT", {container("ECHN", {dataChunk("NUM ", {1}), dataChunk("GAIN", {1, 2, 3, 4})}),
                              container("ECHN", {dataChunk("NUM ", {2}), dataChunk("OFFS", {5, 6, 7})})});
}

std::unique_ptr<IffChunk> parseBytes(const Bytes& bytes) {
    return IffChunk::parse(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

Bytes serialized(const IffChunk& chunk) {
    // The buffer has exactly the announced size, so an answer from serializedSize that is too
    // small makes serialize throw, and one that is too large fails the comparison below.
    Bytes out(chunk.serializedSize());
    EXPECT_EQ(IffChunk::serialize(&chunk, out.data(), static_cast<std::uint32_t>(out.size())), out.size());
    return out;
}

// Gives the payload without its pad byte. The chunk must not be null, so a failed lookup has to be
// ruled out first.
Bytes dataOf(const IffChunk* chunk) {
    return Bytes(chunk->data(), chunk->data() + chunk->size());
}

void expectInvalidSize(const std::uint8_t* bytes, std::uint32_t length) {
    try {
        IffChunk::parse(bytes, length);
        // Reached only when parse accepts the bytes. An exception of a type not caught below
        // leaves the function and fails the test as well.
        ADD_FAILURE() << "parsed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid size.");
    }
}

// An exact heap copy, so that the sanitizer reports any read past the given length.
void expectInvalidSize(const Bytes& bytes) {
    const auto exact = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    expectInvalidSize(exact.get(), static_cast<std::uint32_t>(bytes.size()));
}

constexpr std::uint32_t kEchn = chunkId("ECHN");

TEST(IffChunkFormat, IdsReadInOrderOnDisk) {
    EXPECT_EQ(kRiffTag, 0x46464952u);
    EXPECT_EQ(kEchn, 0x4E484345u);
}

TEST(IffChunkFormat, EmptyContainerRoundTrips) {
    const Bytes bytes = rawChunk("RIFF", 4, text("TEST"));
    const auto root = parseBytes(bytes);
    EXPECT_EQ(root->type(), kRiffTag);
    EXPECT_EQ(root->id(), chunkId("TEST"));
    EXPECT_EQ(root->childCount(), 0u);
    EXPECT_EQ(root->data(), nullptr);
    EXPECT_EQ(root->serializedSize(), 12u);
    EXPECT_EQ(serialized(*root), bytes);
}

TEST(IffChunkFormat, OddChunkIsPaddedAndSteppedOver) {
    // The source vector is a temporary that is gone after this statement, so the checks below
    // depend on the chunk having its own copy.
    const IffChunk odd(chunkId("ODD "), Bytes{7, 8, 9}.data(), 3);
    EXPECT_EQ(odd.serializedSize(), 12u);
    EXPECT_EQ(serialized(odd), rawChunk("ODD ", 3, {7, 8, 9, 0}));

    const auto root =
        parseBytes(container("ROOT", {dataChunk("ODD ", {7, 8, 9}), dataChunk("NEXT", {1, 2})}));
    ASSERT_EQ(root->childCount(), 2u);
    // If the parser did not step over the pad byte, the following id would be read one byte too
    // early and NEXT would not be found.
    EXPECT_EQ(dataOf(root->child(0)), (Bytes{7, 8, 9}));
    EXPECT_EQ(root->child(1)->id(), chunkId("NEXT"));
    EXPECT_EQ(root->child(0)->next(), root->child(1));
    EXPECT_EQ(root->child(1)->next(), nullptr);
}

// A lone data chunk at the root may end right after its 3 bytes, 11 in all. Inside a container the
// pad byte is required, as the malformed cases further down show.
TEST(IffChunkFormat, RootDataChunkWithoutPadByteIsAccepted) {
    const auto chunk = parseBytes(rawChunk("ODD ", 3, {7, 8, 9}));
    EXPECT_EQ(chunk->type(), 0u);
    EXPECT_EQ(dataOf(chunk.get()), (Bytes{7, 8, 9}));
}

TEST(IffChunkFormat, NestedImageRoundTripsByteForByte) {
    const Bytes image = nestedImage();
    const auto root = parseBytes(image);

    EXPECT_EQ(root->id(), chunkId("ROOT"));
    ASSERT_EQ(root->childCount(), 2u);
    // Finds the first match among the children, while findNextContainer goes on from a given child
    // through its later siblings. The two together visit the equal containers in order.
    const IffChunk* first = root->getContainer(kRiffTag, kEchn);
    EXPECT_EQ(first, (*root)[0]);
    EXPECT_EQ(dataOf(first->getChunk(chunkId("NUM "))), (Bytes{1}));
    EXPECT_EQ(dataOf(first->getChunk(chunkId("GAIN"))), (Bytes{1, 2, 3, 4}));
    const IffChunk* second = first->findNextContainer(kRiffTag, kEchn);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(dataOf(second->getChunk(chunkId("OFFS"))), (Bytes{5, 6, 7}));
    EXPECT_EQ(second->findNextContainer(kRiffTag, kEchn), nullptr);

    EXPECT_EQ(root->serializedSize(), image.size());
    EXPECT_EQ(serialized(*root), image);
}

// Chunks are written in the order they were added, so these calls must follow the order of
// nestedImage for the bytes to agree.
TEST(IffChunkFormat, BuiltTreeWritesTheSameImage) {
    IffChunk root(kRiffTag, chunkId("ROOT"));
    IffChunk* first = root.addContainer(kRiffTag, kEchn);
    first->setChunkByte(chunkId("NUM "), 1);
    first->setChunkData(chunkId("GAIN"), Bytes{1, 2, 3, 4}.data(), 4);
    IffChunk* second = root.addContainer(kRiffTag, kEchn);
    second->setChunkByte(chunkId("NUM "), 2);
    second->setOrRemoveChunk(chunkId("OFFS"), Bytes{5, 6, 7}.data(), 3);
    EXPECT_EQ(serialized(root), nestedImage());
}

TEST(IffChunkParse, MalformedImagesFailWithInvalidSize) {
    Bytes deep;
    constexpr std::uint32_t kLevels = 10000;
    for (std::uint32_t level = 0; level < kLevels; ++level) {
        // The size of each level covers its id and the 12-byte headers of the levels below: 4 + 12
        // * 9999 = 119992 for the outermost, 4 for the innermost. The lengths all agree, which
        // leaves the depth as the only reason to refuse the image.
        const Bytes header = rawChunk("RIFF", 4 + 12 * (kLevels - 1 - level), text("DEEP"));
        deep.insert(deep.end(), header.begin(), header.end());
    }
    // The wrapping sizes catch sums done in 32 bits: 0xFFFFFFF8 plus the 8 header bytes gives 0
    // and would seem to fit. Other cases are wrong by little. In the pad byte case, size 15 covers
    // the id and 11 bytes of the child but not its padding; in the left over case, 17 is 4 + 10 +
    // 3, and 3 bytes cannot hold a header.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"shorter than a header", {'D', 'A', 'T', 'A', 0, 0, 0}},
        {"data past the end", rawChunk("DATA", 5, {1, 2, 3, 4})},
        {"data size that wraps in 32 bits", rawChunk("DATA", 0xFFFFFFF8u, {})},
        {"container size 0", rawChunk("RIFF", 0, text("TEST"))},
        {"container size 3", rawChunk("RIFF", 3, text("TEST"))},
        {"container size that wraps in 32 bits", rawChunk("RIFF", 0xFFFFFFFFu, text("TEST"))},
        {"container without its id", rawChunk("RIFF", 4, {'T', 'E'})},
        {"child past the end of the buffer",
         rawChunk("RIFF", 14, text("ROOT") + rawChunk("DATA", 100, {1, 2}))},
        {"child longer than its container",
         container("ROOT", {rawChunk("RIFF", 12, text("INNR") + dataChunk("DATA", {1, 2, 3, 4})),
                            dataChunk("MORE", {5, 6, 7, 8})})},
        {"pad byte outside the container",
         rawChunk("RIFF", 15, text("ROOT") + rawChunk("ODD ", 3, {7, 8, 9})) + Bytes{0}},
        {"bytes left over in the container",
         rawChunk("RIFF", 17, text("ROOT") + dataChunk("NUM ", {1}) + Bytes{0, 0, 0})},
        {"nesting too deep", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectInvalidSize(c.bytes);
    }
    expectInvalidSize(nullptr, 0);
    // A null pointer is refused even when the length claims that a header is there.
    expectInvalidSize(nullptr, 12);
}

TEST(IffChunkParse, TruncationsAndMutationsNeverReadOutside) {
    const Bytes image = nestedImage();
    // No proper prefix can be valid, because the root's size field of 72 asks for all 80 bytes.
    for (std::size_t length = 0; length < image.size(); ++length) {
        SCOPED_TRACE(length);
        expectInvalidSize(Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)));
    }

    // The fixed seed gives the same sequence on each run, so the round number printed on failure
    // is enough to repeat a case.
    std::mt19937 random(20240611);
    const std::uint8_t interesting[] = {0x00, 0x01, 0x03, 0x04, 0x7F, 0x80, 0xFE, 0xFF};
    for (int round = 0; round < 5000; ++round) {
        Bytes mutated = image;
        // One to four bytes are changed, about half of them to a value from the table and the rest
        // to a random one.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int edit = 0; edit < edits; ++edit) {
            const std::size_t position = random() % mutated.size();
            mutated[position] = random() % 2 ? interesting[random() % sizeof interesting]
                                             : static_cast<std::uint8_t>(random());
        }
        if (random() % 4 == 0) {
            // About a quarter of the rounds are also cut to a random length, from 0 up to the full
            // size.
            mutated.resize(random() % (mutated.size() + 1));
        }
        // The heap block has exactly the mutated length, so a read past it is visible to the
        // sanitizer.
        const auto exact = std::make_unique<std::uint8_t[]>(mutated.size());
        std::copy(mutated.begin(), mutated.end(), exact.get());
        try {
            const auto tree = IffChunk::parse(exact.get(), static_cast<std::uint32_t>(mutated.size()));
            // Whatever was accepted writes out and reads back to the same image.
            const Bytes written = serialized(*tree);
            // Compared with the rewritten image and not with the mutated input, so an accepted
            // input need not come back byte for byte.
            EXPECT_EQ(serialized(*parseBytes(written)), written) << round;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Invalid size.") << round;
        }
    }
}

TEST(IffChunkSerialize, TooSmallBufferIsLeftUntouched) {
    const IffChunk odd(chunkId("ODD "), Bytes{7, 8, 9}.data(), 3);
    const auto root = parseBytes(nestedImage());
    const IffChunk empty(kRiffTag, chunkId("TEST"));
    // The odd chunk and the empty container both need 12 bytes, so 11 is one short. For the nested
    // image, 80 - 12 = 68 bytes hold everything before the last chunk; a writer that checked space
    // chunk by chunk would fill them before failing.
    const struct {
        const char* name;
        const IffChunk* chunk;
        std::uint32_t capacity;
    } cases[] = {
        {"odd chunk one byte short", &odd, 11},
        {"empty container", &empty, 11},
        {"nested image one byte short", root.get(), static_cast<std::uint32_t>(nestedImage().size() - 1)},
        {"nested image without its last child", root.get(),
         static_cast<std::uint32_t>(nestedImage().size() - 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer(c.capacity, 0xAA);
        try {
            IffChunk::serialize(c.chunk, buffer.data(), c.capacity);
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Buffer to small.");
        }
        // The fill pattern must be intact, which requires the size check to come before the first
        // write.
        EXPECT_EQ(buffer, Bytes(c.capacity, 0xAA));
    }
    Bytes buffer(4, 0xAA);
    // A null chunk is not an error: nothing is written and the length is 0.
    EXPECT_EQ(IffChunk::serialize(nullptr, buffer.data(), 4), 0u);
}

// ROOT: container ECHN #1, data ECHN, container OTHR, container ECHN of another type, container ECHN #2.
class IffChunkTree : public testing::Test {
  protected:
    // The order fixes the indices the tests use: first is 0, dataEchn 1, the OTHR container 2,
    // otherType 3 and second 4. A new fixture is built for each test, so removals do not carry
    // over.
    void SetUp() override {
        first = root.addContainer(kRiffTag, kEchn);
        dataEchn = root.addChunk(kEchn);
        root.addContainer(kRiffTag, chunkId("OTHR"));
        otherType = root.addContainer(chunkId("LIST"), kEchn);
        second = root.addContainer(kRiffTag, kEchn);
    }

    IffChunk root{kRiffTag, chunkId("ROOT")};
    // These pointers do not own anything; the chunks belong to root until removeChild hands them
    // out.
    IffChunk* first = nullptr;
    IffChunk* dataEchn = nullptr;
    IffChunk* otherType = nullptr;
    IffChunk* second = nullptr;
};

TEST_F(IffChunkTree, LookupsAmongChildren) {
    // The container called first has the same id and comes earlier, but findChunk considers only
    // data chunks.
    EXPECT_EQ(root.findChunk(kEchn), dataEchn);
    EXPECT_EQ(root.findChunk(0), nullptr);
    EXPECT_EQ(root.findChunk(chunkId("OTHR")), nullptr);  // a container, not a data chunk
    EXPECT_EQ(root.findContainer(kRiffTag, kEchn), first);
    EXPECT_EQ(root.findContainer(chunkId("LIST"), kEchn), otherType);
    // A type or id of 0 matches nothing; it does not act as a wildcard.
    EXPECT_EQ(root.findContainer(0, kEchn), nullptr);
    EXPECT_EQ(root.findContainer(kRiffTag, 0), nullptr);
    EXPECT_EQ(root.child(5), nullptr);
    EXPECT_EQ(root[4], second);
}

TEST_F(IffChunkTree, GettersThrowChunkMissing) {
    try {
        root.getChunk(chunkId("NONE"));
        FAIL() << "found";
    } catch (const IffChunk::EChunkMissing& missing) {
        EXPECT_EQ(missing.id(), chunkId("NONE"));
        // Type 0 marks a missing data chunk, while a failed container lookup reports the type that
        // was asked for.
        EXPECT_EQ(missing.type(), 0u);
        EXPECT_STREQ(missing.what(), "IFFChunk::EChunkMissing");
    }
    try {
        root.getContainer(kRiffTag, chunkId("NONE"));
        FAIL() << "found";
    } catch (const IffChunk::EChunkMissing& missing) {
        EXPECT_EQ(missing.id(), chunkId("NONE"));
        EXPECT_EQ(missing.type(), kRiffTag);
    }
}

TEST_F(IffChunkTree, LookupsAlongFollowingSiblings) {
    // Skips the data chunk with the id, the container of another id and the one of another type.
    EXPECT_EQ(first->findNextContainer(kRiffTag, kEchn), second);
    EXPECT_EQ(second->findNextContainer(kRiffTag, kEchn), nullptr);
    EXPECT_EQ(first->findNextContainer(0, kEchn), nullptr);
    EXPECT_EQ(first->findNextContainer(kRiffTag, 0), nullptr);
    // findNext goes by id alone, so it stops at the data chunk and then at the container of the
    // other type, both of which findNextContainer passes over.
    EXPECT_EQ(first->findNext(kEchn), dataEchn);
    EXPECT_EQ(dataEchn->findNext(kEchn), otherType);
    EXPECT_EQ(first->findNext(0), nullptr);
}

TEST_F(IffChunkTree, RemovingChildrenClosesTheChain) {
    // Ownership moves to the returned pointer, so it must be kept: dropping it would destroy the
    // chunk, and removedLast is still used below.
    const auto removedMiddle = root.removeChild(dataEchn);
    ASSERT_NE(removedMiddle, nullptr);
    EXPECT_EQ(removedMiddle->next(), nullptr);  // no way back into the tree
    EXPECT_EQ(first->next(), root.child(1));
    EXPECT_EQ(root.childCount(), 4u);

    const auto removedLast = root.removeChild(second);
    ASSERT_NE(removedLast, nullptr);
    EXPECT_EQ(otherType->next(), nullptr);

    // The chunk has already left the tree, so it is no longer a child and the call returns null,
    // just as for a null argument.
    EXPECT_EQ(root.removeChild(removedLast.get()), nullptr);
    EXPECT_EQ(root.removeChild(nullptr), nullptr);

    // A chunk taken from elsewhere ends the chain where it is added.
    root.addChild(std::make_unique<IffChunk>(kRiffTag, kEchn));
    // Three children were left after the two removals, so the new one gets index 3 and the former
    // last child must now point to it.
    EXPECT_EQ(otherType->next(), root.child(3));
    EXPECT_EQ(root.child(3)->next(), nullptr);
}

TEST_F(IffChunkTree, DataChunkBuilding) {
    const std::uint32_t num = chunkId("NUM ");
    first->setChunkByte(num, 5);
    // A second call with the same id replaces the data in place, so the count stays at 1.
    first->setChunkByte(num, 6);
    EXPECT_EQ(first->childCount(), 1u);
    EXPECT_EQ(dataOf(first->getChunk(num)), (Bytes{6}));

    // Null data with size 0 means removal, so the removeChunk that follows finds nothing and
    // returns false.
    first->setOrRemoveChunk(num, nullptr, 0);
    EXPECT_EQ(first->findChunk(num), nullptr);
    EXPECT_FALSE(first->removeChunk(num));

    EXPECT_EQ(root.getOrAddContainer(kRiffTag, kEchn), first);
    IffChunk* added = root.getOrAddContainer(kRiffTag, chunkId("NEW "));
    EXPECT_EQ(root.child(root.childCount() - 1), added);
    EXPECT_EQ(second->next(), added);
    EXPECT_EQ(root.getOrAddChunk(kEchn), dataEchn);
    // Removes the data chunk and leaves the containers with the same id alone; first is then
    // linked to the OTHR container, now at index 1.
    EXPECT_TRUE(root.removeChunk(kEchn));
    EXPECT_EQ(first->next(), root.child(1));
}

TEST(IffChunkData, SetDataCopiesZeroFillsAndResizes) {
    // Without a source the data is filled with zeros at the requested size.
    IffChunk chunk(chunkId("DATA"), nullptr, 3);
    EXPECT_EQ(dataOf(&chunk), (Bytes{0, 0, 0}));
    chunk.setData(Bytes{1, 2, 3}.data(), 3);
    EXPECT_EQ(dataOf(&chunk), (Bytes{1, 2, 3}));
    // The source may lie inside the chunk's own data, also when the size changes.
    chunk.setData(chunk.data() + 1, 2);
    EXPECT_EQ(dataOf(&chunk), (Bytes{2, 3}));
    // Here source and target are the same range, and the content must be unchanged.
    chunk.setData(chunk.data(), 2);
    EXPECT_EQ(dataOf(&chunk), (Bytes{2, 3}));
    chunk.setData(nullptr, 2);
    EXPECT_EQ(dataOf(&chunk), (Bytes{0, 0}));
    // Size 0 gives up the data altogether, so data() returns null and not a pointer to an empty
    // block.
    chunk.setData(nullptr, 0);
    EXPECT_EQ(chunk.size(), 0u);
    EXPECT_EQ(chunk.data(), nullptr);
}

}  // namespace
