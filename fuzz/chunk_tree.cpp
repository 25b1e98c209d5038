// The chunk tree of instrument EEPROM images: parse, serialise, parse again, and the tree must be
// the same and serialise to the same bytes.
#include <memory>
#include <stdexcept>

#include "base/iffchunk.h"
#include "support/chunkround.h"
#include "support/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<Marlix::IffChunk> tree;
    try {
        tree = Marlix::IffChunk::parse(data, static_cast<std::uint32_t>(size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    Fuzz::Require(tree != nullptr, "a parse that does not throw gives a tree");
    Fuzz::CheckChunkTreeRound(*tree);
    return 0;
}
