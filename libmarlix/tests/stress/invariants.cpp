#include "invariants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace stress {
namespace {

struct KindName {
    Kind kind;
    const char* name;
};

constexpr std::array kKindNames{
    KindName{Kind::Hang, "hang"},
    KindName{Kind::SlowCall, "slow-call"},
    KindName{Kind::Status, "status"},
    KindName{Kind::VerifySet, "verify-set"},
    KindName{Kind::SetGet, "set-get"},
    KindName{Kind::OverMax, "over-max"},
    KindName{Kind::Data, "data"},
    KindName{Kind::Splice, "splice"},
    KindName{Kind::Align, "align"},
    KindName{Kind::Flags, "flags"},
    KindName{Kind::StopRunning, "stop-running"},
    KindName{Kind::StartRefused, "start-refused"},
    KindName{Kind::LostRecord, "lost-record"},
    KindName{Kind::SyncFailed, "sync-failed"},
};

// Samples a member works out per second at the least: under asan a VK7 chain's members took 3.6 s
// for the 20 million samples of a 0.1 s time-out at 200 MHz on an idle core, and over 60 s on a
// loaded machine.
constexpr double kSlowestSamplesPerSecond = 200e3;

}  // namespace

const char* nameOf(Kind kind) {
    for (const KindName& entry : kKindNames)
        if (entry.kind == kind)
            return entry.name;
    return "?";
}

std::optional<Kind> kindNamed(const std::string& name) {
    for (const KindName& entry : kKindNames)
        if (name == entry.name)
            return entry.kind;
    return std::nullopt;
}

std::vector<Kind> allKinds() {
    std::vector<Kind> kinds;
    for (const KindName& entry : kKindNames)
        kinds.push_back(entry.kind);
    return kinds;
}

double phaseDistance(double a, double b, double period) {
    const double d = std::fmod(std::fabs(a - b), period);
    return std::min(d, period - d);
}

// An edge is where the samples pass from beyond one half of the largest swing to beyond the other,
// not a crossing of zero: an AC coupling lets the square's edges through whole but between them
// decays toward zero, where a coarse converter reads exactly zero long before the next edge. The
// decay never passes zero, so a sample short of the half swing leaves the level as it was, and the
// first sample off zero tells which half the record begins in.
SquareReading readSquare(const std::vector<float>& samples, uint64_t firstIndex, uint64_t validFrom, double period,
                         double tolerance) {
    SquareReading reading;
    const double half = period / 2.0;
    const std::size_t first = validFrom > firstIndex ? static_cast<std::size_t>(validFrom - firstIndex) : 0;
    float swing = 0.0F;
    for (std::size_t i = first; i < samples.size(); ++i)
        swing = std::max(swing, std::fabs(samples[i]));
    const float threshold = swing / 2.0F;
    if (threshold == 0.0F)
        return reading;
    std::optional<bool> high;
    int64_t lastEdge = -1;
    std::ostringstream fault;
    for (std::size_t i = first; i < samples.size(); ++i) {
        if (!high && samples[i] != 0.0F)
            high = samples[i] > 0.0F;
        if (std::fabs(samples[i]) < threshold)
            continue;
        const bool rising = samples[i] > 0.0F;
        if (*high == rising)
            continue;
        high = rising;
        const uint64_t index = firstIndex + i;
        const double rise = rising ? static_cast<double>(index) : static_cast<double>(index) - half;
        const double phase = std::fmod(std::fmod(rise, period) + period, period);
        if (reading.edges == 0) {
            reading.phase = phase;
        } else {
            const double spacing = static_cast<double>(index) - static_cast<double>(lastEdge);
            if (std::fabs(spacing - half) > tolerance) {
                fault << (rising ? "rising" : "falling") << " edge at " << index << " " << spacing
                      << " samples after a " << (rising ? "falling" : "rising") << " one; " << half << " expected";
                reading.fault = fault.str();
                return reading;
            }
        }
        ++reading.edges;
        lastEdge = static_cast<int64_t>(index);
    }
    return reading;
}

std::optional<std::string> flagsFault(const TriggerFlags& flags, const Expectation& expected) {
    std::ostringstream text;
    text << "triggered=" << int(flags.triggered) << " time-out=" << int(flags.timedOut)
         << " forced=" << int(flags.forced) << " channels triggered=" << flags.channelsTriggered.size();
    const auto fault = [&text](const char* why) { return std::string(why) + ": " + text.str(); };
    if (flags.triggered == 0)
        return fault("a record without its trigger");
    if (flags.forced != 0 && flags.timedOut != 0)
        return fault("forced and timed out at once");
    if (expected.forceAccepted && flags.forced == 0)
        return fault("a record whose forced trigger was taken is not force triggered");
    if (!expected.forceAccepted && flags.forced != 0)
        return fault("force triggered without a forced trigger taken");
    if ((flags.forced != 0 || flags.timedOut != 0) && !flags.channelsTriggered.empty())
        return fault("a channel triggered a record that the time-out or a forced trigger took");
    if (flags.forced == 0 && flags.timedOut == 0 && flags.channelsTriggered.empty())
        return fault("no trigger named");
    if (expected.noTriggerEnabled && flags.forced == 0 && flags.timedOut == 0)
        return fault("a record without a trigger source is not time-out triggered");
    if (expected.neverTimesOut && expected.activeTrigger && flags.timedOut != 0)
        return fault("timed out with a time-out of -1");
    return std::nullopt;
}

std::chrono::milliseconds recordWait(std::chrono::milliseconds limit, double samplesUntilComplete,
                                     std::size_t members) {
    const double samples = std::isfinite(samplesUntilComplete) ? std::max(0.0, samplesUntilComplete) : 0.0;
    const double seconds = samples * static_cast<double>(members) / kSlowestSamplesPerSecond;
    return limit + std::chrono::milliseconds(static_cast<int64_t>(std::ceil(1000.0 * seconds)));
}

}  // namespace stress
