/*
 * Checks that block measurements emulated on a stream-only oscilloscope find the right trigger
 * sample and deliver the right samples around it. The measurement tests set up a
 * VirtualBlockBench, start the wrapper, feed code sequences block by block and compare the fetched
 * record with the stream that was played. Expected trigger positions are either written out by
 * hand or, for random streams, worked out by TestReference. Further tests cover the wrapper's
 * instrument info, its verification of settings and the saturating product of frequency and time.
 * A record can only be checked after data ready has been counted, so the tests assert that count
 * before they fetch.
 */
#include "hardware/hardwareoscilloscopeverifyvirtualblockmode.h"
#include "hardware/hardwareoscilloscopevirtualblockmode.h"

#include "stressrounds.h"
#include "virtualblockmodebench.h"
#include "virtualblockmodereference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

using namespace Marlix;
using namespace Marlix::TestBench;

namespace {

using Stream = std::vector<std::int16_t>;

// With the bench's default trigger, a level near 0 and a reset level near -3277, the low samples
// of -10000 arm the detector and the high ones of 10000 fire it.
Stream squareWave(std::size_t length) {
    // Rising edges at 500, 1500, 2500, ...
    Stream s(length);
    for (std::size_t i = 0; i < length; ++i) {
        // The test for 500 must come first, because i - 500 is unsigned and would wrap for smaller
        // i. Samples 500 to 999 are high, 1000 to 1499 low, 1500 to 1999 high again.
        s[i] = i >= 500 && (i - 500) % 1000 < 500 ? 10000 : -10000;
    }
    return s;
}

// The record holds the stream from t - preSampleCount on; samples before the stream began are not valid.
void expectRecordAround(VirtualBlockBench& bench, const Stream& stream, std::uint64_t t,
                        std::uint16_t channel = 0) {
    // Rounded to whole samples: the bench defaults of 5000 and 0.2 give 1000 samples before the
    // trigger and 4000 from it on.
    const std::uint64_t pre =
        static_cast<std::uint64_t>(std::round(bench.settings.recordLength * bench.settings.preSampleRatio));
    // A trigger at 500 with 1000 pre-samples leaves 500 valid ones, so the comparison below starts
    // at record index 500, which is stream sample 0.
    const std::uint64_t valid = std::min(pre, t);
    EXPECT_EQ(bench.wrapper->getValidPreSampleCount(), valid);
    const Stream record = bench.record(channel);
    // A failed ASSERT only leaves this helper, not the test that called it; here it keeps the loop
    // below from reading past a short record.
    ASSERT_EQ(record.size(), bench.settings.recordLength);
    for (std::uint64_t i = pre - valid; i < record.size(); ++i) {
        // For t below pre the unsigned t - pre wraps, but adding i, which is at least pre - valid,
        // brings the index back into the stream: 500 - 1000 + 500 is 0.
        ASSERT_EQ(record[i], stream[t - pre + i]) << "record index " << i << " for trigger " << t;
    }
}

}  // namespace

// In the square wave sample 2400 is low, so a hold-off ending there still catches the edge at
// 2500. Sample 2500 is already high, so the detector has to see the low half from 3000 on first
// and fires at 3500. The time-out of 0.25 s is 2500 samples at 10 kHz, counted from the end of the
// hold-off.
TEST(VirtualBlockMode, FindsTheTriggerAndKeepsTheRecordAroundIt) {
    const struct {
        const char* name;
        Stream stream;
        std::uint64_t holdOff;
        double timeOut;
        std::uint64_t trigger;
    } cases[] = {
        {"first edge", squareWave(20000), 0, -1, 500},
        {"hold-off ends on a low sample", squareWave(20000), 2400, -1, 2500},
        {"hold-off ends on a high sample, which does not arm", squareWave(20000), 2500, -1, 3500},
        {"time-out 0 takes the first searched sample", Stream(20000, -10000), 1000, 0, 1000},
        {"time-out after 2500 samples", Stream(20000, -10000), 0, 0.25, 2500},
        {"edge at 3 of the first block",
         [] {
             Stream s(20000, -10000);
             std::fill(s.begin() + 3, s.end(), 10000);
             return s;
         }(),
         0, -1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualBlockBench bench;
        bench.settings.triggerHoldOffCount = c.holdOff;
        bench.settings.triggerTimeOut = c.timeOut;
        bench.play({c.stream});
        ASSERT_EQ(bench.dataReady.load(), 1u);
        expectRecordAround(bench, c.stream, c.trigger);
        // The test never calls stop itself: the wrapper ends the endless stream of the wrapped
        // instrument once the record is complete, and does so exactly once.
        EXPECT_EQ(bench.fake->log().count("stop()"), 1u);
    }
}

// Both edges lie in the block of samples 2000 to 2999, and the channel with the later edge comes
// first. The wrapper therefore has to compare the channels' trigger indices and can't take the
// first channel that fires.
TEST(VirtualBlockMode, SmallerTriggerIndexOfTwoChannelsWins) {
    VirtualBlockBench bench;
    bench.channels[1].triggerEnabled = true;
    Stream late(20000, -10000);
    std::fill(late.begin() + 2700, late.end(), 10000);
    Stream early(20000, -10000);
    std::fill(early.begin() + 2300, early.end(), 10000);
    bench.play({late, early});
    ASSERT_EQ(bench.dataReady.load(), 1u);
    // Both channels share one trigger index, so channel 0 is also cut around 2300 although its own
    // edge is at 2700.
    expectRecordAround(bench, late, 2300, 0);
    expectRecordAround(bench, early, 2300, 1);
}

TEST(VirtualBlockMode, ForceTriggerOnlyAfterTheHoldOff) {
    VirtualBlockBench bench;
    bench.settings.triggerHoldOffCount = 1500;
    const Stream flat(20000, -10000);
    // Started by hand instead of through play, because forceTrigger has to be called between
    // single blocks.
    ASSERT_TRUE(bench.wrapper->start(&bench.settings, false));
    EXPECT_FALSE(bench.wrapper->forceTrigger());
    bench.deliver({flat}, 0, 1000);
    EXPECT_FALSE(bench.wrapper->forceTrigger());  // 500 samples of hold-off left
    // Now 2000 samples have arrived and the hold-off of 1500 is over, so the request is accepted.
    bench.deliver({flat}, 1000, 1000);
    EXPECT_TRUE(bench.wrapper->forceTrigger());
    for (std::uint64_t at = 2000; at < flat.size() && bench.dataReady.load() == 0; at += 1000) {
        bench.deliver({flat}, at, 1000);
    }
    ASSERT_EQ(bench.dataReady.load(), 1u);
    // The forced trigger lands on sample 2000, the first one to arrive after the request, and not
    // on 1500, where the hold-off ended.
    expectRecordAround(bench, flat, 2000);
    EXPECT_FALSE(bench.wrapper->forceTrigger());  // already triggered
}

// Without any channel trigger the record is taken at the first searched sample, whatever the
// time-out, as a free-running block measurement is: the time-out's trigger.
TEST(VirtualBlockMode, WithoutChannelTriggerTheRecordIsTakenAtOnce) {
    for (const double timeOut : {-1.0, 0.0, 10.0}) {
        for (const std::uint64_t holdOff : {std::uint64_t{0}, std::uint64_t{1500}}) {
            SCOPED_TRACE(std::to_string(timeOut) + " s, hold-off " + std::to_string(holdOff));
            VirtualBlockBench bench;
            bench.channels[0].triggerEnabled = false;
            bench.settings.triggerTimeOut = timeOut;
            bench.settings.triggerHoldOffCount = holdOff;
            // The stream has edges on purpose: were the disabled channel still evaluated, a
            // hold-off of 0 would give a trigger at 500 instead of 0.
            const Stream edges = squareWave(30000);
            bench.play({edges});
            ASSERT_EQ(bench.dataReady.load(), 1u);
            EXPECT_EQ(bench.triggered.load(), 1u);
            EXPECT_TRUE(bench.wrapper->isTimeOutTriggered());
            EXPECT_FALSE(bench.wrapper->isForceTriggered());
            EXPECT_FALSE(bench.wrapper->isChannelTriggered(0));
            // With a hold-off of 0 the trigger is sample 0 and no pre-sample is valid; with 1500
            // all 1000 are.
            expectRecordAround(bench, edges, holdOff);
        }
    }
}

// The trigger is told once, before the data, with what set it; the flags hold until the next start.
TEST(VirtualBlockMode, TellsTheTriggerAndWhatSetIt) {
    const struct {
        const char* name;
        Stream stream;
        double timeOut;
        bool force;
        bool timedOut;
        bool channel;
    } cases[] = {
        {"level", squareWave(20000), -1, false, false, true},
        {"time-out", Stream(20000, -10000), 0.25, false, true, false},
        {"forced", Stream(20000, -10000), -1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualBlockBench bench;
        bench.settings.triggerTimeOut = c.timeOut;
        ASSERT_TRUE(bench.wrapper->start(&bench.settings, false));
        if (c.force) {
            // Accepted before the first block has arrived, since this measurement has no hold-off
            // to wait for.
            EXPECT_TRUE(bench.wrapper->forceTrigger());
        }
        for (std::uint64_t at = 0; at < c.stream.size() && bench.dataReady.load() == 0; at += 1000) {
            bench.deliver({c.stream}, at, 1000);
        }
        ASSERT_EQ(bench.dataReady.load(), 1u);
        EXPECT_EQ(bench.triggered.load(), 1u);
        EXPECT_EQ(bench.wrapper->isTimeOutTriggered(), c.timedOut);
        EXPECT_EQ(bench.wrapper->isForceTriggered(), c.force);
        EXPECT_EQ(bench.wrapper->isChannelTriggered(0), c.channel);
        EXPECT_FALSE(bench.wrapper->isChannelTriggered(1));
        // Fetching the data must not clear the flags, which is why the time-out flag is read once
        // more afterwards.
        bench.record(0);
        EXPECT_EQ(bench.wrapper->isTimeOutTriggered(), c.timedOut) << "after the fetch";
    }
}

TEST(VirtualBlockMode, OverflowReachesListenersOnlyBeforeCompletion) {
    VirtualBlockBench bench;
    const Stream edges = squareWave(20000);
    ASSERT_TRUE(bench.wrapper->start(&bench.settings, false));
    bench.deliver({edges}, 0, 1000);
    bench.fake->raiseDataOverflow();
    EXPECT_EQ(bench.overflows.load(), 1u);
    // Carries on at sample 1000, so the overflow reported in between neither ends the measurement
    // nor shifts the stream.
    for (std::uint64_t at = 1000; bench.dataReady.load() == 0 && at < edges.size(); at += 1000) {
        bench.deliver({edges}, at, 1000);
    }
    ASSERT_EQ(bench.dataReady.load(), 1u);
    // The record is complete and the measurement over, so this second overflow must leave the
    // count at 1.
    bench.fake->raiseDataOverflow();
    EXPECT_EQ(bench.overflows.load(), 1u);
}

TEST(VirtualBlockMode, ShortAndEmptyBlocksAreTakenAsDelivered) {
    VirtualBlockBench bench;
    const Stream edges = squareWave(20000);
    ASSERT_TRUE(bench.wrapper->start(&bench.settings, false));
    // Blocks of 0, 300, 700, 0, 1000 samples, ... cover the stream without a gap.
    std::uint64_t at = 0;
    const std::uint64_t lengths[] = {0, 300, 700, 0, 1000};
    // The edge at 500 falls into the third block, samples 300 to 999. The trigger index can only
    // come out right if the wrapper adds up the lengths it really received and not the 1000
    // samples per block it asked for.
    for (int i = 0; bench.dataReady.load() == 0 && at < edges.size(); ++i) {
        const std::uint64_t n = lengths[i % 5];
        bench.deliver({edges}, at, n);
        at += n;
    }
    ASSERT_EQ(bench.dataReady.load(), 1u);
    expectRecordAround(bench, edges, 500);
}

// In stream mode the wrapper neither searches for a trigger nor gathers a record: settings, data
// ready, samples and stop go straight through to and from the wrapped instrument.
TEST(VirtualBlockMode, StreamModePassesThrough) {
    VirtualBlockBench bench;
    bench.settings.measureMode = kMeasureModeStream;
    bench.settings.recordLength = 1000;
    ASSERT_TRUE(bench.wrapper->start(&bench.settings, false));
    const auto passed = bench.fake->lastSettings();
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(passed->recordLength, 1000u);
    EXPECT_EQ(passed->measureMode, kMeasureModeStream);
    bench.deliver({squareWave(1000)}, 0, 1000);
    EXPECT_EQ(bench.dataReady.load(), 1u);
    const Stream record = bench.record();
    ASSERT_EQ(record.size(), 1000u);
    // The edge between samples 499 and 500 shows that the block arrives unshifted.
    EXPECT_EQ(record[499], -10000);
    EXPECT_EQ(record[500], 10000);
    EXPECT_TRUE(bench.wrapper->stop());
    EXPECT_EQ(bench.fake->log().count("stop()"), 1u);
}

// Hold-off, time-out and pre-samples are the wrapper's own work, so the wrapped instrument is
// started with all three at zero. The block length comes from the sample frequency: 10000 Hz / 10
// gives 1000 samples, whatever the length of the record.
TEST(VirtualBlockMode, BlockStartStreamsInBlocksOfATenthSecond) {
    VirtualBlockBench bench;
    bench.settings.triggerHoldOffCount = 123;
    bench.settings.triggerTimeOut = 2;
    ASSERT_TRUE(bench.wrapper->start(&bench.settings, true));
    EXPECT_EQ(bench.fake->log().count("start(1)"), 1u);
    const auto passed = bench.fake->lastSettings();
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(passed->measureMode, kMeasureModeStream);
    EXPECT_EQ(passed->recordLength, 1000u);
    EXPECT_EQ(passed->preSampleRatio, 0.0);
    EXPECT_EQ(passed->triggerHoldOffCount, 0u);
    EXPECT_EQ(passed->triggerTimeOut, 0.0);
    EXPECT_EQ(passed->sampleFrequency, 10e3);
}

TEST(VirtualBlockMode, FailedBlockEndsOnlyThatMeasurement) {
    const struct {
        const char* name;
        std::uint32_t rawType;
        std::uint32_t kind;
    } cases[] = {{"raw type 7", 7, 0}, {"kind 4", kRawSigned16, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualBlockBench bench;
        auto script = bench.fake->script();
        script.channels[0].rawType = c.rawType;
        bench.fake->setScript(script);
        bench.channels[0].triggerKind = c.kind;
        const Stream edges = squareWave(10000);
        // Starting succeeds, as the unsupported raw type or kind only shows when a block is
        // evaluated. Play then runs to the end of the stream without data ready.
        bench.play({edges});
        EXPECT_EQ(bench.dataReady.load(), 0u);
        // The next start with sound settings begins afresh.
        script.channels[0].rawType = kRawSigned16;
        bench.fake->setScript(script);
        bench.channels[0].triggerKind = 0;
        // A trigger at 500 needs samples up to 4499, so 10000 are plenty. The count was still 0,
        // which makes 1 the result of this second measurement alone.
        bench.play({edges});
        EXPECT_EQ(bench.dataReady.load(), 1u);
    }
}

TEST(VirtualBlockMode, CreateTriggerDetectorFromTheChannelSettings) {
    VirtualBlockBench bench;
    auto script = bench.fake->script();
    script.channels[0].rawValueMin = code(-750);
    script.channels[0].rawValueMax = 750;
    bench.fake->setScript(script);
    bench.channels[0].triggerHystereses[0] = 0.1;
    // The detector is built from the settings and raw range of the last start, so each change
    // below is followed by a new start before createTriggerDetector is called.
    ASSERT_TRUE(bench.wrapper->start(&bench.settings, false));
    bench.wrapper->createTriggerDetector(0);
    const auto* rising =
        dynamic_cast<const VirtualBlockModeTriggerRisingEdge*>(bench.wrapper->triggerDetector(0));
    ASSERT_NE(rising, nullptr);
    // The raw range spans 1500 codes. Level 0.5 is its middle, code 0, and a hysteresis of 0.1
    // puts the reset level 150 codes below that.
    EXPECT_EQ(rising->resetLevel(), -150);
    EXPECT_EQ(rising->triggerLevel(), 0);

    bench.channels[0].triggerKind = 4;
    ASSERT_TRUE(bench.wrapper->start(&bench.settings, false));
    // The inner try checks the message and throws again, so that EXPECT_THROW still sees the
    // exception and can check its type.
    EXPECT_THROW(
        try { bench.wrapper->createTriggerDetector(0); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Trigger kind not supported!");
            throw;
        },
        std::runtime_error);

    // The kind has to be valid again, or its error could hide the one for the raw type.
    bench.channels[0].triggerKind = 0;
    script.channels[0].rawType = 7;
    bench.fake->setScript(script);
    ASSERT_TRUE(bench.wrapper->start(&bench.settings, false));
    EXPECT_THROW(
        try { bench.wrapper->createTriggerDetector(0); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unknown DataType!");
            throw;
        },
        std::runtime_error);
}

TEST(VirtualBlockMode, RecordMatchesTheReferenceOnRandomStreams) {
    // A fixed seed makes a failing round repeatable with the same library; the round number is in
    // the trace.
    std::mt19937 random(1214);
    const auto pick = [&](auto low, auto high) {
        return std::uniform_int_distribution<decltype(low)>(low, high)(random);
    };
    const int rounds = stressRounds(40);
    for (int round = 0; round < rounds; ++round) {
        // At least channel 0 can trigger, so the rule for measurements without any channel trigger
        // never applies here.
        const std::uint16_t triggered = static_cast<std::uint16_t>(pick(1, 2));
        VirtualBlockBench bench(2);
        // A multiple of 10 from 200 to 4000 Hz, so a tenth of a second is a whole number of
        // samples, 20 to 400.
        bench.settings.sampleFrequency = 10.0 * pick(20, 400);
        const std::uint64_t block =
            static_cast<std::uint64_t>(std::round(bench.settings.sampleFrequency / 10));
        bench.settings.recordLength = pick(1, 3000);
        bench.settings.preSampleRatio = pick(0, 10) / 10.0;
        // About one round in five uses the largest value, which stands for a hold-off as long as
        // the pre-samples; see holdOff below.
        bench.settings.triggerHoldOffCount = pick(0, 4) == 0 ? UINT64_MAX : pick(0, 2000);
        // 0 waits without limit, 1 times out at once, 2 after up to 3000 samples.
        const int timeOutKind = pick(0, 2);
        const std::uint64_t timeOutSamples = timeOutKind == 2 ? pick(0, 3000) : 0;
        bench.settings.triggerTimeOut =
            timeOutKind == 0 ? -1.0 : timeOutSamples / bench.settings.sampleFrequency;
        std::vector<Stream> streams(2, Stream(static_cast<std::size_t>(pick(4000, 12000))));
        std::vector<TestReference::TriggerShape> shapes;
        for (std::uint16_t c = 0; c < 2; ++c) {
            OscilloscopeChannelSettings& cs = bench.channels[c];
            cs.triggerEnabled = c < triggered;
            cs.triggerKind = pick(0u, 3u);
            // Gives condition 0 or 2, never 1.
            cs.triggerCondition = pick(0, 1) * 2u;
            cs.triggerLevels[0] = pick(0, 100) / 100.0;
            cs.triggerLevels[1] = pick(0, 100) / 100.0;
            cs.triggerHystereses[0] = pick(0, 20) / 100.0;
            cs.triggerTimes[0] = pick(0, 40) / bench.settings.sampleFrequency;
            VirtualBlockModeTriggerSettings ts;
            ts.kind = cs.triggerKind;
            std::copy(std::begin(cs.triggerLevels), std::end(cs.triggerLevels), ts.levels);
            std::copy(std::begin(cs.triggerHystereses), std::end(cs.triggerHystereses), ts.hystereses);
            ts.condition = cs.triggerCondition;
            std::copy(std::begin(cs.triggerTimes), std::end(cs.triggerTimes), ts.times);
            // The shape is read from a detector made by the same factory as the wrapper's, with
            // the raw range of the bench's script. The reference thus checks where a trigger
            // fires, not how levels are converted to codes.
            shapes.push_back(TestReference::shapeOf(
                *makeVirtualBlockModeTrigger(ts, -32768, 32767, bench.settings.sampleFrequency)));
            // Slow random walks with jumps, so the levels are crossed now and then.
            int v = pick(-32768, 32767);
            for (auto& x : streams[c]) {
                // One sample in about 200 jumps anywhere, the rest move by at most 300 codes; the
                // clamp keeps the value within 16 bits.
                v = pick(0, 200) == 0 ? pick(-32768, 32767) : std::clamp(v + pick(-300, 300), -32768, 32767);
                x = static_cast<std::int16_t>(v);
            }
        }
        const std::uint64_t pre = std::min<std::uint64_t>(
            bench.settings.recordLength, static_cast<std::uint64_t>(std::round(
                                             bench.settings.recordLength * bench.settings.preSampleRatio)));
        // Searching from sample pre on means the pre-samples are all valid: with 1000 samples and
        // a ratio of 0.3 the search starts at 300.
        const std::uint64_t holdOff =
            bench.settings.triggerHoldOffCount == UINT64_MAX ? pre : bench.settings.triggerHoldOffCount;
        std::optional<std::uint64_t> t;
        for (std::uint16_t c = 0; c < triggered; ++c) {
            // The result counts from the end of the hold-off, so holdOff is added back. Earlier
            // samples aren't handed to the search and can't arm an edge.
            if (const auto k = TestReference::firstTrigger(shapes[c], streams[c], holdOff)) {
                t = std::min(t.value_or(UINT64_MAX), holdOff + *k);
            }
        }
        if (timeOutKind != 0) {
            // The time-out counted in whole samples, as the verification rounds it.
            const std::uint64_t counted =
                saturatingMultiply(bench.settings.sampleFrequency, bench.settings.triggerTimeOut);
            // A time-out only sets the trigger if no channel fires before it.
            t = std::min(t.value_or(UINT64_MAX), holdOff + counted);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        bench.play(streams, block);
        const std::uint64_t post = bench.settings.recordLength - pre;
        // The stream may end before the record is full. The second test matters for a ratio of 1,
        // where post is 0: a trigger at exactly the stream's end would pass the first test
        // although that sample never arrives.
        if (!t || *t + post > streams[0].size() || *t >= streams[0].size()) {
            EXPECT_EQ(bench.dataReady.load(), 0u);
            continue;
        }
        ASSERT_EQ(bench.dataReady.load(), 1u) << "trigger expected at " << *t;
        // Channel 1 is recorded even when only channel 0 can trigger.
        for (std::uint16_t c = 0; c < 2; ++c) {
            expectRecordAround(bench, streams[c], *t, c);
        }
    }
}

TEST(VirtualBlockMode, ConstructionAddsBlockMode) {
    const struct {
        std::uint64_t wrappedBlockLength;
        std::uint64_t expected;
    } cases[] = {{0, 1'048'576}, {3'000'000, 1'048'576}, {500'000, 500'000}};
    // The cap is 1048576 samples. A wrapped limit of 0 means there is no block mode to take a
    // limit from, so the cap applies; 3000000 is cut down to it and 500000 is kept.
    for (const auto& c : cases) {
        VirtualBlockBench bench;
        bench.fake->info().recordLengthMax[kMeasureModeBlock] = c.wrappedBlockLength;
        bench.fake->info().sampleFrequencyMax[kMeasureModeStream] = {2e6};
        bench.fake->info().sampleFrequencyMin[kMeasureModeStream] = {3};
        for (const auto& channel : bench.fake->info().channels) {
            channel->triggerKinds = 0x1FF;
            channel->triggerConditions.fill(7);
        }
        // The bench built its own wrapper before the info was changed, so a second one is put over
        // the same fake.
        const ObjectRef<HardwareOscilloscopeVirtualBlockMode> wrapper(
            new HardwareOscilloscopeVirtualBlockMode(bench.fake));
        const OscilloscopeInfo& info = wrapper->getOscilloscopeInfo();
        EXPECT_EQ(info.recordLengthMax[kMeasureModeBlock], c.expected);
        EXPECT_EQ(info.triggerHoldOffCountMax, c.expected);
        EXPECT_EQ(info.measureModes, 3u);
        EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeBlock], std::vector<double>{2e6});
        EXPECT_EQ(info.sampleFrequencyMin[kMeasureModeBlock], std::vector<double>{3});
        ASSERT_EQ(info.channels.size(), 2u);
        // The wrapper needs channel infos of its own: it narrows the trigger kinds and conditions,
        // which must not change those of the wrapped instrument.
        EXPECT_NE(info.channels[0].get(), bench.fake->info().channels[0].get());
        for (const auto& channel : info.channels) {
            // Kinds 0 to 3 remain of the nine bits set above. Of their conditions, bits 0 and 2
            // remain for the window kinds 2 and 3, and none for the edges.
            EXPECT_EQ(channel->triggerKinds, 0xFu);
            for (std::uint32_t kind = 0; kind < kTriggerKindCount; ++kind) {
                EXPECT_EQ(channel->triggerConditions[kind], kind == 2 || kind == 3 ? 5u : 0u) << kind;
            }
        }
    }
}

TEST(VirtualBlockMode, Verification) {
    VirtualBlockBench bench;
    // Stream mode allows 300000 samples and block mode none, so the two modes must give different
    // limits below.
    bench.fake->info().recordLengthMax = {300'000, 0};
    const ObjectRef<HardwareOscilloscopeVirtualBlockMode> wrapper(
        new HardwareOscilloscopeVirtualBlockMode(bench.fake));
    const auto& verify = *wrapper->getOscilloscopeVerify();
    const std::vector<bool> one{true, false};
    EXPECT_EQ(verify.verifyRecordLength(2'000'000, kMeasureModeBlock, 16, one), 1'048'576u);
    EXPECT_EQ(verify.verifyRecordLength(2'000'000, kMeasureModeStream, 16, one), 300'000u);
    EXPECT_EQ(verify.verifySampleFrequency(5e6, kMeasureModeBlock, 16, one), 1e6);
    EXPECT_EQ(verify.verifySampleFrequency(0.5, kMeasureModeBlock, 16, one), 1.0);

    const double twoTo64 = 18446744073709551616.0;
    // Time-outs are cut to whole samples: 0.0123456 s at 1000 Hz is 12.3456 samples, hence 12 and
    // 0.012 s. -1 is kept as no time-out, while other negative values and NaN become 0. The last
    // expected value has no exact double and is the same number as twoTo64.
    const struct {
        double timeOut;
        double frequency;
        double expected;
    } timeOuts[] = {
        {0.0123456, 1000, 0.012},
        {-1, 1000, -1},
        {-5, 1000, 0},
        {std::nan(""), 1000, 0},
        {twoTo64, 1, 18446744073709551615.0},
    };
    for (const auto& c : timeOuts) {
        EXPECT_EQ(verify.verifyTriggerTimeOut(c.timeOut, kMeasureModeBlock, c.frequency), c.expected)
            << c.timeOut;
    }
    EXPECT_EQ(verify.verifyTriggerTimeOut(2.0, kMeasureModeStream, 1000), 0.0);

    // Trigger times are rounded to the nearest sample, unlike time-outs: 2.5 samples at 1 MHz
    // become 3. The upper limit is 4294967294 samples, so 10000 s come back as 4294.967294 s.
    const struct {
        double time;
        double expected;
    } times[] = {{2.4e-6, 2e-6}, {2.5e-6, 3e-6}, {1e4, 4294.967294}, {-1, 0}};
    for (const auto& c : times) {
        EXPECT_DOUBLE_EQ(verify.verifyChannelTriggerTime(0, 0, c.time, kMeasureModeBlock, 1e6, 2, 2),
                         c.expected)
            << c.time;
    }
    // The last argument is 0 instead of 2: a trigger without a time condition has no time to
    // verify.
    EXPECT_THROW(verify.verifyChannelTriggerTime(0, 0, 1e-3, kMeasureModeBlock, 1e6, 2, 0),
                 std::runtime_error);

    // Device requests pass on to the wrapped instrument (its own verification answers them).
    EXPECT_EQ(verify.getType(), 0x1001u);
    EXPECT_EQ(verify.getVersion(), 5u);
}

// The product is cut, not rounded, so 7.5 gives 7. A factor of 2^64 or more saturates by itself:
// 2^65 x 0.1 would fit into 64 bits but still gives the maximum. The sign is judged on the
// product, so -1 x -1 is 1.
TEST(VirtualBlockMode, SaturatingMultiply) {
    const double twoTo64 = 18446744073709551616.0;
    const std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
    const struct {
        double a;
        double b;
        std::uint64_t expected;
    } cases[] = {
        {2.5, 3, 7},          {-5, 1000, 0},     {std::nan(""), 1, 0},
        {1, std::nan(""), 0}, {twoTo64, 1, all}, {twoTo64 * 2, 0.1, all},
        {1e10, 1e10, all},    {0, 0, 0},         {-1, -1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saturatingMultiply(c.a, c.b), c.expected) << c.a << " x " << c.b;
    }
}
