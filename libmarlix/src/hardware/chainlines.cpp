#include "hardware/chainlines.h"

#include <algorithm>

namespace Marlix {
namespace {

constexpr std::uint32_t kLines[] = {0, 1};

AbstractCombiDetect& linesOf(const ObjectRef<AbstractHardwareOscilloscope>& instrument) {
    return *instrument->getCombiDetect();
}

// Both lines become inputs; the lines that are high all the same.
HeldLines release(const ObjectRef<AbstractHardwareOscilloscope>& instrument) {
    HeldLines high;
    for (const std::uint32_t line : kLines) {
        if (linesOf(instrument).senseLine(line))
            high.push_back(HeldLine{instrument.get(), line});
    }
    return high;
}

// The start is released before, and no scan leaves a line of a listed instrument driven high, so
// what holds one of these is outside the trace: an instrument unplugged while a scan drove its
// line never got the release, and holds the line for as long as it has power.
HeldLines releaseNotingHeld(const ChainMembers& candidates) {
    HeldLines held;
    for (const auto& candidate : candidates) {
        const HeldLines high = release(candidate);
        held.insert(held.end(), high.begin(), high.end());
    }
    return held;
}

std::uint32_t otherLine(std::uint32_t line) {
    return line == 0 ? 1 : 0;
}

enum class Side { left, right };

// Drives a line of the chain's end on that side, takes the candidate sensing it as the new end and
// goes on from its other line, until nobody senses.
void extend(ChainMembers& chain, ChainMembers& candidates, const HeldLines& held, Side side) {
    std::uint32_t line = side == Side::left ? 0 : 1;
    for (;;) {
        AbstractCombiDetect& end = linesOf(side == Side::left ? chain.front() : chain.back());
        end.driveLine(line, true);
        const std::optional<SensingDevice> found = findSensingDevice(candidates, held);
        end.driveLine(line, false);
        if (!found)
            return;
        const auto taken = candidates.begin() + static_cast<std::ptrdiff_t>(found->index);
        if (side == Side::left)
            chain.insert(chain.begin(), *taken);
        else
            chain.push_back(*taken);
        candidates.erase(taken);
        line = otherLine(found->line);
    }
}

}  // namespace

void releaseCombinationLines(const ChainMembers& instruments) {
    for (const auto& instrument : instruments)
        release(instrument);
}

std::optional<SensingDevice> findSensingDevice(const ChainMembers& candidates, const HeldLines& held) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        for (const std::uint32_t line : kLines) {
            if (std::find(held.begin(), held.end(), HeldLine{candidates[i].get(), line}) != held.end())
                continue;
            if (linesOf(candidates[i]).senseLine(line))
                return SensingDevice{i, line};
        }
    }
    return std::nullopt;
}

ChainMembers traceChain(const ObjectRef<AbstractHardwareOscilloscope>& start, ChainMembers& candidates) {
    ChainMembers chain{start};
    releaseCombinationLines(chain);
    const HeldLines held = releaseNotingHeld(candidates);
    extend(chain, candidates, held, Side::left);
    extend(chain, candidates, held, Side::right);
    if (chain.front()->getDeviceInfo().serialNumber > chain.back()->getDeviceInfo().serialNumber)
        std::reverse(chain.begin(), chain.end());
    return chain;
}

bool haveCombinationLines(const ChainMembers& instruments) {
    return std::all_of(instruments.begin(), instruments.end(),
                       [](const auto& instrument) { return instrument->getCombiDetect() != nullptr; });
}

bool isStillCabled(const ChainMembers& chain) {
    if (chain.empty())
        return true;
    for (const std::uint32_t line : kLines)
        linesOf(chain.front()).driveLine(line, true);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        AbstractCombiDetect& member = linesOf(chain[i]);
        bool joined = true;
        if (member.senseLine(0))
            member.driveLine(1, true);
        else if (member.senseLine(1))
            member.driveLine(0, true);
        else
            joined = false;
        release(chain[i - 1]);
        if (!joined)
            return false;
    }
    release(chain.back());
    return true;
}

}  // namespace Marlix
