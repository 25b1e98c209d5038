#include "emulator/triggerbus.h"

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

void TriggerBus::drive(const TriggerBusMember& from, BusModel model, uint64_t sample) {
    record(Drive{&from, sample + busOutputDelay(model)});
}

void TriggerBus::driveFromOutside(uint64_t sample) {
    record(Drive{nullptr, sample});
}

void TriggerBus::record(Drive drive) {
    std::lock_guard lock(mutex_);
    drives_.push_back(drive);
    if (drives_.size() > kDrivesKept)
        drives_.pop_front();
}

std::optional<uint64_t> TriggerBus::triggerFrom(const TriggerBusMember& at, BusModel model, uint64_t sample) const {
    std::lock_guard lock(mutex_);
    std::optional<uint64_t> first;
    for (const Drive& drive : drives_) {
        const uint64_t arrives = drive.sample + busInputDelay(model);
        if (drive.from != &at && arrives >= sample && (!first || arrives < *first))
            first = arrives;
    }
    return first;
}

}  // namespace Marlix::Emulator
