#pragma once
// The cables between instruments: a cable joins line 0 or 1 of one instrument to line 0 or 1 of
// another, each named by its serial number. Instruments joined by cables form a chain (chain.h);
// what a cable carries belongs to the instruments it joins, but for the combination lines, which it
// carries between the pins attached at its ends (cablelines.h).
//
// A cable may name an instrument that takes no cables yet; it joins it once the instrument is
// attached.
//
// The same cables join VK7 and VK8 instruments into a combination (combinationlink.h).
//
// Cables between "EXT 1" connectors join no chain: the instruments they reach form one trigger bus
// (triggerbus.h). An "EXT 1" connector takes any number of cables.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Marlix::Emulator {

class CableLines;
class Chain;
class CombinationLink;
class CombinationMember;
class CombinationPins;
class MeasuringInstrument;
class TriggerBus;
class TriggerBusMember;

inline constexpr uint8_t kCableLines = 2;

// How much later each next member of a chain in combination gets the master's sample clock, and
// with it the start, the combination trigger and the sync edge, which run along the same cables.
inline constexpr double kCableDelaySeconds = 3.1e-9;

// What a cable end is plugged into; the line counts only on a combination line.
enum class Connector { combinationLine, ext1 };

struct CableEnd {
    uint32_t serialNumber = 0;
    uint8_t line = 0;
    Connector connector = Connector::combinationLine;
    bool operator==(const CableEnd&) const = default;
};

struct Cable {
    CableEnd from;
    CableEnd to;
    // A cable is the same either way round.
    bool operator==(const Cable& other) const {
        return (from == other.from && to == other.to) || (from == other.to && to == other.from);
    }
};

class Cabling {
  public:
    Cabling();
    ~Cabling();
    Cabling(const Cabling&) = delete;
    Cabling& operator=(const Cabling&) = delete;

    // False when an end names a line other than 0 or 1, both ends are on one instrument, a line
    // already holds a cable, or the cable joins a combination line to an "EXT 1" connector.
    bool lay(const Cable& cable);
    // False when no such cable is laid.
    bool cut(const Cable& cable);
    std::vector<Cable> cables() const;

    // The instrument of this serial number takes the cables at its lines from now on.
    void attach(uint32_t serialNumber, std::shared_ptr<MeasuringInstrument> instrument);
    void detach(uint32_t serialNumber);
    // The pins of the instrument's combination lines, which the cables at its serial number join
    // from now on.
    void attachLines(uint32_t serialNumber, std::shared_ptr<CombinationPins> pins);
    // The chain the instrument is a member of; null when it is on its own.
    std::shared_ptr<Chain> chainOf(uint32_t serialNumber) const;

    // The VK7 or VK8 of this serial number takes the combination its cables make from now on.
    void attachCombinationMember(uint32_t serialNumber, std::shared_ptr<CombinationMember> member);
    void detachCombinationMember(uint32_t serialNumber);
    // The combination the instrument is in; null when it is on its own.
    std::shared_ptr<CombinationLink> combinationOf(uint32_t serialNumber) const;

    // The instrument of this serial number hears the trigger bus of its "EXT 1" connector from now on.
    void attachBusMember(uint32_t serialNumber, std::shared_ptr<TriggerBusMember> member);
    void detachBusMember(uint32_t serialNumber);
    // The trigger bus the instrument is on; null when no cable reaches another attached member.
    std::shared_ptr<TriggerBus> busOf(uint32_t serialNumber) const;

  private:
    // Forms the chains again; members whose chain keeps its members keep their chain.
    void rechain();
    // The same for the trigger buses, and for the combinations.
    void rebus();
    void relink();
    // The cables that carry combination lines.
    std::vector<Cable> lineCables() const;
    template <class Member, class Group, class Join>
    void regroup(const std::map<uint32_t, std::shared_ptr<Member>>& attached, bool bus,
                 std::map<uint32_t, std::shared_ptr<Group>>& groups, const Join& join);

    mutable std::mutex mutex_;
    std::vector<Cable> cables_;
    std::map<uint32_t, std::shared_ptr<MeasuringInstrument>> instruments_;
    std::map<uint32_t, std::shared_ptr<Chain>> chains_;
    std::map<uint32_t, std::shared_ptr<TriggerBusMember>> busMembers_;
    std::map<uint32_t, std::shared_ptr<TriggerBus>> buses_;
    std::map<uint32_t, std::shared_ptr<CombinationMember>> combinationMembers_;
    std::map<uint32_t, std::shared_ptr<CombinationLink>> links_;
    const std::shared_ptr<CableLines> lines_;
};

}  // namespace Marlix::Emulator
