// The shared block measurement on its own: a model's memory length, first valid position, hold-off
// and time-out, and the samples read back at the instants they were taken; the input stage's words,
// one at a time and in runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/blockacquisition.h"
#include "sawtoothmemory.h"

using namespace Marlix::Emulator;

namespace {

using namespace Marlix::Testing::sawtoothmemory;

BlockPlan planOf(WordTrigger trigger, uint64_t timeOut) {
    BlockPlan plan;
    plan.sampleFrequency = kRate;
    plan.segmentLength = kLength;
    plan.segments = 2;
    plan.firstValid = 4;
    plan.holdOff = 1000;
    plan.postSamples = 2000;
    plan.timeOut = timeOut;
    BlockMemoryPlan memory;
    memory.stage = tenBits();
    memory.input.volts = [](int64_t sample) { return sawtooth(sample); };
    memory.trigger = trigger;
    plan.memories.push_back(memory);
    return plan;
}

// Advances by step emulated seconds (0: at once) until both segments of planOf's plan have timed
// out and completed.
std::vector<BlockStep> stepsOfTwoTimeOuts(BlockAcquisition& block, double step, uint64_t timeOut) {
    const double end = 2.0 * static_cast<double>(timeOut + 3 * kLength) / kRate;
    std::vector<BlockStep> steps;
    for (double now = step; step > 0.0 && now < end; now += step)
        for (const BlockStep& taken : block.advance(now, {}))
            steps.push_back(taken);
    for (const BlockStep& taken : block.advance(end, {}))
        steps.push_back(taken);
    return steps;
}

}  // namespace

// A time-out longer than the memory at the sample rate: the memory has been filled round more than
// once when the measurement ends, in each segment.
TEST(BlockAcquisition, ATimeOutAfterTheMemoryWrappedReadsEachSampleAtItsInstant) {
    const WordTrigger off(WordTrigger::Kind::Off, {});
    const WordTrigger neverReached(WordTrigger::Kind::Rising, {0x8000, 0, 0xFFFF});
    struct Case {
        const char* name;
        WordTrigger trigger;
        double step;  // emulated seconds per advance; 0: at once to the end
        bool deferred;
    };
    const Case cases[] = {
        {"no channel trigger, at once", off, 0.0, false},
        {"a channel trigger never reached, a millisecond at a time", neverReached, 1e-3, false},
        {"no channel trigger, deferred, 0.7 ms at a time", off, 0.7e-3, true},
        {"a channel trigger never reached, deferred, at once", neverReached, 0.0, true},
    };
    constexpr uint64_t kTimeOut = 2 * kLength + 1037;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockAcquisition block;
        block.deferSamples(c.deferred);
        const BlockPlan plan = planOf(c.trigger, kTimeOut);
        block.start(plan);
        const std::vector<BlockStep> steps = stepsOfTwoTimeOuts(block, c.step, kTimeOut);
        ASSERT_FALSE(block.running());

        std::vector<BlockTrigger> triggers;
        std::vector<uint64_t> starts;
        for (const BlockStep& step : steps) {
            if (step.kind == BlockStep::Kind::Triggered) {
                triggers.push_back(step.trigger);
                starts.push_back(step.segmentStart);
            }
        }
        ASSERT_EQ(triggers.size(), 2u);
        EXPECT_EQ(steps.back().kind, BlockStep::Kind::Complete);
        std::vector<uint8_t> bytes(2 * 2 * kLength);
        ASSERT_TRUE(block.read(0, 0, 2, bytes));
        InputStage stage(tenBits());
        for (std::size_t s = 0; s < triggers.size(); ++s) {
            SCOPED_TRACE("segment " + std::to_string(s));
            EXPECT_EQ(triggers[s].source, BlockTrigger::Source::TimedOut);
            EXPECT_EQ(triggers[s].sample, starts[s] + plan.firstValid + plan.holdOff + kTimeOut);
            if (s > 0) {
                EXPECT_EQ(starts[s], triggers[s - 1].sample + plan.postSamples);
            }
            // The record: the hold-off's samples before the trigger and the post-trigger ones.
            const uint64_t first = triggers[s].sample - plan.holdOff;
            for (uint64_t sample = first; sample < triggers[s].sample + plan.postSamples; ++sample) {
                const uint64_t slot = s * kLength + (sample - starts[s]) % kLength;
                const auto word = static_cast<uint16_t>(bytes[2 * slot] | bytes[2 * slot + 1] << 8);
                ASSERT_EQ(word, stage.next(sample, sawtooth(static_cast<int64_t>(sample)))) << "sample " << sample;
            }
        }
    }
}

TEST(BlockAcquisition, NothingBeforeTheFirstValidPositionAndTheHoldOffTriggers) {
    // Rising through the middle: the sawtooth's rise comes at once, but the trigger waits for the
    // first valid position and the hold-off, and fires at the first rise after them.
    BlockPlan plan = planOf(WordTrigger(WordTrigger::Kind::Rising, {0x4000, 0, 0x8000}), 1 << 20);
    plan.segments = 1;
    BlockAcquisition block;
    block.start(plan);
    const auto steps = block.advance(0.01, {});
    ASSERT_FALSE(steps.empty());
    ASSERT_EQ(steps.front().kind, BlockStep::Kind::Triggered);
    const BlockTrigger& t = steps.front().trigger;
    EXPECT_EQ(t.source, BlockTrigger::Source::Channel);
    EXPECT_EQ(t.memoriesFired, 1u);
    // The rise through 0 V of the second period (the first one's is spent inside the hold-off),
    // within the rounding to a code.
    EXPECT_NEAR(static_cast<double>(t.sample), 997 + 498.5, 1.0);
}

// What the pacer waits for: nothing is foreseen while the trigger is awaited; once it is found,
// the segment ends at the time foreseen and not a sample before, each segment in turn.
TEST(BlockAcquisition, TheEndOfASegmentIsForeseenFromItsTriggerOn) {
    BlockPlan plan = planOf(WordTrigger(WordTrigger::Kind::Rising, {0x4000, 0, 0x8000}), 1 << 20);
    plan.startTime = 0.5;
    BlockAcquisition block;
    block.start(plan);
    EXPECT_FALSE(block.segmentDue());
    double now = plan.startTime + 1000.0 / kRate;  // within the hold-off
    EXPECT_TRUE(block.advance(now, {}).empty());
    EXPECT_FALSE(block.segmentDue());
    for (uint32_t segment = 0; segment < plan.segments; ++segment) {
        SCOPED_TRACE(segment);
        // Past the trigger, not yet the end.
        uint64_t trigger = 0;
        while (!block.triggered()) {
            now += 100.0 / kRate;
            for (const BlockStep& step : block.advance(now, {})) {
                ASSERT_EQ(step.kind, BlockStep::Kind::Triggered);
                trigger = step.trigger.sample;
            }
        }
        const std::optional<double> due = block.segmentDue();
        ASSERT_TRUE(due);
        EXPECT_NEAR(*due, plan.startTime + static_cast<double>(trigger + plan.postSamples - 1) / kRate, 1e-12);
        EXPECT_TRUE(block.advance(*due - 0.5 / kRate, {}).empty());
        const std::vector<BlockStep> steps = block.advance(*due, {});
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front().kind, BlockStep::Kind::SegmentComplete);
        EXPECT_FALSE(block.segmentDue());
        now = *due;
    }
    EXPECT_FALSE(block.running());
}

TEST(BlockAcquisition, AModelSourceWinsATieAndAForcedTriggerComesWhereItWasAsked) {
    BlockPlan plan = planOf(WordTrigger(WordTrigger::Kind::Off, {}), 5000);
    plan.segments = 1;
    const uint64_t arm = plan.firstValid + plan.holdOff;
    {
        BlockAcquisition block;
        block.start(plan);
        const auto model = [arm](uint64_t armSample) {
            EXPECT_EQ(armSample, arm);
            BlockTrigger t;
            t.sample = armSample + 5000;  // the time-out's sample
            t.source = BlockTrigger::Source::Model;
            t.modelSource = 7;
            return std::optional<BlockTrigger>(t);
        };
        const auto steps = block.advance(0.01, model);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front().trigger.source, BlockTrigger::Source::Model);
        EXPECT_EQ(steps.front().trigger.modelSource, 7);
    }
    {
        BlockAcquisition block;
        block.start(plan);
        EXPECT_TRUE(block.advance(2000 / kRate, {}).empty());
        block.force(2500.4 / kRate);
        const auto steps = block.advance(0.01, {});
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front().trigger.source, BlockTrigger::Source::Forced);
        EXPECT_EQ(steps.front().trigger.sample, 2501u);
    }
}

// Another member's trigger through the combination can be heard only after a channel trigger's
// scan has gone round the memory past it: the record still holds the samples of its own instants.
TEST(BlockAcquisition, ATriggerHeardAfterTheScanWentRoundTheMemoryReadsEachSampleAtItsInstant) {
    const WordTrigger neverReached(WordTrigger::Kind::Rising, {0x8000, 0, 0xFFFF});
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "at once");
        BlockPlan plan = planOf(neverReached, 1 << 30);
        plan.segments = 1;
        const uint64_t heard = plan.firstValid + plan.holdOff + 313;
        BlockAcquisition block;
        block.deferSamples(deferred);
        block.start(plan);
        std::optional<BlockTrigger> drive;
        const auto model = [&drive](uint64_t) { return drive; };
        // The scan runs three memories past the trigger before it hears of it.
        const double scanned = static_cast<double>(heard + 3 * kLength) / kRate;
        for (double now = 1e-3; now < scanned; now += 1e-3)
            ASSERT_TRUE(block.advance(now, model).empty());
        drive = BlockTrigger{heard, BlockTrigger::Source::Model, 0, 2};
        const auto steps = block.advance(scanned + 1e-3, model);
        ASSERT_FALSE(block.running());
        ASSERT_FALSE(steps.empty());
        ASSERT_EQ(steps.front().trigger.sample, heard);

        std::vector<uint8_t> bytes(2 * kLength);
        ASSERT_TRUE(block.read(0, 0, 2, bytes));
        InputStage stage(tenBits());
        for (uint64_t sample = heard - plan.holdOff; sample < heard + plan.postSamples; ++sample) {
            const uint64_t slot = sample % kLength;
            const auto word = static_cast<uint16_t>(bytes[2 * slot] | bytes[2 * slot + 1] << 8);
            ASSERT_EQ(word, stage.next(sample, sawtooth(static_cast<int64_t>(sample)))) << "sample " << sample;
        }
    }
}

// A channel trigger's scan far behind the clock (the highest rates on a busy machine) works out a
// short run of the samples a step and returns, so that a forced trigger, which waits for the model's
// lock held over the step, is heard early and ends the scan where it was asked, not after the
// whole backlog.
TEST(BlockAcquisition, AScanFarBehindTheClockHearsAForceWithoutWorkingOutTheBacklog) {
    const WordTrigger neverReached(WordTrigger::Kind::Rising, {0x8000, 0, 0xFFFF});
    BlockPlan plan = planOf(neverReached, 1 << 30);
    plan.segments = 1;
    uint64_t worked = 0;
    plan.memories[0].input.volts = [&worked](int64_t sample) {
        ++worked;
        return sawtooth(sample);
    };
    BlockAcquisition block;
    block.start(plan);
    constexpr uint64_t kBacklog = 40'000'000;
    constexpr uint64_t kForcedAt = 3'000'000;
    EXPECT_TRUE(block.advance(static_cast<double>(kBacklog) / kRate, {}).empty());
    // The lock a forced trigger waits for is held for a short run of samples at a time.
    EXPECT_LE(worked, uint64_t{1} << 17) << "one step worked out more than a short run";
    ASSERT_TRUE(block.force(static_cast<double>(kForcedAt) / kRate));
    // A step at a time, as the pacer takes them. The force lands where the scan stood when it was
    // taken, or at the sample asked for: no channel the scan had not looked at can come before it.
    std::vector<BlockStep> steps;
    for (int step = 0; step < 1000 && steps.empty(); ++step)
        steps = block.advance(static_cast<double>(kBacklog) / kRate, {});
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().trigger.source, BlockTrigger::Source::Forced);
    EXPECT_LE(steps.front().trigger.sample, kForcedAt);
    EXPECT_LT(worked, 2 * kForcedAt) << "the backlog was worked out before the force was heard";
}

// An AC coupling settles on ten time constants of its input before a run after a gap. At a high
// rate that is millions of samples, more than the model's lock may be held for: the capacitor
// follows them in a bounded number of steps, and still takes out the input's mean.
TEST(BlockAcquisition, AnACCouplingSettlesOnALongHistoryInABoundedNumberOfSteps) {
    constexpr double kOffset = 1.0;
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "at once");
        BlockPlan plan = planOf(WordTrigger(WordTrigger::Kind::Off, {}), 0);
        plan.segments = 1;
        plan.memories[0].stage->ac = true;
        // Ten time constants: 4,000,000 samples.
        plan.memories[0].stage->acCornerHz = 10.0 * kRate / (2.0 * std::numbers::pi * 4e6);
        uint64_t worked = 0;
        // The history lies before the set-up, at negative samples.
        plan.memories[0].input.volts = [&worked](int64_t sample) {
            ++worked;
            return kOffset + sawtooth(sample % 997 + 997);
        };
        BlockAcquisition block;
        block.deferSamples(deferred);
        block.start(plan);
        block.advance(1.0, {});
        ASSERT_FALSE(block.running());
        // Three whole sawtooth periods from the first valid sample on, whose mean is within a
        // code of the zero.
        constexpr std::size_t kSamples = 3 * 997;
        std::vector<uint8_t> bytes(2 * kSamples);
        ASSERT_TRUE(block.read(0, plan.firstValid, 2, bytes));

        EXPECT_LE(worked, uint64_t{1} << 18) << "the history was followed sample by sample";
        double sum = 0.0;
        for (std::size_t i = 0; i < kSamples; ++i)
            sum += static_cast<double>((bytes[2 * i] | bytes[2 * i + 1] << 8) >> 6);
        // The offset would stand 256 codes above the zero.
        EXPECT_NEAR(sum / kSamples, 512.0, 2.0);
    }
}

// While a channel trigger looks through a long time-out, a memory without a trigger takes only
// the samples that stay in it, and reads them as if it had taken every one.
TEST(BlockAcquisition, WhileATriggerLooksAMemoryWithoutOneTakesOnlyWhatItKeeps) {
    struct Case {
        const char* name;
        double step;  // emulated seconds per advance; 0: at once to the end
        bool deferred;
    };
    const Case cases[] = {
        {"a millisecond at a time", 1e-3, false},
        {"deferred, at once", 0.0, true},
    };
    constexpr uint64_t kTimeOut = 6 * kLength + 1037;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockPlan plan = planOf(WordTrigger(WordTrigger::Kind::Rising, {0x8000, 0, 0xFFFF}), kTimeOut);
        BlockMemoryPlan untriggered = plan.memories.front();
        uint64_t asked = 0;
        untriggered.input.volts = [&asked](int64_t sample) {
            ++asked;
            return -sawtooth(sample);
        };
        untriggered.trigger = WordTrigger(WordTrigger::Kind::Off, {});
        plan.memories.push_back(untriggered);
        BlockAcquisition block;
        block.deferSamples(c.deferred);
        block.start(plan);
        const std::vector<BlockStep> steps = stepsOfTwoTimeOuts(block, c.step, kTimeOut);
        ASSERT_FALSE(block.running());
        std::vector<uint8_t> bytes(2 * 2 * kLength);
        ASSERT_TRUE(block.read(1, 0, 2, bytes));

        // Per segment, the wait's first and last memory round and the post-trigger samples at
        // most, not every sample of its time-out.
        EXPECT_LE(asked, 2 * (2 * kLength + plan.postSamples));
        InputStage stage(tenBits());
        for (const BlockStep& step : steps) {
            if (step.kind != BlockStep::Kind::SegmentComplete)
                continue;
            const uint64_t segment = step.segmentStart == 0 ? 0 : 1;
            const uint64_t last = step.trigger.sample + plan.postSamples;
            for (uint64_t sample = last - kLength; sample < last; ++sample) {
                const uint64_t slot = segment * kLength + (sample - step.segmentStart) % kLength;
                const auto word = static_cast<uint16_t>(bytes[2 * slot] | bytes[2 * slot + 1] << 8);
                ASSERT_EQ(word, stage.next(sample, -sawtooth(static_cast<int64_t>(sample)))) << "sample " << sample;
            }
        }
    }
}

// A wait the trigger cannot end on a clock that jumps: each step looks at a round of the memory far
// ahead of the last one. A memory without a trigger keeps only the last round, and the read after
// the force works out that one, not a round for every step: at a high rate the steps of a long
// wait held millions of samples, and the read that took them kept a chain's next start waiting.
TEST(BlockAcquisition, AStillWaitLeavesAReadOnlyTheLastRoundOfAMemoryWithoutATrigger) {
    const WordTrigger neverReached(WordTrigger::Kind::Rising, {0x8000, 0, 0xFFFF});
    BlockPlan plan = planOf(neverReached, 1 << 30);
    plan.segments = 1;
    plan.memories[0].input.reach = [] { return std::optional(std::pair(-1.5, 1.5)); };
    BlockMemoryPlan untriggered = plan.memories.front();
    uint64_t asked = 0;
    untriggered.input.volts = [&asked](int64_t sample) {
        ++asked;
        return -sawtooth(sample);
    };
    untriggered.input.reach = {};
    untriggered.trigger = WordTrigger(WordTrigger::Kind::Off, {});
    plan.memories.push_back(untriggered);
    BlockAcquisition block;
    block.deferSamples(true);
    block.start(plan);

    constexpr int kSteps = 200;
    double now = 0.0;
    for (int step = 0; step < kSteps; ++step) {
        now += static_cast<double>(50 * kLength) / kRate;
        ASSERT_TRUE(block.advance(now, {}).empty());
    }
    ASSERT_TRUE(block.force(now));
    std::vector<BlockStep> steps;
    for (int step = 0; step < 100 && block.running(); ++step) {
        now += static_cast<double>(kLength) / kRate;
        for (const BlockStep& taken : block.advance(now, {}))
            steps.push_back(taken);
    }
    ASSERT_FALSE(block.running());
    std::vector<uint8_t> bytes(2 * kLength);
    ASSERT_TRUE(block.read(1, 0, 2, bytes));

    EXPECT_LE(asked, 2 * kLength + plan.postSamples) << "the read worked out a round for each step";
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().trigger.source, BlockTrigger::Source::Forced);
    InputStage stage(tenBits());
    const uint64_t last = steps.front().trigger.sample + plan.postSamples;
    for (uint64_t sample = last - kLength; sample < last; ++sample) {
        const uint64_t slot = sample % kLength;
        const auto word = static_cast<uint16_t>(bytes[2 * slot] | bytes[2 * slot + 1] << 8);
        ASSERT_EQ(word, stage.next(sample, -sawtooth(static_cast<int64_t>(sample)))) << "sample " << sample;
    }
}

// The cores take the samples in turn by the sample's index, whatever their number: each word is
// the one a converter of that core's gain alone gives.
TEST(InputStage, TheCoresTakeTheSamplesInTurn) {
    for (const std::vector<double>& gains :
         {std::vector<double>{1.0, 0.5}, std::vector<double>{1.0, 0.75, 0.5}, std::vector<double>{1.0, 0.9, 0.8, 0.7}}) {
        SCOPED_TRACE(std::to_string(gains.size()) + " cores");
        InputStageSettings settings = tenBits();
        settings.coreGains = gains;
        InputStage cores(settings);
        for (const uint64_t first : {uint64_t{0}, (uint64_t{1} << 40) + 5}) {
            std::vector<double> volts(12, 0.8);
            std::vector<uint16_t> words(volts.size());
            cores.words(first, volts, words);
            for (uint64_t k = 0; k < volts.size(); ++k) {
                settings.coreGains = {gains[(first + k) % gains.size()]};
                EXPECT_EQ(words[k], InputStage(settings).next(first + k, volts[k])) << "sample " << first + k;
            }
        }
    }
}

// A run of words is the words one at a time, with noise, several cores and an AC coupling that
// follows the run from one call to the next.
TEST(InputStage, ARunOfWordsIsTheWordsOneAtATime) {
    const struct {
        const char* name;
        bool ac;
        double noiseRms;
        std::vector<double> gains;
    } cases[] = {
        {"one core, no noise", false, 0.0, {1.0}},
        {"no core gain given", false, 0.0, {}},
        {"one core, noise", false, 0.01, {1.0}},
        {"three cores, noise", false, 0.01, {0.98, 1.0, 1.02}},
        {"four cores, AC coupled, noise", true, 0.01, {0.98, 0.99, 1.0, 1.02}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputStageSettings settings = tenBits();
        settings.ac = c.ac;
        settings.acCornerHz = 1e3;
        settings.noiseRms = c.noiseRms;
        settings.noiseSeed = 7;
        settings.coreGains = c.gains;
        InputStage oneAtATime(settings);
        InputStage inRuns(settings);
        constexpr uint64_t kFirst = (uint64_t{1} << 40) + 3;
        std::vector<double> volts(1000);
        for (std::size_t k = 0; k < volts.size(); ++k)
            volts[k] = 0.6 * sawtooth(static_cast<int64_t>(k));
        std::vector<uint16_t> words(volts.size());
        const std::size_t split = 333;
        inRuns.words(kFirst, std::span(volts).first(split), std::span(words).first(split));
        inRuns.words(kFirst + split, std::span(volts).subspan(split), std::span(words).subspan(split));
        for (std::size_t k = 0; k < volts.size(); ++k)
            ASSERT_EQ(words[k], oneAtATime.next(kFirst + k, volts[k])) << "sample " << k;
    }
}
