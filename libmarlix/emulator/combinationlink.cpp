/*
 * Keeps the state that a group of emulated instruments shares, so that their clocks, starts, first
 * triggers and streams agree although each works through its samples at its own pace. One link
 * holds a slot per member in vectors indexed by position, with a single mutex over everything that
 * changes. A measurement arms, settles stretches without an own trigger, then claims the record,
 * and the claim is stored as a drive that the others look up by emulated second. Measurements
 * reach the link through ports and stream paces, whose callbacks hold it weakly and answer
 * harmlessly once it is gone. The free functions at the end convert between link seconds and
 * samples counted from the start.
 */
#include "emulator/combinationlink.h"

#include <cmath>
#include <limits>
#include <utility>

namespace Marlix::Emulator {

uint64_t gridSampleAt(double seconds, double sampleFrequency) {
    // A little early: a grid instant in seconds, times the frequency, carries the rounding of both
    // steps, which grows with the samples since emulated second 0 (at 200 MHz past a millionth of
    // a period after some 20 s). Taken late, a slave would start a sample after its master and
    // never be armed with it.
    const double samples = seconds * sampleFrequency;
    // The floor of 1e-6 sample governs up to about 5.6e8 samples; beyond that the second term is
    // larger, for example about 1.8e-6 at 1e9 samples.
    const double early = std::max(1e-6, 8.0 * std::numeric_limits<double>::epsilon() * samples);
    // With the floor in force, 3.0000005 samples give 3 while 3.2 give 4. Negative results are
    // raised to 0 before the cast, because converting a negative double to an unsigned type is
    // undefined.
    return static_cast<uint64_t>(std::max(0.0, std::ceil(samples - early)));
}

// The sizes are read from members_, not from the moved parameter, so members_ must stay declared
// before the three vectors: members are initialised in declaration order.
CombinationLink::CombinationLink(std::vector<std::shared_ptr<CombinationMember>> members)
    : members_(std::move(members)),
      clockOutputs_(members_.size()),
      armed_(members_.size()),
      streams_(members_.size()) {}

void CombinationLink::clockOutput(const CombinationMember& from, std::optional<double> hertz) {
    // What each member hears is collected under the lock and delivered after it is released, since
    // clockArrives runs member code that would deadlock if it called back into the link. The raw
    // pointers stay good because members_ owns the members.
    std::vector<std::pair<CombinationMember*, std::optional<double>>> heard;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (members_[i].get() == &from)
                clockOutputs_[i] = hertz;
        // Each member hears the first clock another member puts out.
        for (std::size_t i = 0; i < members_.size(); ++i) {
            // With A and B putting out clocks and C none, A hears B, B hears A and C hears A. If A
            // switches off, B hears nothing and C hears B.
            std::optional<double> clock;
            for (std::size_t j = 0; j < members_.size() && !clock; ++j)
                if (j != i)
                    clock = clockOutputs_[j];
            heard.emplace_back(members_[i].get(), clock);
        }
    }
    // The sender is left out because its own output is never among the clocks it hears, so this
    // call cannot have changed them.
    for (const auto& [member, clock] : heard)
        if (member != &from)
            member->clockArrives(clock);
}

uint64_t CombinationLink::masterStarts(double seconds) {
    std::lock_guard lock(mutex_);
    // Number and seconds are replaced together under the lock, so lastStart never pairs the number
    // of one start with the seconds of another. The first start gets number 1.
    start_ = Start{start_.number + 1, seconds};
    return start_.number;
}

CombinationLink::Start CombinationLink::lastStart() const {
    std::lock_guard lock(mutex_);
    return start_;
}

namespace {

// Members of one start share its grid instant, which carries the rounding of the seconds.
bool sameStart(double a, double b) {
    // One nanosecond is well above the rounding, yet only a fifth of a sample period at 200 MHz,
    // so starts on neighbouring grid samples stay distinct.
    return std::abs(a - b) <= 1e-9;
}

}  // namespace

void CombinationLink::arm(const CombinationMember& member, double startSeconds, double armSeconds) {
    std::lock_guard lock(mutex_);
    // The whole slot is replaced, which also gives up a line taken in an earlier start. Settled
    // begins at the arm time, since no own trigger can come before it.
    armed_.at(positionOf(member)) = Armed{startSeconds, armSeconds, armSeconds, false};
}

void CombinationLink::settle(const CombinationMember& member, double startSeconds, double seconds) {
    std::lock_guard lock(mutex_);
    std::optional<Armed>& armed = armed_.at(positionOf(member));
    // A late report from a measurement that has since been replaced by a newer start is dropped,
    // so it cannot release the new one early.
    if (armed && std::abs(armed->startSeconds - startSeconds) <= 1e-9)
        armed->settledSeconds = seconds;
}

double CombinationLink::othersSettled(const CombinationMember& member, double startSeconds) const {
    std::lock_guard lock(mutex_);
    return othersSettledLocked(positionOf(member), startSeconds);
}

// The caller holds mutex_. Members not armed in this start are passed over and so do not hold
// anyone back; waiting for them is the part of allArmedAt.
double CombinationLink::othersSettledLocked(std::size_t self, double startSeconds) const {
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < armed_.size(); ++i) {
        const std::optional<Armed>& armed = armed_[i];
        if (i != self && armed && sameStart(armed->startSeconds, startSeconds))
            least = std::min(least, armed->settledSeconds);
    }
    return least;
}

// At most one member holds the line in a start, because claim and claimForce both ask this under
// the same lock in which they set tookLine.
bool CombinationLink::lineTakenByOther(std::size_t self, double startSeconds) const {
    for (std::size_t i = 0; i < armed_.size(); ++i) {
        const std::optional<Armed>& armed = armed_[i];
        if (i != self && armed && sameStart(armed->startSeconds, startSeconds) && armed->tookLine)
            return true;
    }
    return false;
}

std::optional<double> CombinationLink::allArmedAt(double startSeconds) const {
    std::lock_guard lock(mutex_);
    // For a start at 2.0 s with members armed from 2.001 s and 2.003 s, the result is 2.003 s: the
    // slowest member decides.
    double latest = startSeconds;
    for (const std::optional<Armed>& armed : armed_) {
        if (!armed || !sameStart(armed->startSeconds, startSeconds))
            return std::nullopt;
        latest = std::max(latest, armed->armSeconds);
    }
    return latest;
}

// The inner block releases the mutex before allArmedAt locks it again; std::mutex is not
// recursive, so holding it across the call would deadlock.
std::optional<double> CombinationLink::ownTriggersAt(const CombinationMember& member, double startSeconds) const {
    {
        std::lock_guard lock(mutex_);
        if (lineTakenByOther(positionOf(member), startSeconds))
            return std::nullopt;
    }
    return allArmedAt(startSeconds);
}

bool CombinationLink::claim(const CombinationMember& from, double startSeconds, double seconds,
                            uint32_t granularity, double slack) {
    std::lock_guard lock(mutex_);
    const std::size_t self = positionOf(from);
    std::optional<Armed>& armed = armed_.at(self);
    // A claim fails if the member has been armed for another start in the meantime, or if another
    // member was quicker to the line.
    if (!armed || !sameStart(armed->startSeconds, startSeconds) || lineTakenByOther(self, startSeconds))
        return false;
    // A force that holds the line waits for no other member's scan: none may take an own trigger.
    if (!armed->tookLine && othersSettledLocked(self, startSeconds) < seconds - slack)
        return false;
    // Taking the line and storing the drive happen under one lock, so no other member can claim in
    // between and end up with a second trigger for the same record.
    armed->tookLine = true;
    drives_.push_back(Drive{&from, CombinationDrive{seconds, from.family(), granularity}});
    if (drives_.size() > kDrivesKept)
        drives_.pop_front();
    return true;
}

// Unlike claim, this stores no drive, so triggerFrom still finds nothing from it. The others get
// the instant when the member later calls claim, which then skips the settled check because
// tookLine is set.
bool CombinationLink::claimForce(const CombinationMember& from, double startSeconds) {
    std::lock_guard lock(mutex_);
    const std::size_t self = positionOf(from);
    std::optional<Armed>& armed = armed_.at(self);
    if (!armed || !sameStart(armed->startSeconds, startSeconds) || lineTakenByOther(self, startSeconds))
        return false;
    armed->tookLine = true;
    return true;
}

void CombinationLink::streamJoins(const CombinationMember& member, uint64_t start) {
    std::lock_guard lock(mutex_);
    // A new join overwrites the member's previous stream, ended or not. From here until its first
    // report it holds the others of the start at 0 seconds.
    streams_.at(positionOf(member)) = Streamed{start, 0.0};
}

void CombinationLink::streamReached(const CombinationMember& member, uint64_t start, double seconds) {
    std::lock_guard lock(mutex_);
    std::optional<Streamed>& stream = streams_.at(positionOf(member));
    // Progress only moves forward, and an ended stream is frozen, so a late report can neither
    // lower the value nor lift the limit it left for the others.
    if (stream && stream->start == start && !stream->ended)
        stream->seconds = std::max(stream->seconds, seconds);
}

void CombinationLink::endStream(std::optional<Streamed>& stream) {
    // The exact comparison works because streamJoins stores a literal 0.0 and only a larger value
    // replaces it.
    if (stream && stream->seconds == 0.0)
        stream.reset();
    else if (stream)
        stream->ended = true;
}

void CombinationLink::streamLeaves(const CombinationMember& member, uint64_t start) {
    std::lock_guard lock(mutex_);
    std::optional<Streamed>& stream = streams_.at(positionOf(member));
    // A later start's stream of the member stays.
    if (stream && stream->start == start)
        endStream(stream);
}

// Ends whatever stream the member has, for callers that have no start number at hand.
void CombinationLink::streamLeaves(const CombinationMember& member) {
    std::lock_guard lock(mutex_);
    endStream(streams_.at(positionOf(member)));
}

std::optional<double> CombinationLink::othersStreamed(const CombinationMember& member, uint64_t start) const {
    std::lock_guard lock(mutex_);
    const std::size_t self = positionOf(member);
    // Nothing and 0.0 differ here: nothing means no other stream limits the caller, 0.0 that one
    // has joined but handed on no samples yet. Ended streams count too, so one that ended at 0.5 s
    // keeps the result at 0.5 s or less.
    std::optional<double> least;
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        const std::optional<Streamed>& stream = streams_[i];
        if (i != self && stream && stream->start == start)
            least = std::min(least.value_or(stream->seconds), stream->seconds);
    }
    return least;
}

// Needs no lock, since members_ is const. With no members the loop never reaches front() and the
// answer is false.
bool CombinationLink::mixed() const {
    for (const auto& member : members_)
        if (member->family() != members_.front()->family())
            return true;
    return false;
}

int64_t combinationStampLead(const CombinationDrive& drive, CombinationFamily family, uint32_t granularity,
                             double sampleFrequency) {
    const int64_t cross = sampleFrequency <= 10e6 ? 20 : sampleFrequency <= 50e6 ? 19 : 18;
    // Both values are widened first, because an unsigned difference would wrap: granularities 8
    // and 32 must give -24.
    const int64_t steps = int64_t{drive.granularity} - int64_t{granularity};
    if (drive.family == family)
        return steps;
    // With a difference of 24 at 20 MHz, a VK7 driven by a VK8 gets 24 - 19 = 5, and a VK8 driven
    // by a VK7 gets 24 + 19 = 43.
    return family == CombinationFamily::vk7 ? steps - cross : steps + cross;
}

uint16_t stampShifted(uint16_t stamp, int64_t samples) {
    constexpr int64_t kStampPeriod = 65535;
    // The remainder takes the sign of the dividend in C++, so the period is added and reduced once
    // more: stamp 5 moved by -10 gives -5, then 65530. Results lie between 0 and 65534.
    return static_cast<uint16_t>(((int64_t{stamp} + samples) % kStampPeriod + kStampPeriod) % kStampPeriod);
}

std::optional<CombinationDrive> CombinationLink::triggerFrom(const CombinationMember& at, double seconds) const {
    std::lock_guard lock(mutex_);
    // Of drives at one instant, the one of the member first along the chain, whichever worked out
    // its samples first: the alignment takes the first member as the reference of equal stamps.
    const Drive* first = nullptr;
    for (const Drive& drive : drives_) {
        // The whole deque is searched because drives lie in the order they were claimed, not in
        // emulated time: with 3.2 s claimed before 3.1 s, a search from 3.0 s must return 3.1 s.
        if (drive.from == &at || drive.drive.seconds < seconds)
            continue;
        if (!first || drive.drive.seconds < first->drive.seconds ||
            (drive.drive.seconds == first->drive.seconds && positionOf(*drive.from) < positionOf(*first->from)))
            first = &drive;
    }
    return first ? std::optional(first->drive) : std::nullopt;
}

// Compares addresses, not contents. It must not lock, as claim, arm and others call it while
// holding mutex_.
std::size_t CombinationLink::positionOf(const CombinationMember& member) const {
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (members_[i].get() == &member)
            return i;
    return 0;
}

// The link must not be null, as its family mix is read at once; that value cannot change later.
// The callbacks are given in the field order of CombinationPort. Each uses the raw member pointer
// only after locking the link, which owns its members and so keeps this one alive for the call.
CombinationPort portOn(const std::shared_ptr<CombinationLink>& link, const CombinationMember& member) {
    const std::weak_ptr<CombinationLink> weak = link;
    const CombinationMember* self = &member;
    return CombinationPort{[weak, self](double seconds) -> std::optional<CombinationDrive> {
                               const auto held = weak.lock();
                               return held ? held->triggerFrom(*self, seconds) : std::nullopt;
                           },
                           [weak, self](double startSeconds, double seconds, uint32_t granularity, double slack) {
                               const auto held = weak.lock();
                               return held && held->claim(*self, startSeconds, seconds, granularity, slack);
                           },
                           [weak, self](double startSeconds) {
                               const auto held = weak.lock();
                               return held && held->claimForce(*self, startSeconds);
                           },
                           [weak, self](double startSeconds, double armSeconds) {
                               if (const auto held = weak.lock())
                                   held->arm(*self, startSeconds, armSeconds);
                           },
                           [weak, self](double startSeconds) -> std::optional<double> {
                               const auto held = weak.lock();
                               return held ? held->ownTriggersAt(*self, startSeconds) : std::nullopt;
                           },
                           [weak, self](double startSeconds, double seconds) {
                               if (const auto held = weak.lock())
                                   held->settle(*self, startSeconds, seconds);
                           },
                           [weak, self](double startSeconds) {
                               const auto held = weak.lock();
                               // Infinity tells the caller that nobody holds it back, so a
                               // measurement does not wait forever on a link that is gone.
                               return held ? held->othersSettled(*self, startSeconds)
                                           : std::numeric_limits<double>::infinity();
                           },
                           link->mixed()};
}

CombinationStreamPace streamPaceOn(const std::shared_ptr<CombinationLink>& link,
                                   const CombinationMember& member, uint64_t start) {
    // Joining before the callbacks are handed out makes the others wait for this stream from the
    // outset. The captured start number lets the link ignore callbacks left over from an earlier
    // stream.
    link->streamJoins(member, start);
    const std::weak_ptr<CombinationLink> weak = link;
    const CombinationMember* self = &member;
    return CombinationStreamPace{[weak, self, start](double seconds) {
                                     if (const auto held = weak.lock())
                                         held->streamReached(*self, start, seconds);
                                 },
                                 [weak, self, start]() -> std::optional<double> {
                                     const auto held = weak.lock();
                                     return held ? held->othersStreamed(*self, start) : std::nullopt;
                                 },
                                 [weak, self, start] {
                                     if (const auto held = weak.lock())
                                         held->streamLeaves(*self, start);
                                 }};
}

std::optional<uint64_t> ownTriggersFrom(const std::optional<CombinationPort>& port, double startSeconds,
                                        double sampleFrequency, uint64_t armSample) {
    if (!port)
        return armSample;
    const std::optional<double> all = port->ownTriggersAt(startSeconds);
    if (!all)
        return std::nullopt;
    // Samples count from the start, so the start is subtracted first. With a start at 10 s, all
    // armed at 10.002 s and 1 MHz, the others allow sample 2000; an arm sample of 1500 is raised
    // to it, one of 2500 stays.
    return std::max(armSample, gridSampleAt(*all - startSeconds, sampleFrequency));
}

std::optional<uint64_t> othersSettledSample(const std::optional<CombinationPort>& port, double startSeconds,
                                            double sampleFrequency) {
    if (!port)
        return std::nullopt;
    const double settled = port->othersSettled(startSeconds);
    // Infinity has to be caught here, since gridSampleAt could not convert it to an integer.
    if (std::isinf(settled))
        return std::nullopt;
    return gridSampleAt(settled - startSeconds, sampleFrequency);
}

void settleOwnTriggers(const std::optional<CombinationPort>& port, double startSeconds, double sampleFrequency,
                       std::optional<uint64_t> sample) {
    // No sample becomes infinity on the link, which othersSettledSample turns back into nothing on
    // the other side.
    if (port)
        port->settle(startSeconds, sample ? startSeconds + static_cast<double>(*sample) / sampleFrequency
                                          : std::numeric_limits<double>::infinity());
}

bool claimOwnTrigger(const std::optional<CombinationPort>& port, double startSeconds, double sampleFrequency,
                     uint64_t sample, uint32_t granularity) {
    // Half a period of slack: the settled seconds carry the rounding of the grid's instants.
    return !port || port->claim(startSeconds, startSeconds + static_cast<double>(sample) / sampleFrequency,
                                granularity, 0.5 / sampleFrequency);
}

bool claimForcedTrigger(const std::optional<CombinationPort>& port, double startSeconds) {
    return !port || port->claimForce(startSeconds);
}

void CombinationSeat::join(const std::shared_ptr<CombinationLink>& link) {
    std::optional<double> clock;
    {
        std::lock_guard lock(mutex_);
        link_ = link;
        // The clock is copied under the seat's lock but announced after it is released, because
        // the link goes on to call into other members.
        clock = clock_;
    }
    // A seat without a clock has nothing to announce: a new link already starts with every output
    // off.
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
        // Stored even without a link, so that a later join can pass it on. The shared pointer
        // taken below keeps the link alive through the call made outside the lock.
        clock_ = hertz;
        link = link_.lock();
    }
    if (link)
        link->clockOutput(owner_, hertz);
}

}  // namespace Marlix::Emulator
