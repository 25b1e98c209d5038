#include "hardware/chainalignment.h"

#include <cmath>

namespace Marlix {
namespace {

// The stamp counters run modulo 65535. A stamp near the top means the counter may have wrapped
// for the members that triggered later: theirs count a period on.
constexpr std::int64_t kStampPeriod = 65535;
constexpr std::uint16_t kNearWrap = 65435;
constexpr std::uint16_t kWrappedAtMost = 65334;
constexpr std::int64_t kHalfPeriod = 32767;
// Each position along the chain samples this much later: its clock comes along the cables, and the
// start, the trigger and the synchronisation edge with it, so neither stamps nor offsets show it.
constexpr double kDelayPerPosition = 3.1e-9;

std::int64_t wrapCorrected(std::uint16_t stamp, bool nearWrap) {
    return nearWrap && stamp <= kWrappedAtMost ? std::int64_t{stamp} + kStampPeriod : std::int64_t{stamp};
}

std::uint64_t offsetOf(const ChainAlignment& alignment, std::size_t member) {
    return member < alignment.syncOffsets.size() ? alignment.syncOffsets[member] : 0;
}

// The fixed delay between the trigger paths of the two families, in samples.
std::int64_t crossFamilyDelay(double sampleFrequency) {
    if (sampleFrequency <= 10e6) {
        return 20;
    }
    return sampleFrequency <= 50e6 ? 19 : 18;
}

}  // namespace

ChainReference chainReference(const std::vector<ChainMemberState>& members) {
    std::size_t ownTriggers = 0;
    bool nearWrap = false;
    for (const ChainMemberState& member : members) {
        ownTriggers += member.combiTriggered ? 0 : 1;
        nearWrap = nearWrap || member.stamp > kNearWrap;
    }
    // A stamp of a member that heard another's trigger carries the path it came along: where
    // members triggered on their own (at once, all of them may), the reference is one of them.
    ChainReference reference;
    bool found = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (ownTriggers > 0 && members[i].combiTriggered) {
            continue;
        }
        const std::int64_t stamp = ownTriggers == 1 ? std::int64_t{members[i].stamp}
                                                    : wrapCorrected(members[i].stamp, nearWrap);
        if (!found || stamp < reference.stamp) {
            reference = ChainReference{i, stamp};
            found = true;
        }
    }
    return reference;
}

std::vector<std::optional<std::uint64_t>> alignedTriggerPositions(const std::vector<ChainMemberState>& members,
                                                                  const ChainAlignment& alignment) {
    std::vector<std::optional<std::uint64_t>> positions(members.size());
    if (members.empty()) {
        return positions;
    }
    const ChainReference found = chainReference(members);
    const std::size_t r = found.index;
    const ChainMemberState& reference = members[r];

    for (std::size_t m = 0; m < members.size(); ++m) {
        const ChainMemberState& member = members[m];
        if (member.memorySize == 0) {
            continue;
        }
        // The nearest count across the wrap, either way: the reference's counter or the member's may
        // have wrapped first.
        std::int64_t d = found.stamp - std::int64_t{member.stamp};
        if (d > kHalfPeriod) {
            d -= kStampPeriod;
        } else if (d < -kHalfPeriod) {
            d += kStampPeriod;
        }
        if (alignment.kind == ChainKind::vk8 && m != r && !alignment.syncRunning) {
            const double chainDelay = (static_cast<double>(r) - static_cast<double>(m)) * kDelayPerPosition *
                                      alignment.sampleFrequency;
            d = d - static_cast<std::int64_t>(offsetOf(alignment, r)) +
                static_cast<std::int64_t>(offsetOf(alignment, m)) + static_cast<std::int64_t>(std::round(chainDelay));
        }
        std::int64_t p = d + static_cast<std::int64_t>(member.memorySize) +
                         static_cast<std::int64_t>(member.triggerPosition);
        if (member.combiTriggered) {
            const std::int64_t granularityStep =
                std::int64_t{reference.granularity} - std::int64_t{member.granularity};
            if (alignment.kind == ChainKind::mixed) {
                p -= granularityStep;
                const std::int64_t c = crossFamilyDelay(alignment.sampleFrequency);
                if (member.family == ChainFamily::vk7 && reference.family != ChainFamily::vk7) {
                    p += c;
                } else if (member.family == ChainFamily::vk8 && reference.family != ChainFamily::vk8) {
                    p -= c;
                }
            } else if (alignment.kind == ChainKind::vk8) {
                // Also beside valid offsets: the synchronisation's own record takes the step off
                // before its edges are found, and its reference need not be this start's.
                p -= granularityStep;
            }
        }
        const auto size = static_cast<std::int64_t>(member.memorySize);
        positions[m] = static_cast<std::uint64_t>(((p % size) + size) % size);
    }
    return positions;
}

}  // namespace Marlix
