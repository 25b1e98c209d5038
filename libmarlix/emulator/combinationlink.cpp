#include "emulator/combinationlink.h"

#include <cmath>
#include <utility>

namespace Marlix::Emulator {

uint64_t gridSampleAt(double seconds, double sampleFrequency) {
    // A millionth of a period early: the grid's instants carry the rounding of the seconds.
    return static_cast<uint64_t>(std::max(0.0, std::ceil(seconds * sampleFrequency - 1e-6)));
}

CombinationLink::CombinationLink(std::vector<std::shared_ptr<CombinationMember>> members)
    : members_(std::move(members)), clockOutputs_(members_.size()) {}

void CombinationLink::clockOutput(const CombinationMember& from, std::optional<double> hertz) {
    std::vector<std::pair<CombinationMember*, std::optional<double>>> heard;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (members_[i].get() == &from)
                clockOutputs_[i] = hertz;
        // Each member hears the first clock another member puts out.
        for (std::size_t i = 0; i < members_.size(); ++i) {
            std::optional<double> clock;
            for (std::size_t j = 0; j < members_.size() && !clock; ++j)
                if (j != i)
                    clock = clockOutputs_[j];
            heard.emplace_back(members_[i].get(), clock);
        }
    }
    for (const auto& [member, clock] : heard)
        if (member != &from)
            member->clockArrives(clock);
}

uint64_t CombinationLink::masterStarts(double seconds) {
    std::lock_guard lock(mutex_);
    start_ = Start{start_.number + 1, seconds};
    return start_.number;
}

CombinationLink::Start CombinationLink::lastStart() const {
    std::lock_guard lock(mutex_);
    return start_;
}

void CombinationLink::drive(const CombinationMember& from, double seconds) {
    std::lock_guard lock(mutex_);
    drives_.push_back(Drive{&from, seconds});
    if (drives_.size() > kDrivesKept)
        drives_.pop_front();
}

std::optional<double> CombinationLink::triggerFrom(const CombinationMember& at, double seconds) const {
    std::lock_guard lock(mutex_);
    std::optional<double> first;
    for (const Drive& drive : drives_) {
        if (drive.from != &at && drive.seconds >= seconds && (!first || drive.seconds < *first))
            first = drive.seconds;
    }
    return first;
}

void CombinationSeat::join(const std::shared_ptr<CombinationLink>& link) {
    std::optional<double> clock;
    {
        std::lock_guard lock(mutex_);
        link_ = link;
        clock = clock_;
    }
    if (link && clock)
        link->clockOutput(owner_, clock);
}

std::shared_ptr<CombinationLink> CombinationSeat::link() const {
    std::lock_guard lock(mutex_);
    return link_.lock();
}

void CombinationSeat::clockOutput(std::optional<double> hertz) {
    std::shared_ptr<CombinationLink> link;
    {
        std::lock_guard lock(mutex_);
        clock_ = hertz;
        link = link_.lock();
    }
    if (link)
        link->clockOutput(owner_, hertz);
}

}  // namespace Marlix::Emulator
