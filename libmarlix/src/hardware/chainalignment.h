#pragma once
// Where each member of a cabled chain must put its trigger point after a block measurement so that
// the members' records start at the same moment: from the members' 16-bit trigger stamps, their
// trigger-point granularities and, on a chain of the VK8 family, the edges of the last
// synchronisation measurement.
#include "hardware/chainmemberhooks.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Marlix {

enum class ChainKind : std::int32_t { mixed = 0, vk7 = 1, vk8 = 2, neither = 3 };

// What the alignment reads of one member.
struct ChainMemberState {
    ChainFamily family = ChainFamily::neither;
    bool combiTriggered = false;
    std::uint16_t stamp = 0;
    std::uint32_t granularity = 0;
    std::uint64_t memorySize = 0;
    std::uint64_t triggerPosition = 0;
};

struct ChainAlignment {
    ChainKind kind = ChainKind::neither;
    double sampleFrequency = 0.0;
    // The synchronisation measurement itself is being aligned: its edges are not known yet.
    bool syncRunning = false;
    // One per member; a member beyond the vector counts as 0.
    std::vector<std::uint64_t> syncOffsets;
};

// The member the others are aligned to: the one member that triggered on its own, else the one
// with the earliest stamp across the counter's wrap among those that triggered on their own, or
// among all when none did; and that stamp, counted across the wrap.
struct ChainReference {
    std::size_t index = 0;
    std::int64_t stamp = 0;
};
ChainReference chainReference(const std::vector<ChainMemberState>& members);

// Per member, the trigger position to set; nothing for a member without sample memory.
std::vector<std::optional<std::uint64_t>> alignedTriggerPositions(const std::vector<ChainMemberState>& members,
                                                                  const ChainAlignment& alignment);

}  // namespace Marlix
