#pragma once
// The round trip of a parsed chunk tree: serialised, it parses to the same tree, and that tree
// serialises to the same bytes.
#include "base/iffchunk.h"

namespace Fuzz {

void CheckChunkTreeRound(const Marlix::IffChunk& tree);

}  // namespace Fuzz
