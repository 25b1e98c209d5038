#pragma once
// The line work of finding a chain of cabled instruments and of checking that a chain still stands.
// Every instrument handled here has combination lines (getCombiDetect is set).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/objectref.h"
#include "hardware/hardwareoscilloscope.h"

namespace Marlix {

using ChainMembers = std::vector<ObjectRef<AbstractHardwareOscilloscope>>;

// Both lines of every instrument become inputs.
void releaseCombinationLines(const ChainMembers& instruments);

struct SensingDevice {
    std::size_t index;   // into the candidates
    std::uint32_t line;  // the line it sensed on
};
// A candidate's line found high before the trace drove any: something outside the trace holds it.
struct HeldLine {
    const AbstractHardwareOscilloscope* instrument;
    std::uint32_t line;
    bool operator==(const HeldLine&) const = default;
};
using HeldLines = std::vector<HeldLine>;
// The first candidate that senses line 0 or, failing that, line 1 driven high; held lines are not
// asked.
std::optional<SensingDevice> findSensingDevice(const ChainMembers& candidates, const HeldLines& held);

// The chain the start instrument is cabled into, grown from both of its sides out of the candidates
// (those taken leave them), ordered so that its first instrument has the lower serial number of
// its two ends; the start alone when nothing is cabled to it. A line already high once the start
// and the candidates are released joins nothing.
ChainMembers traceChain(const ObjectRef<AbstractHardwareOscilloscope>& start, ChainMembers& candidates);

bool haveCombinationLines(const ChainMembers& instruments);
// Whether each member still senses its predecessor's lines, in order; every line is released
// afterwards.
bool isStillCabled(const ChainMembers& chain);

}  // namespace Marlix
