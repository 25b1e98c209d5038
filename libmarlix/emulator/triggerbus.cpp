#include "emulator/triggerbus.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Marlix::Emulator {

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
    if (const std::shared_ptr<TriggerBus> bus = bus_.lock()) {
        const double toArmed = arming.sampleFrequency > 0.0
                                   ? static_cast<double>(arming.armSamples) / arming.sampleFrequency
                                   : 0.0;
        bus->arm(owner_, start_ + toArmed);
    }
    return start_;
}

void TriggerBusPort::disarm() {
    std::lock_guard lock(mutex_);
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
    return trigger;
}

void TriggerBusPort::triggered(uint64_t sample, bool overBus, uint64_t memoryPosition) {
    std::shared_ptr<TriggerBus> bus;
    double seconds = 0.0;
    double period = 0.0;
    {
        std::lock_guard lock(mutex_);
        log_.push_back(BusTriggerRecord{memoryPosition, overBus});
        if (!arming_.combined || overBus || !(arming_.sampleFrequency > 0.0))
            return;
        bus = bus_.lock();
        period = 1.0 / arming_.sampleFrequency;
        seconds = start_ + static_cast<double>(sample) * period;
    }
    if (bus)
        bus->drive(owner_, model_, seconds, period);
}

std::vector<BusTriggerRecord> TriggerBusPort::triggerLog() const {
    std::lock_guard lock(mutex_);
    return log_.entries();
}

}  // namespace Marlix::Emulator
