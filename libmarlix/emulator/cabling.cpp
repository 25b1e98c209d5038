/*
 * Holds the laid cables and works out afresh, after each change of cables or members, which
 * instruments they join. Chains, combinations and trigger buses each have a map of attached
 * members and a map of groups, and regroup() derives the second from the first. Cables on
 * combination lines feed chains, combinations and the pin levels; those on "EXT 1" feed only the
 * buses. All these maps are guarded by mutex_, while CableLines has a lock of its own, which lay()
 * and cut() take second.
 */
#include "emulator/cabling.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "emulator/cablelines.h"
#include "emulator/chain.h"
#include "emulator/combinationlink.h"
#include "emulator/measuringinstrument.h"
#include "emulator/triggerbus.h"

namespace Marlix::Emulator {
namespace {

bool holds(const Cable& cable, const CableEnd& end) {
    return cable.from == end || cable.to == end;
}

bool isBusCable(const Cable& cable) {
    // One end is enough to tell, because lay() refuses a cable whose ends differ in connector.
    return cable.from.connector == Connector::ext1;
}

// The serial numbers reachable from one over the cables of one kind, among those attached.
template <class Attached>
std::set<uint32_t> reachable(uint32_t serialNumber, const std::vector<Cable>& cables, bool bus,
                             const Attached& attached) {
    // Holds the start and doubles as the record of visited members, so a ring of cables still
    // ends. An instrument that is not attached is not passed through: with cables 1-2 and 2-3 and
    // only 1 and 3 attached, 1 does not reach 3.
    std::set<uint32_t> reached{serialNumber};
    std::vector<uint32_t> open{serialNumber};
    while (!open.empty()) {
        const uint32_t at = open.back();
        open.pop_back();
        for (const Cable& cable : cables) {
            if (isBusCable(cable) != bus)
                continue;
            // A cable that does not touch this instrument yields the instrument itself, which the
            // test below drops.
            const uint32_t other = cable.from.serialNumber == at ? cable.to.serialNumber
                                   : cable.to.serialNumber == at ? cable.from.serialNumber
                                                                 : at;
            if (other != at && attached.contains(other) && reached.insert(other).second)
                open.push_back(other);
        }
    }
    return reached;
}

}  // namespace

// Forms the groups (chains or buses) that the cables of one kind join among the attached, in
// serial-number order, and tells each attached one its group (none when alone). A group that keeps
// its members keeps its object. Runs under the lock: the attached never call back into the cabling.
template <class Member, class Group, class Join>
void Cabling::regroup(const std::map<uint32_t, std::shared_ptr<Member>>& attached, bool bus,
                      std::map<uint32_t, std::shared_ptr<Group>>& groups, const Join& join) {
    // Built beside the old map, which is still needed to find groups that can be kept.
    std::map<uint32_t, std::shared_ptr<Group>> formed;
    std::set<uint32_t> placed;
    for (const auto& [serialNumber, member] : attached) {
        if (placed.contains(serialNumber))
            continue;
        // With 10, 20 and 30 attached and one cable 20-10, the pass for 10 reaches {10, 20}, the
        // pass for 20 is skipped as placed, and 30 reaches only itself and gets no group.
        const std::set<uint32_t> reached = reachable(serialNumber, cables_, bus, attached);
        placed.insert(reached.begin(), reached.end());
        if (reached.size() < 2)
            continue;
        std::vector<std::shared_ptr<Member>> members;
        for (const uint32_t one : reached)
            members.push_back(attached.at(one));
        std::shared_ptr<Group> group;
        // serialNumber is the lowest in its group, as the map runs upwards and a lower one would
        // have placed it already. Looking up this one entry is enough, since a group is filed
        // under each of its members. The comparison is by pointer, so a new object under an old
        // serial number makes a new group.
        if (const auto old = groups.find(serialNumber); old != groups.end() && old->second->members() == members)
            group = old->second;
        else
            group = std::make_shared<Group>(std::move(members));
        for (const uint32_t one : reached)
            formed[one] = group;
    }
    for (const auto& [serialNumber, member] : attached) {
        const auto found = formed.find(serialNumber);
        // Runs for every attached member, so one whose group was kept is handed the same object
        // again, and one left alone gets null.
        join(*member, found == formed.end() ? nullptr : found->second);
    }
    groups = std::move(formed);
}

Cabling::Cabling() : lines_(std::make_shared<CableLines>()) {}

Cabling::~Cabling() = default;

// Reads cables_ without locking; lay() and cut() call it with mutex_ held.
std::vector<Cable> Cabling::lineCables() const {
    std::vector<Cable> lines;
    std::copy_if(cables_.begin(), cables_.end(), std::back_inserter(lines),
                 [](const Cable& cable) { return !isBusCable(cable); });
    return lines;
}

bool Cabling::lay(const Cable& cable) {
    // The line limit holds for "EXT 1" ends too, although their line has no other use here than
    // telling cables apart.
    if (cable.from.line >= kCableLines || cable.to.line >= kCableLines ||
        cable.from.serialNumber == cable.to.serialNumber || cable.from.connector != cable.to.connector)
        return false;
    std::lock_guard lock(mutex_);
    if (isBusCable(cable)) {
        // Many cables may share an "EXT 1" connector, but the same cable, either way round, is
        // laid only once.
        if (std::find(cables_.begin(), cables_.end(), cable) != cables_.end())
            return false;
        cables_.push_back(cable);
        rebus();
        return true;
    }
    for (const Cable& laid : cables_) {
        if (holds(laid, cable.from) || holds(laid, cable.to))
            return false;
    }
    // The list must change first, since the three updates below all read it.
    cables_.push_back(cable);
    rechain();
    relink();
    lines_->setCables(lineCables());
    return true;
}

bool Cabling::cut(const Cable& cable) {
    std::lock_guard lock(mutex_);
    // Cable equality ignores direction, so a cable can be cut with its ends named in the other
    // order.
    const auto found = std::find(cables_.begin(), cables_.end(), cable);
    if (found == cables_.end())
        return false;
    cables_.erase(found);
    if (isBusCable(cable)) {
        rebus();
    } else {
        rechain();
        relink();
        lines_->setCables(lineCables());
    }
    return true;
}

std::vector<Cable> Cabling::cables() const {
    std::lock_guard lock(mutex_);
    return cables_;
}

void Cabling::attach(uint32_t serialNumber, std::shared_ptr<MeasuringInstrument> instrument) {
    std::lock_guard lock(mutex_);
    // The replaced instrument leaves its chain here, because regroup() speaks only to those still
    // in the map.
    if (const auto previous = instruments_.find(serialNumber); previous != instruments_.end())
        previous->second->joinChain(nullptr);
    instruments_[serialNumber] = std::move(instrument);
    rechain();
}

void Cabling::detach(uint32_t serialNumber) {
    std::lock_guard lock(mutex_);
    const auto found = instruments_.find(serialNumber);
    if (found == instruments_.end())
        return;
    // Its cables stay laid, so an instrument attached later under this serial number joins through
    // them again.
    found->second->joinChain(nullptr);
    instruments_.erase(found);
    rechain();
}

void Cabling::attachLines(uint32_t serialNumber, std::shared_ptr<CombinationPins> pins) {
    // Needs no mutex_: the pointer is const and CableLines locks for itself.
    lines_->attach(serialNumber, std::move(pins));
}

std::shared_ptr<Chain> Cabling::chainOf(uint32_t serialNumber) const {
    std::lock_guard lock(mutex_);
    const auto found = chains_.find(serialNumber);
    return found == chains_.end() ? nullptr : found->second;
}

void Cabling::rechain() {
    // False selects the combination-line cables. The caller holds mutex_, as for relink() and
    // rebus().
    regroup(instruments_, false, chains_, [](MeasuringInstrument& instrument, std::shared_ptr<Chain> chain) {
        instrument.joinChain(std::move(chain));
    });
}

void Cabling::attachCombinationMember(uint32_t serialNumber, std::shared_ptr<CombinationMember> member) {
    std::lock_guard lock(mutex_);
    // As with chains, the member being replaced must be told before it drops out of the map.
    if (const auto previous = combinationMembers_.find(serialNumber); previous != combinationMembers_.end())
        previous->second->joinCombination(nullptr);
    combinationMembers_[serialNumber] = std::move(member);
    relink();
}

void Cabling::detachCombinationMember(uint32_t serialNumber) {
    std::lock_guard lock(mutex_);
    const auto found = combinationMembers_.find(serialNumber);
    if (found == combinationMembers_.end())
        return;
    found->second->joinCombination(nullptr);
    combinationMembers_.erase(found);
    relink();
}

std::shared_ptr<CombinationLink> Cabling::combinationOf(uint32_t serialNumber) const {
    std::lock_guard lock(mutex_);
    const auto found = links_.find(serialNumber);
    return found == links_.end() ? nullptr : found->second;
}

void Cabling::relink() {
    // Walks the same cables as rechain() but over other members, so an instrument attached only
    // for chains breaks a combination that would run through it.
    regroup(combinationMembers_, false, links_, [](CombinationMember& member, std::shared_ptr<CombinationLink> link) {
        member.joinCombination(std::move(link));
    });
}

void Cabling::attachBusMember(uint32_t serialNumber, std::shared_ptr<TriggerBusMember> member) {
    std::lock_guard lock(mutex_);
    if (const auto previous = busMembers_.find(serialNumber); previous != busMembers_.end())
        previous->second->joinBus(nullptr);
    busMembers_[serialNumber] = std::move(member);
    rebus();
}

void Cabling::detachBusMember(uint32_t serialNumber) {
    std::lock_guard lock(mutex_);
    const auto found = busMembers_.find(serialNumber);
    if (found == busMembers_.end())
        return;
    // Told directly, since rebus() no longer sees it once it is erased.
    found->second->joinBus(nullptr);
    busMembers_.erase(found);
    rebus();
}

std::shared_ptr<TriggerBus> Cabling::busOf(uint32_t serialNumber) const {
    std::lock_guard lock(mutex_);
    const auto found = buses_.find(serialNumber);
    return found == buses_.end() ? nullptr : found->second;
}

void Cabling::rebus() {
    // True selects the "EXT 1" cables, so a change of line cables never affects a bus.
    regroup(busMembers_, true, buses_, [](TriggerBusMember& member, std::shared_ptr<TriggerBus> bus) {
        member.joinBus(std::move(bus));
    });
}

}  // namespace Marlix::Emulator
