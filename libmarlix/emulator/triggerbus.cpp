#include "emulator/triggerbus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Marlix::Emulator {
namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();
// Long enough for the other members' pacers to work out their steps on a busy machine, well inside
// what a call may take.
constexpr auto kForceWait = std::chrono::seconds(2);
// Instants of members on one grid that differ by less are the same sample: the seconds carry the
// rounding of their sums, far below a period.
constexpr double kSameInstant = 1e-10;

// Whether a stands before b: earlier, or on the same instant ranking first; a record taken first
// among equals, as it settles that place for good.
bool before(const TriggerBus::Settled& a, const TriggerBus::Settled& b) {
    if (std::abs(a.seconds - b.seconds) >= kSameInstant || std::isinf(a.seconds) || std::isinf(b.seconds))
        return a.seconds < b.seconds;
    return a.rank != b.rank ? a.rank < b.rank : a.taken && !b.taken;
}

}  // namespace

// Values of our own, so that the four sums of output and input delays are 1, 4, 6 and 9 periods.
uint64_t busOutputDelay(BusModel model) {
    return model == BusModel::vk2 ? 6 : 1;
}

uint64_t busInputDelay(BusModel model) {
    return model == BusModel::vk2 ? 3 : 0;
}

TriggerBus::TriggerBus(std::vector<std::shared_ptr<TriggerBusMember>> members) : members_(std::move(members)) {}

void TriggerBus::drive(const TriggerBusMember& from, BusModel model, double seconds, double samplePeriod) {
    record(Drive{&from, seconds + static_cast<double>(busOutputDelay(model)) * samplePeriod});
}

void TriggerBus::driveFromOutside(double seconds) {
    record(Drive{nullptr, seconds});
}

void TriggerBus::record(Drive drive) {
    std::lock_guard lock(mutex_);
    drives_.push_back(drive);
    if (drives_.size() > kDrivesKept)
        drives_.pop_front();
}

void TriggerBus::arm(const TriggerBusMember& member, double seconds) {
    std::lock_guard lock(mutex_);
    armed_[&member] = seconds;
    settled_[&member] = Settled{seconds, 0, false};
    settledChanged_.notify_all();
    double last = seconds;
    for (const std::shared_ptr<TriggerBusMember>& one : members_) {
        const auto found = armed_.find(one.get());
        if (found == armed_.end())
            return;
        last = std::max(last, found->second);
    }
    letGo_.push_back(last);
    if (letGo_.size() > kDrivesKept)
        letGo_.pop_front();
}

void TriggerBus::disarm(const TriggerBusMember& member) {
    std::lock_guard lock(mutex_);
    armed_.erase(&member);
    // An own trigger that took the record still stands against the others' that a slower scan finds.
    if (const auto found = settled_.find(&member); found != settled_.end() && !found->second.taken)
        settled_.erase(found);
    settledChanged_.notify_all();
}

void TriggerBus::settle(const TriggerBusMember& member, Settled settled) {
    std::lock_guard lock(mutex_);
    const auto found = settled_.find(&member);
    if (found == settled_.end() || !armed_.contains(&member))
        return;
    found->second = settled;
    settledChanged_.notify_all();
}

TriggerBus::Settled TriggerBus::othersSettled(const TriggerBusMember& member) const {
    std::lock_guard lock(mutex_);
    return othersSettledLocked(member);
}

TriggerBus::Settled TriggerBus::othersSettledLocked(const TriggerBusMember& member) const {
    Settled least{kNone, 0, false};
    for (const auto& [other, settled] : settled_)
        if (other != &member && before(settled, least))
            least = settled;
    return least;
}

bool TriggerBus::awaitOthersSettled(const TriggerBusMember& member, double seconds,
                                    std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return settledChanged_.wait_until(lock, deadline, [&] {
        const Settled least = othersSettledLocked(member);
        return least.taken || !before(least, Settled{seconds, 0, false});
    });
}

std::optional<double> TriggerBus::letGoAt(double seconds) const {
    std::lock_guard lock(mutex_);
    std::optional<double> first;
    for (const double at : letGo_) {
        if (at >= seconds && (!first || at < *first))
            first = at;
    }
    return first;
}

std::optional<double> TriggerBus::triggerFrom(const TriggerBusMember& at, BusModel model, double seconds,
                                              double samplePeriod) const {
    const double delay = static_cast<double>(busInputDelay(model)) * samplePeriod;
    std::lock_guard lock(mutex_);
    std::optional<double> first;
    for (const Drive& drive : drives_) {
        const double arrives = drive.seconds + delay;
        if (drive.from != &at && arrives >= seconds && (!first || arrives < *first))
            first = arrives;
    }
    return first;
}

void TriggerBusPort::join(const std::shared_ptr<TriggerBus>& bus) {
    std::lock_guard lock(mutex_);
    bus_ = bus;
}

std::shared_ptr<TriggerBus> TriggerBusPort::bus() const {
    std::lock_guard lock(mutex_);
    return bus_.lock();
}

double TriggerBusPort::arm(const Arming& arming) {
    std::lock_guard lock(mutex_);
    arming_ = arming;
    start_ = arming.setUpTime;
    if (arming.combined && arming.sampleFrequency > 0.0)
        start_ = std::ceil(arming.setUpTime * arming.sampleFrequency - 1e-6) / arming.sampleFrequency;
    const double toArmed =
        arming.sampleFrequency > 0.0 ? static_cast<double>(arming.armSamples) / arming.sampleFrequency : 0.0;
    // No own trigger comes before it is armed, a forced one neither.
    settled_ = TriggerBus::Settled{start_ + toArmed, 0, false};
    if (const std::shared_ptr<TriggerBus> bus = bus_.lock()) {
        bus->arm(owner_, settled_.seconds);
        // Outside combined mode its own triggers hold nobody back.
        if (!arming.combined)
            bus->settle(owner_, TriggerBus::Settled{kNone, 0, false});
    }
    forceComing_.reset();
    armed_ = true;
    return start_;
}

void TriggerBusPort::disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
    if (const std::shared_ptr<TriggerBus> bus = bus_.lock())
        bus->disarm(owner_);
}

std::optional<uint64_t> TriggerBusPort::ownTriggersFrom(uint64_t armSample) const {
    std::lock_guard lock(mutex_);
    const std::shared_ptr<TriggerBus> bus = bus_.lock();
    if (!bus || !arming_.combined || !(arming_.sampleFrequency > 0.0))
        return armSample;
    const std::optional<double> letGo = bus->letGoAt(start_);
    if (!letGo)
        return std::nullopt;
    return std::max(armSample, static_cast<uint64_t>(std::llround((*letGo - start_) * arming_.sampleFrequency)));
}

std::optional<BlockTrigger> TriggerBusPort::trigger(uint64_t armSample, int modelSource) const {
    std::lock_guard lock(mutex_);
    const std::shared_ptr<TriggerBus> bus = bus_.lock();
    if (!bus || !arming_.combined || !arming_.listens || !(arming_.sampleFrequency > 0.0))
        return std::nullopt;
    const double period = 1.0 / arming_.sampleFrequency;
    // Half a period early: the grid's instants carry the rounding of the seconds.
    const std::optional<double> at =
        bus->triggerFrom(owner_, model_, start_ + (static_cast<double>(armSample) - 0.5) * period, period);
    if (!at)
        return std::nullopt;
    BlockTrigger trigger;
    trigger.sample = static_cast<uint64_t>(std::llround((*at - start_) * arming_.sampleFrequency)) + arming_.lateSamples;
    trigger.source = BlockTrigger::Source::Model;
    trigger.modelSource = modelSource;
    trigger.heard = true;
    return trigger;
}

void TriggerBusPort::triggered(const BlockTrigger& trigger, bool overBus, uint64_t memoryPosition) {
    std::shared_ptr<TriggerBus> bus;
    double seconds = 0.0;
    double period = 0.0;
    TriggerBus::Settled taken;
    {
        std::lock_guard lock(mutex_);
        log_.push_back(BusTriggerRecord{memoryPosition, overBus});
        if (!arming_.combined || overBus || !(arming_.sampleFrequency > 0.0))
            return;
        bus = bus_.lock();
        period = 1.0 / arming_.sampleFrequency;
        seconds = start_ + static_cast<double>(trigger.sample) * period;
        settled_ = TriggerBus::Settled{seconds, arming_.listens ? tieRank(trigger.source) : 0, true};
        taken = settled_;
    }
    if (bus) {
        bus->settle(owner_, taken);
        bus->drive(owner_, model_, seconds, period);
    }
}

std::optional<OwnTriggersBound> TriggerBusPort::othersSettled() const {
    std::lock_guard lock(mutex_);
    const std::shared_ptr<TriggerBus> bus = bus_.lock();
    // One that does not listen to the bus has no other trigger to wait for.
    if (!bus || !arming_.combined || !arming_.listens || !(arming_.sampleFrequency > 0.0))
        return std::nullopt;
    const TriggerBus::Settled settled = bus->othersSettled(owner_);
    if (std::isinf(settled.seconds))
        return std::nullopt;
    // Members share the grid: off it only for the rounding of the seconds. Before it, nothing
    // counts, and between its samples, all of the earlier one does.
    const double samples = (settled.seconds - start_) * arming_.sampleFrequency;
    if (samples < -1e-6)
        return OwnTriggersBound(0, -1, settled.taken);
    const double sample = std::floor(samples + 1e-6);
    const bool onGrid = samples - sample < 1e-6 || sample + 1.0 - samples < 1e-6;
    return OwnTriggersBound(static_cast<uint64_t>(sample), onGrid ? settled.rank : 2, settled.taken);
}

bool TriggerBusPort::beaten(uint64_t sample, BlockTrigger::Source source) const {
    const std::optional<OwnTriggersBound> others = othersSettled();
    return others && others->taken && !others->lets(sample, source);
}

void TriggerBusPort::settle(std::optional<OwnTriggersBound> bound) {
    std::shared_ptr<TriggerBus> bus;
    TriggerBus::Settled settled{kNone, 0, false};
    {
        std::lock_guard lock(mutex_);
        // Its own trigger that took the record stands.
        if (!arming_.combined || !(arming_.sampleFrequency > 0.0) || settled_.taken)
            return;
        if (bound)
            settled = {start_ + static_cast<double>(bound->sample) / arming_.sampleFrequency,
                       arming_.listens ? bound->rank : 0, false};
        if (forceComing_ && before(TriggerBus::Settled{*forceComing_, 0, false}, settled))
            settled = {*forceComing_, 0, false};
        settled_ = settled;
        bus = bus_.lock();
    }
    if (bus)
        bus->settle(owner_, settled);
}

double TriggerBusPort::forceComing(double now) {
    std::shared_ptr<TriggerBus> bus;
    double at = now;
    {
        std::lock_guard lock(mutex_);
        bus = bus_.lock();
        if (!bus || !arming_.combined || !armed_)
            return now;
        // The others may have passed what it settled already: the force comes after that, on the
        // next sample where it settled a trigger that a force would beat.
        if (!std::isinf(settled_.seconds) && before(TriggerBus::Settled{now, 0, false}, settled_))
            at = settled_.rank == 0 ? settled_.seconds : settled_.seconds + 1.0 / arming_.sampleFrequency;
        forceComing_ = at;
    }
    bus->awaitOthersSettled(owner_, at, std::chrono::steady_clock::now() + kForceWait);
    return at;
}

void TriggerBusPort::forceDone() {
    std::lock_guard lock(mutex_);
    forceComing_.reset();
}

std::optional<OwnTriggersBound> settledOwnTriggers(const BlockAcquisition& block, double now) {
    if (!block.running())
        return std::nullopt;
    // An own trigger found between steps drives the bus only with the next one: until then the
    // others must not pass it.
    if (block.triggered())
        return block.ownBound();
    const uint64_t forcedFrom = block.sampleAt(now);
    const std::optional<OwnTriggersBound> scanned = block.ownBound();
    if (scanned && !scanned->lets(forcedFrom, BlockTrigger::Source::Forced))
        return scanned;
    return OwnTriggersBound(forcedFrom, 0);
}

std::vector<BusTriggerRecord> TriggerBusPort::triggerLog() const {
    std::lock_guard lock(mutex_);
    return log_.entries();
}

}  // namespace Marlix::Emulator
