/*
 * Both passes write through the same helper, which also holds each tree to the size it reports.
 * The trees are compared recursively, node by node, before the second pass, so a difference in
 * structure shows up before one in the bytes.
 */
#include "support/chunkround.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "support/fuzzsupport.h"

namespace Fuzz {
namespace {

using Marlix::IffChunk;

bool sameTree(const IffChunk& a, const IffChunk& b) {
    // Equal sizes and child counts are what lets the steps below index both chunks by the first
    // one's bounds.
    if (a.id() != b.id() || a.type() != b.type() || a.size() != b.size() || a.childCount() != b.childCount())
        return false;
    // An empty chunk has no bytes to compare, so its data pointer is not used.
    if (a.size() != 0 && !std::equal(a.data(), a.data() + a.size(), b.data()))
        return false;
    for (std::uint32_t i = 0; i < a.childCount(); ++i)
        if (!sameTree(*a.child(i), *b.child(i)))
            return false;
    return true;
}

std::vector<std::uint8_t> serialize(const IffChunk& chunk) {
    std::vector<std::uint8_t> bytes(chunk.serializedSize());
    const std::uint32_t written =
        IffChunk::serialize(&chunk, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    Require(written == bytes.size(), "a chunk writes the size it reports");
    return bytes;
}

}  // namespace

void CheckChunkTreeRound(const IffChunk& tree) {
    const std::vector<std::uint8_t> bytes = serialize(tree);
    std::unique_ptr<IffChunk> again;
    try {
        again = IffChunk::parse(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    } catch (const std::runtime_error&) {
        Fail("a serialised tree parses");
    }
    Require(again != nullptr && sameTree(tree, *again), "a serialised tree parses to the same tree");
    Require(serialize(*again) == bytes, "a reparsed tree serialises to the same bytes");
}

}  // namespace Fuzz
