#include "emulator/blockacquisition.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "emulator/behindcontroller.h"

namespace Marlix::Emulator {
namespace {

// Enough of the input to tell its mean, where an AC coupling needs it.
constexpr uint64_t kMeanSamples = uint64_t{1} << 20;
// Samples of an input worked out in one call, where the input can.
constexpr std::size_t kRunSamples = 256;

// The volts at the samples from first on, as many as out holds.
void voltsOf(const PinnedVolts& volts, int64_t first, std::span<double> out) {
    if (volts.run) {
        volts.run(first, out);
        return;
    }
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = volts.each(first + static_cast<int64_t>(k));
}

// A record computed at once is shared among the workers from this many samples on, in parts of
// about the second figure: more parts than threads, so that the asking thread goes on taking
// parts while the workers it woke come up.
constexpr uint64_t kSharedSamples = 2048;
constexpr uint64_t kPartSamples = 512;
constexpr uint64_t kMostParts = 32;
// The samples whose volts a channel trigger's scan has worked out at once, where workers share them.
constexpr uint64_t kScanSamples = 16384;
// The most samples a channel trigger's scan takes in one step. A scan that falls behind the clock
// (the highest rates on a busy machine) would otherwise hold its model's lock for ever longer
// steps, and a forced trigger or a stop, which wait for that lock, would end it only after them:
// a step of four channels' volts stays a fraction of a second even on a busy machine.
constexpr uint64_t kScanSamplesPerStep = uint64_t{1} << 16;

// The slot after a slot of a segment's memory: round at its end.
uint64_t nextPlace(uint64_t place, uint64_t length) {
    return place + 1 == length ? 0 : place + 1;
}

// use(volts) for each sample from..to (exclusive) in turn.
template <class Use>
void forEachVolts(const PinnedVolts& volts, int64_t from, int64_t to, std::vector<double>& buffer,
                  Use&& use) {
    buffer.resize(kRunSamples);
    for (int64_t at = from; at < to; at += static_cast<int64_t>(kRunSamples)) {
        const auto count = static_cast<std::size_t>(std::min<int64_t>(to - at, kRunSamples));
        voltsOf(volts, at, std::span(buffer.data(), count));
        for (std::size_t k = 0; k < count; ++k)
            use(buffer[k]);
    }
}

// The capacitor of an AC coupling follows a long stretch of its input in at most this many steps,
// each holding the volts of its first sample: its time constant spans far more samples than a
// step, so it charges all but the same, and a start at a high rate no longer works out every sample
// of ten time constants while a forced trigger or a stop waits for the model's lock.
constexpr int64_t kMostInputSteps = int64_t{1} << 16;

// use(volts, samples) over the samples from..to (exclusive): a sample at a time, or, over a longer
// stretch, kMostInputSteps steps of equal samples (the last one shorter).
template <class Use>
void forEachStep(const PinnedVolts& volts, int64_t from, int64_t to, std::vector<double>& buffer, Use&& use) {
    if (to - from <= kMostInputSteps) {
        forEachVolts(volts, from, to, buffer, [&use](double v) { use(v, 1); });
        return;
    }
    const int64_t step = (to - from + kMostInputSteps - 1) / kMostInputSteps;
    double first = 0.0;
    for (int64_t at = from; at < to; at += step) {
        voltsOf(volts, at, std::span(&first, 1));
        use(first, std::min(step, to - at));
    }
}

}  // namespace

int tieRank(BlockTrigger::Source source) {
    switch (source) {
        case BlockTrigger::Source::Forced:
            return 0;
        case BlockTrigger::Source::Channel:
        case BlockTrigger::Source::Model:
            return 1;
        case BlockTrigger::Source::TimedOut:
            break;
    }
    return 2;
}

void BlockAcquisition::sampleAhead(bool ahead) {
    ahead_ = ahead;
    if (ahead && !workers_)
        workers_ = std::make_shared<SampleWorkers>();
}

void BlockAcquisition::start(BlockPlan plan) {
    plan_ = std::move(plan);
    stages_.clear();
    triggers_.clear();
    deferred_.clear();
    deferring_ = defer_;
    takingAhead_ = ahead_;
    memory_.assign(plan_.memories.size(), std::vector<uint16_t>(plan_.segmentLength * plan_.segments, 0));
    for (const BlockMemoryPlan& memory : plan_.memories) {
        if (memory.stage)
            stages_.emplace_back(std::in_place, *memory.stage);
        else
            stages_.emplace_back();
        triggers_.push_back(memory.trigger);
    }
    running_ = true;
    segment_ = 0;
    segmentStart_ = 0;
    trigger_.reset();
    ownFound_.reset();
    ownSettled_ = 0;
    ownLost_ = false;
    end_ = 0;
    generated_ = 0;
    contiguous_ = false;
    runEnd_.reset();
    forcedAt_.reset();
    forceHoldsRecord_ = false;
}

bool BlockAcquisition::force(double now, const ModelTriggers& model, const OwnTriggersFrom& ownFrom,
                             const OwnTriggersUpTo& ownUpTo, const ClaimOwn& claimOwn,
                             const ClaimForce& claimForce) {
    if (!running_ || trigger_)
        return false;
    const bool started = now >= plan_.startTime;
    if (started && findTrigger(samplesBy(now), model, ownFrom, ownUpTo, claimOwn))
        return false;
    // A channel already met that waits only for the other instruments to settle has triggered, and
    // so has another instrument's own trigger that took the record.
    if (ownFound_ || ownLost_)
        return false;
    // A scan still behind after a step's share takes the force where it stands: the trigger logic
    // has looked no further, and a backlog far behind the clock would hold the force for long.
    const uint64_t at = scanning() ? std::min(sampleAt(now), generated_) : sampleAt(now);
    if (const std::optional<OwnTriggersBound> others = ownUpTo ? ownUpTo() : std::nullopt;
        started && others && others->taken && ownArm_ != kNever &&
        !others->lets(std::max(ownArm_, at), BlockTrigger::Source::Forced))
        return false;
    if (claimForce && !claimForce())
        return false;
    forceHoldsRecord_ = static_cast<bool>(claimForce);
    forcedAt_ = at;
    return true;
}

uint64_t BlockAcquisition::sampleAt(double seconds) const {
    const double samples = (seconds - plan_.startTime) * plan_.sampleFrequency;
    return samples <= 0.0 ? 0 : static_cast<uint64_t>(std::ceil(samples - 1e-9));
}

uint64_t BlockAcquisition::samplesBy(double now) const {
    return static_cast<uint64_t>(std::floor((now - plan_.startTime) * plan_.sampleFrequency + 1e-9)) + 1;
}

uint64_t BlockAcquisition::armSample() const {
    return segmentStart_ + plan_.firstValid + plan_.holdOff;
}

std::optional<BlockTrigger> BlockAcquisition::earliestOther(const ModelTriggers& model) const {
    const uint64_t arm = armSample();
    std::optional<BlockTrigger> best = model ? model(arm) : std::nullopt;
    if (ownLost_ && best && !best->heard)
        best.reset();
    // Ties go to the source considered first, but a force taken was asked for before.
    const auto consider = [&best](uint64_t sample, BlockTrigger::Source source) {
        if (best &&
            (best->sample < sample || (best->sample == sample && source != BlockTrigger::Source::Forced)))
            return;
        BlockTrigger candidate;
        candidate.sample = sample;
        candidate.source = source;
        best = candidate;
    };
    if (ownArm_ == kNever)
        return best;
    if (forcedAt_)
        consider(std::max(ownArm_, *forcedAt_), BlockTrigger::Source::Forced);
    if (plan_.timeOut)
        consider(std::max(ownArm_, arm + *plan_.timeOut), BlockTrigger::Source::TimedOut);
    return best;
}

void BlockAcquisition::settleOwn(const std::optional<BlockTrigger>& candidate) {
    // Where the scan stands, a channel may yet fire and a force be taken.
    ownSettled_ = scanning() ? generated_ : kNever;
    ownSettledRank_ = 0;
    if (candidate && !candidate->heard && candidate->sample < ownSettled_) {
        ownSettled_ = candidate->sample;
        ownSettledRank_ = tieRank(candidate->source);
    }
}

std::optional<uint64_t> BlockAcquisition::ownSettled() const {
    if (!running_ || trigger_ || ownSettled_ == kNever)
        return std::nullopt;
    return ownSettled_;
}

std::optional<OwnTriggersBound> BlockAcquisition::ownBound() const {
    if (running_ && trigger_ && !announced_ && !trigger_->heard)
        return OwnTriggersBound(trigger_->sample, tieRank(trigger_->source));
    if (const std::optional<uint64_t> settled = ownSettled())
        return OwnTriggersBound(*settled, ownSettledRank_);
    return std::nullopt;
}

bool BlockAcquisition::scanning() const {
    for (std::size_t m = 0; m < triggers_.size(); ++m)
        if (stages_[m] && triggers_[m].evaluates())
            return true;
    return false;
}

std::optional<std::pair<uint16_t, uint16_t>> BlockAcquisition::wordReach(std::size_t m) const {
    const ChannelInput& input = plan_.memories[m].input;
    if (const std::optional<double> volts = input.steady ? input.steady() : std::nullopt)
        return stages_[m]->wordRange(*volts);
    const auto reach = input.reach ? input.reach() : std::nullopt;
    if (!reach)
        return std::nullopt;
    // The words grow with the volts.
    const auto low = stages_[m]->wordRange(reach->first);
    const auto high = stages_[m]->wordRange(reach->second);
    if (!low || !high)
        return std::nullopt;
    return std::pair(low->first, high->second);
}

bool BlockAcquisition::waitIsStill() const {
    for (std::size_t m = 0; m < stages_.size(); ++m) {
        if (!stages_[m])
            continue;
        if (stages_[m]->ac())
            return false;
        if (!triggers_[m].evaluates())
            continue;
        const auto words = wordReach(m);
        if (!words || !triggers_[m].stillFor(words->first, words->second))
            return false;
    }
    return true;
}

std::optional<BlockTrigger> BlockAcquisition::generate(uint64_t limit, bool scan) {
    if (generated_ >= limit)
        return std::nullopt;
    const uint64_t length = plan_.segmentLength;
    // Only the last round of the memory before the trigger can stay in it, and the trigger comes
    // at limit at the earliest (one more sample for a trigger of no post-trigger samples).
    if (scan && limit - generated_ > length + 1 && waitIsStill()) {
        generated_ = limit - length - 1;
        contiguous_ = false;
    }
    if (scan)
        limit = std::min(limit, generated_ + kScanSamplesPerStep);
    const Run run = nextRun(limit);
    contiguous_ = true;
    std::optional<BlockTrigger> found;
    if (!scan && deferring_) {
        deferred_.push_back(run);
    } else if (!scan) {
        takeDeferred(false);
        take(run, false, run.from);
    } else {
        takeDeferred(true);
        // While the wait is shorter than the memory, each of its samples may stay in it: they are
        // taken now, when their inputs' values have just been worked out.
        const bool longWait = run.to > segmentStart_ + plan_.firstValid + length;
        Run watched = run;
        if (longWait)
            watched.memories = memoriesWatched(true);
        found = take(watched, true, run.from);
        Run rest = run;
        rest.memories = memoriesWatched(false);
        rest.to = found ? found->sample + 1 : run.to;
        if (longWait && rest.memories != 0)
            deferred_.push_back(std::move(rest));
    }
    generated_ = found ? found->sample + 1 : limit;
    runEnd_ = generated_;
    return found;
}

BlockAcquisition::Run BlockAcquisition::nextRun(uint64_t limit) const {
    Run run;
    run.from = generated_;
    run.to = limit;
    run.firstSlot = uint64_t{segment_} * plan_.segmentLength;
    run.segmentStart = segmentStart_;
    run.contiguous = contiguous_;
    run.runEnd = runEnd_;
    for (const BlockMemoryPlan& memory : plan_.memories)
        run.volts.push_back(memory.input.pinnedRuns ? memory.input.pinnedRuns()
                                                    : PinnedVolts{memory.input.pinned ? memory.input.pinned()
                                                                                      : memory.input.volts});
    return run;
}

uint32_t BlockAcquisition::memoriesWatched(bool watched) const {
    uint32_t memories = 0;
    for (std::size_t m = 0; m < stages_.size(); ++m)
        if (stages_[m] && (stages_[m]->ac() || triggers_[m].evaluates()) == watched)
            memories |= uint32_t{1} << m;
    return memories;
}

uint32_t BlockAcquisition::memoriesFollowing() const {
    uint32_t memories = 0;
    for (std::size_t m = 0; m < stages_.size(); ++m)
        if (stages_[m] && stages_[m]->ac())
            memories |= uint32_t{1} << m;
    return memories;
}

bool BlockAcquisition::followsSamples(const Run& run) const {
    return (run.memories & memoriesFollowing()) != 0;
}

void BlockAcquisition::takeDeferred(bool keepWait) {
    std::size_t count = deferred_.size();
    while (keepWait && count > 0 && deferred_[count - 1].memories != kAllMemories)
        --count;
    // Within an unbroken stretch of runs of the same memories, a sample whose slot a later sample
    // of the stretch fills again need not be taken, unless the memory follows every sample.
    std::vector<uint64_t> stretchEnds(count);
    for (std::size_t k = count; k-- > 0;) {
        const Run& run = deferred_[k];
        const bool continued = k + 1 < count && deferred_[k + 1].from == run.to &&
                               deferred_[k + 1].memories == run.memories &&
                               deferred_[k + 1].segmentStart == run.segmentStart;
        stretchEnds[k] = continued ? stretchEnds[k + 1] : run.to;
    }
    const uint64_t length = plan_.segmentLength;
    // A later run of the segment a whole round long fills every slot again. A still wait leaves a
    // run of that length behind at each step, never joined to the one before, and a long wait at a
    // high rate millions of such samples, which a read would otherwise work out before it returns.
    const uint32_t following = memoriesFollowing();
    std::vector<uint32_t> refilled(count, 0);
    std::map<uint64_t, uint32_t> roundsLater;  // by segment start: the memories a later round fills
    for (std::size_t k = count; k-- > 0;) {
        const Run& run = deferred_[k];
        refilled[k] = roundsLater[run.segmentStart] & ~following;
        if (run.to - run.from >= length)
            roundsLater[run.segmentStart] |= run.memories;
    }
    for (std::size_t k = 0; k < count; ++k) {
        Run& run = deferred_[k];
        run.memories &= ~refilled[k];
        if (run.memories == 0)
            continue;
        const bool kept = followsSamples(run) || stretchEnds[k] - run.from <= length;
        take(run, false, kept ? run.from : std::max(run.from, stretchEnds[k] - length));
    }
    deferred_.erase(deferred_.begin(), deferred_.begin() + static_cast<std::ptrdiff_t>(count));
}

std::optional<BlockTrigger> BlockAcquisition::take(const Run& run, bool scan, uint64_t firstTaken) {
    const uint64_t length = plan_.segmentLength;
    if (!run.contiguous) {
        const uint64_t count = std::min(length, kMeanSamples);
        const auto first = static_cast<int64_t>(run.from);
        for (std::size_t m = 0; m < stages_.size(); ++m) {
            if (!stages_[m] || !stages_[m]->ac() || (run.memories >> m & 1) == 0)
                continue;
            // The capacitor follows the input over the gap since the last run, or, after a longer
            // one, charges to the input's mean and follows its history.
            const int64_t history = std::min(stages_[m]->historySamples(), kInputHistory);
            int64_t from = first - history;
            if (run.runEnd && first - static_cast<int64_t>(*run.runEnd) <= history) {
                from = static_cast<int64_t>(*run.runEnd);
            } else {
                double sum = 0.0;
                forEachStep(
                    run.volts[m], first, first + static_cast<int64_t>(count), runVolts_,
                    [&sum](double volts, int64_t samples) { sum += volts * static_cast<double>(samples); });
                stages_[m]->settle(sum / static_cast<double>(count));
            }
            forEachStep(
                run.volts[m], from, first, runVolts_,
                [&stage = *stages_[m]](double volts, int64_t samples) { stage.follow(volts, samples); });
        }
    }
    if (!scan) {
        storeWords(run, firstTaken);
        return std::nullopt;
    }
    const uint64_t arm = ownArm_;
    const std::size_t memories = stages_.size();
    // With workers, the volts of more samples at once as the wait goes on, shared among them; the
    // triggers then look at each in turn. A trigger soon after the arming wastes few volts.
    const uint64_t stride = workers_ ? kScanSamples : kRunSamples;
    runVolts_.resize(memories * stride);
    uint64_t chunkSamples = kRunSamples;
    for (uint64_t chunk = firstTaken; chunk < run.to;
         chunk += chunkSamples, chunkSamples = std::min(stride, 2 * chunkSamples)) {
        const uint64_t count = std::min<uint64_t>(chunkSamples, run.to - chunk);
        fillVolts(run, chunk, count, stride);
        uint64_t place = (chunk - run.segmentStart) % length;
        for (uint64_t i = chunk; i < chunk + count; ++i, place = nextPlace(place, length)) {
            const uint64_t slot = run.firstSlot + place;
            uint32_t fired = 0;
            for (std::size_t m = 0; m < memories; ++m) {
                if (!takes(run, m))
                    continue;
                const uint16_t word = stages_[m]->next(i, runVolts_[m * stride + (i - chunk)]);
                memory_[m][slot] = word;
                if (triggers_[m].take(word, i >= arm))
                    fired |= 1u << m;
            }
            if (fired != 0) {
                BlockTrigger found;
                found.sample = i;
                found.source = BlockTrigger::Source::Channel;
                found.memoriesFired = fired;
                return found;
            }
        }
    }
    return std::nullopt;
}

void BlockAcquisition::fillVolts(const Run& run, uint64_t first, uint64_t count, uint64_t stride) {
    const auto fill = [&](uint64_t from, uint64_t to) {
        for (std::size_t m = 0; m < stages_.size(); ++m) {
            if (!takes(run, m))
                continue;
            double* out = runVolts_.data() + m * stride + (from - first);
            for (uint64_t at = from; at < to; at += kRunSamples) {
                const auto n = static_cast<std::size_t>(std::min<uint64_t>(kRunSamples, to - at));
                voltsOf(run.volts[m], static_cast<int64_t>(at), std::span(out + (at - from), n));
            }
        }
    };
    inParts(first, count, fill);
}

void BlockAcquisition::inParts(uint64_t first, uint64_t count,
                               const std::function<void(uint64_t, uint64_t)>& work) {
    if (!workers_ || count < kSharedSamples) {
        work(first, first + count);
        return;
    }
    const uint64_t parts = std::min<uint64_t>(kMostParts, count / kPartSamples);
    // Parts of whole runs of samples, as one thread would take them, that together reach the last
    // sample: rounded down, the parts would leave the tail of an uneven count untaken.
    const uint64_t partSamples = ((count + parts - 1) / parts + kRunSamples - 1) / kRunSamples * kRunSamples;
    workers_->share(static_cast<std::size_t>(parts), [&](std::size_t part) {
        const uint64_t from = first + part * partSamples;
        if (from < first + count)
            work(from, std::min(first + count, from + partSamples));
    });
}

bool BlockAcquisition::takes(const Run& run, std::size_t memory) const {
    return stages_[memory] && (run.memories >> memory & 1) != 0;
}

void BlockAcquisition::storeWords(const Run& run, uint64_t firstTaken) {
    const uint64_t samples = run.to > firstTaken ? run.to - firstTaken : 0;
    // Parts fill distinct slots only within one round of the memory, and a coupling that follows
    // the samples takes them in order.
    if (!workers_ || samples > plan_.segmentLength || followsSamples(run)) {
        storeWords(run, firstTaken, run.to, runVolts_, runWords_);
        return;
    }
    inParts(firstTaken, samples, [&](uint64_t from, uint64_t to) {
        std::vector<double> volts;
        std::vector<uint16_t> words;
        storeWords(run, from, to, volts, words);
    });
}

void BlockAcquisition::storeWords(const Run& run, uint64_t from, uint64_t to, std::vector<double>& volts,
                                  std::vector<uint16_t>& words) {
    const uint64_t length = plan_.segmentLength;
    volts.resize(kRunSamples);
    words.resize(kRunSamples);
    for (uint64_t chunk = from; chunk < to; chunk += kRunSamples) {
        const uint64_t count = std::min<uint64_t>(kRunSamples, to - chunk);
        const std::span chunkVolts(volts.data(), count);
        const std::span chunkWords(words.data(), count);
        for (std::size_t m = 0; m < stages_.size(); ++m) {
            if (!takes(run, m))
                continue;
            voltsOf(run.volts[m], static_cast<int64_t>(chunk), chunkVolts);
            stages_[m]->words(chunk, chunkVolts, chunkWords);
            uint16_t* memory = memory_[m].data() + run.firstSlot;
            uint64_t place = (chunk - run.segmentStart) % length;
            for (uint64_t k = 0; k < count; ++k, place = nextPlace(place, length))
                memory[place] = chunkWords[k];
        }
    }
}

std::vector<BlockStep> BlockAcquisition::advance(double now, const ModelTriggers& model,
                                                 const OwnTriggersFrom& ownFrom, const OwnTriggersUpTo& ownUpTo,
                                                 const ClaimOwn& claimOwn) {
    std::vector<BlockStep> steps;
    if (!running_ || now < plan_.startTime)
        return steps;
    const uint64_t length = plan_.segmentLength;
    const uint64_t limit = samplesBy(now);
    while (running_) {
        if (!trigger_ && !findTrigger(limit, model, ownFrom, ownUpTo, claimOwn))
            break;
        if (!std::exchange(announced_, true))
            steps.push_back({BlockStep::Kind::Triggered, *trigger_, segmentStart_});
        const uint64_t from = std::max(segmentStart_ + plan_.firstValid, end_ > length ? end_ - length : 0);
        // A trigger heard late (another member's, through the combination) may lie so far back
        // that the scan has since taken samples past the segment's end, round the memory over its
        // record: the record is taken again.
        if (generated_ < from || generated_ > end_) {
            generated_ = from;
            contiguous_ = false;
        }
        generate(takingAhead_ ? end_ : std::min(limit, end_), false);
        if (limit < end_)
            break;
        steps.push_back({BlockStep::Kind::SegmentComplete, *trigger_, segmentStart_});
        trigger_.reset();
        ownLost_ = false;
        segmentStart_ = end_;
        if (++segment_ == plan_.segments) {
            running_ = false;
            steps.push_back({BlockStep::Kind::Complete, {}, segmentStart_});
        }
    }
    return steps;
}

void BlockAcquisition::placeForce(const OwnTriggersUpTo& ownUpTo) {
    if (!forcedAt_ || !ownUpTo || ownArm_ == kNever)
        return;
    // A force taken waits for no other instrument's scan either: their trigger logic has looked no
    // further than they have settled, and a scan slower than the clock would never reach a force
    // taken where the clock stood. It comes once the memory has filled, so that its record keeps
    // every pre-sample.
    const uint64_t filled = segmentStart_ + plan_.firstValid + plan_.segmentLength;
    if (forceHoldsRecord_) {
        // No other instrument's trigger comes before it; nor does its own time-out, which could not
        // come while the others were not armed or had not settled theirs.
        forcedAt_ = std::min(*forcedAt_, std::max(ownArm_, filled));
        if (plan_.timeOut)
            forcedAt_ = std::min(*forcedAt_, std::max(ownArm_, armSample() + *plan_.timeOut));
    } else if (const std::optional<OwnTriggersBound> settled = ownUpTo(); settled && !settled->taken) {
        // It comes before a trigger of theirs found where they settled.
        const uint64_t before = settled->sample - std::min<uint64_t>(settled->sample, 1);
        forcedAt_ = std::min(*forcedAt_, std::max({ownArm_, filled, before}));
    }
}

bool BlockAcquisition::findTrigger(uint64_t limit, const ModelTriggers& model, const OwnTriggersFrom& ownFrom,
                                   const OwnTriggersUpTo& ownUpTo, const ClaimOwn& claimOwn) {
    ownArm_ = ownLost_ ? kNever : ownFrom ? ownFrom(armSample()).value_or(kNever) : armSample();
    // Its own triggers count no more once another instrument's has taken the record.
    if (claimOwn && ownArm_ == kNever)
        ownFound_.reset();
    placeForce(ownUpTo);
    std::optional<BlockTrigger> candidate = earliestOther(model);
    // A force taken was asked for before a channel found at its sample.
    if (ownFound_ &&
        (!candidate || ownFound_->sample < candidate->sample ||
         (ownFound_->sample == candidate->sample && candidate->source != BlockTrigger::Source::Forced)))
        candidate = ownFound_;
    if (scanning()) {
        const uint64_t first = segmentStart_ + plan_.firstValid;
        if (generated_ < first) {
            generated_ = first;
            contiguous_ = false;
        }
        // A channel that fires with a force taken before comes too late for it.
        const bool forced = candidate && candidate->source == BlockTrigger::Source::Forced;
        uint64_t until = candidate ? std::min(limit, candidate->sample + (forced ? 0 : 1)) : limit;
        // Among instruments that settle their own triggers with each other, the scan stops where
        // those could count until it is known from where they do: the samples it passed could not
        // fire them later.
        if (ownUpTo && ownArm_ == kNever)
            until = std::min(until, armSample());
        if (const auto found = generate(until, true)) {
            candidate = found;
        } else if (generated_ < until) {
            settleOwn(candidate);
            return false;  // the scan goes on at the next step
        }
    }
    settleOwn(candidate);
    if (!candidate || candidate->sample >= limit)
        return false;
    // An own trigger waits while another instrument may still find an earlier one of its own, which
    // would trigger this one first, or one that wins a tie with it; a force that holds the record
    // waits for none. Once one of theirs has taken the record, this one follows it.
    const bool holds = forceHoldsRecord_ && candidate->source == BlockTrigger::Source::Forced;
    const std::optional<OwnTriggersBound> upTo = !candidate->heard && !holds && ownUpTo ? ownUpTo() : std::nullopt;
    if (upTo && upTo->taken && !upTo->lets(candidate->sample, candidate->source)) {
        ownLost_ = true;
        ownFound_.reset();
        forcedAt_.reset();
        return findTrigger(limit, model, ownFrom, ownUpTo, claimOwn);
    }
    if ((upTo && !upTo->lets(candidate->sample, candidate->source)) ||
        (!candidate->heard && claimOwn && !claimOwn(candidate->sample))) {
        if (candidate->source == BlockTrigger::Source::Channel)
            ownFound_ = candidate;
        return false;
    }
    ownFound_.reset();
    trigger_ = candidate;
    announced_ = false;
    end_ = candidate->sample + plan_.postSamples;
    forcedAt_.reset();
    forceHoldsRecord_ = false;
    return true;
}

std::optional<double> BlockAcquisition::segmentDue() const {
    if (!running_ || !trigger_)
        return std::nullopt;
    // advance's limit reaches end_ there.
    return plan_.startTime + static_cast<double>(end_ - 1) / plan_.sampleFrequency;
}

bool BlockAcquisition::read(std::size_t memoryIndex, uint64_t first, uint8_t bytesPerSample,
                            std::span<uint8_t> out) {
    takeDeferred(false);
    if (memoryIndex >= memory_.size() || memory_[memoryIndex].empty() ||
        (bytesPerSample != 1 && bytesPerSample != 2) || out.size() % bytesPerSample != 0)
        return false;
    const std::vector<uint16_t>& memory = memory_[memoryIndex];
    // In runs up to the memory's end, so that a record of many megasamples reads at memory speed.
    const std::size_t count = out.size() / bytesPerSample;
    std::size_t at = static_cast<std::size_t>(first % memory.size());
    for (std::size_t i = 0; i < count; at = 0) {
        const std::size_t run = std::min(count - i, memory.size() - at);
        if (bytesPerSample == 2 && std::endian::native == std::endian::little) {
            std::memcpy(out.data() + 2 * i, memory.data() + at, 2 * run);
        } else if (bytesPerSample == 2) {
            uint8_t* bytes = out.data() + 2 * i;
            for (std::size_t k = 0; k < run; ++k) {
                bytes[2 * k] = static_cast<uint8_t>(memory[at + k]);
                bytes[2 * k + 1] = static_cast<uint8_t>(memory[at + k] >> 8);
            }
        } else {
            for (std::size_t k = 0; k < run; ++k)
                putSampleWord(out, i + k, bytesPerSample, memory[at + k]);
        }
        i += run;
    }
    return true;
}

}  // namespace Marlix::Emulator
