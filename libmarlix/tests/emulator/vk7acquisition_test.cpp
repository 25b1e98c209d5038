// The emulated VK7 measuring, driven through its controller as the library drives it: set-ups
// written from the packet's layout, the trigger read back from the registers with the set-up's
// corrections and the record read from the memory at the address a fetch uses.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "emulator/analoguepath.h"
#include "vk7scopedriver.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

// Sample 0 of a set-up is taken at this instant, and after() turns every sample count into
// emulated time from here. Being later than zero leaves room for what must happen before the
// set-up, such as loading the generator at 0.1 s.
constexpr double kStart = 0.5;  // emulated seconds of each set-up

// A generator's staircase straight to both inputs.
struct Signal {
    // Both inputs share this path, so a drive set on it after wire() reaches both channels at
    // once; the deferred-read test replaces the drive that way.
    std::shared_ptr<AnaloguePath> path;

    void wire(Vk7Bench& bench) const {
        for (uint8_t ch = 0; ch < 2; ++ch)
            bench.vk7->setInputSource(ch, std::make_shared<InputSource>(path, ch));
    }
    // The volts at the input after the circuit, not the level the generator was given. Expected
    // codes are worked out from this, so whatever the circuit takes off cancels out of the
    // comparison.
    double at(double seconds, int channel) const { return path->voltagesAt(seconds)[channel]; }
};

// Each level lasts 1 / rate seconds and the list repeats, so one period lasts levels.size() /
// rate: 1000 levels at 1 MHz make a 1 kHz signal.
Signal signalOf(std::vector<double> levels, double rate) {
    std::string error;
    const auto circuit = parseCircuit("direct", "", error);
    auto path = std::make_shared<AnaloguePath>(*circuit);
    GeneratorDrive drive;
    drive.connected = true;
    drive.levels = std::move(levels);
    drive.sampleRate = rate;
    path->setDrive(drive);
    return {path};
}

// One period is 1000 held levels, so 1 kHz needs a rate of 1e6 levels a second. Neighbouring
// levels differ by up to about 0.6 % of the amplitude, which is why expected values come from at()
// and not from std::sin.
Signal sine(double amplitude, double hertz, double offset = 0.0) {
    constexpr int kLevels = 1000;
    std::vector<double> levels(kLevels);
    for (int k = 0; k < kLevels; ++k)
        levels[k] = offset + amplitude * std::sin(2.0 * std::numbers::pi * k / kLevels);
    return signalOf(levels, hertz * kLevels);
}

// With a single level the rate has no effect on the voltage; any positive value would do.
Signal dc(double volts) {
    return signalOf({volts}, 1.0);
}

// The code a perfect channel gives, before rounding.
double idealCode(const ScopeSetUp& s, int channel, double volts) {
    // A straight line through two points: 0 V gives codes.zero and the full range voltage gives
    // codes.top(). Nothing is clamped here, so a caller that drives the input beyond the range has
    // to clamp the result itself.
    const Vk7RawCodes codes = Vk7ScopeModel::standard().rawCodes(s.bits());
    return codes.zero + volts / kVk7VoltsRangeValues[s.range[channel]] * (codes.top() - codes.zero);
}

// The seconds until the set-up's samples up to this one have been taken.
double after(const ScopeSetUp& s, double samples) {
    return kStart + samples / s.sampleFrequency();
}

// triggers stays empty unless the measurement ended, so the tests check its size before they index
// it.
struct Measured {
    std::vector<SegmentTrigger> triggers;
    std::vector<uint8_t> events;
};

// Runs a whole measurement in one jump of the clock: set up at kStart, move to the given time,
// advance once, then collect. The time must lie beyond the end of the last record, or no triggers
// are returned.
Measured measure(Vk7Bench& bench, Vk7EventPipe& pipe, const ScopeSetUp& s, double until) {
    bench.time = kStart;
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions can be used only in functions
    // that return void.
    EXPECT_TRUE(setUpMeasurement(bench, s));
    bench.time = until;
    bench.vk7->advance();
    Measured measured;
    // Reading the events also takes them from the pipe: a later call returns just those raised
    // since, which lets one test run several measurements on the same bench.
    measured.events = pipe.events();
    // Event 4 is the last one of a finished measurement, and the trigger registers are read only
    // once it has come. A single segment raises 6 before it; the run of four segments raises 4
    // alone.
    if (!measured.events.empty() && measured.events.back() == 4)
        measured.triggers = readTriggers(bench, s);
    return measured;
}

// A 16-bit code in volts on a range.
double voltsOf(double code, double range) {
    // The inverse of idealCode at 16 bits. The code is a double so that the mean of a whole record
    // can be converted without rounding it first.
    const Vk7RawCodes codes = Vk7ScopeModel::standard().rawCodes(16);
    return (code - codes.zero) / (codes.top() - codes.zero) * range;
}

uint16_t codeOf(const ScopeSetUp& s, uint16_t word) {
    // Samples lie at the top of the 16-bit word, so the unused low bits are shifted out: at 14
    // bits the word 0x8004 becomes 0x2001, and at 16 bits the shift is 0.
    return static_cast<uint16_t>(word >> (16 - s.bits()));
}

}  // namespace

// Checks the trigger from two sides: the samples around the reported instant must straddle the
// level, and the whole record must match the input at the instants which that position implies. A
// position wrong by a few samples could pass neither on a steep signal.
TEST(Vk7EmulatedAcquisition, ChannelEdgeTriggerIsWhereTheRecordCrossesTheLevel) {
    struct Case {
        const char* name;
        ScopeSetUp setUp;
        int channel;
        double hertz;
    };
    // Applies a change to a default set-up, so that each row of the table names only the settings
    // in which it differs.
    const auto with = [](auto change) {
        ScopeSetUp s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"16 bits, two channels, no pre-samples", with([](ScopeSetUp& s) { s.divider = 192; s.recordLength = 2000; }), 0, 1e3},
        {"16 bits, channel 1, half pre-samples",
         with([](ScopeSetUp& s) { s.divider = 192; s.recordLength = 2000; s.preSamples = 1000; }), 1, 1e3},
        {"12 bits in clock mode 1",
         with([](ScopeSetUp& s) { s.mode = 1; s.divider = 251; s.register4 = 0; s.recordLength = 2000; s.preSamples = 500; }),
         0, 1e3},
        {"14 bits, channel 1 alone",
         with([](ScopeSetUp& s) { s.register4 = 1; s.divider = 20; s.enabled = {false, true}; s.preSamples = 300; }), 1, 1e4},
        {"8 bits, channel 0 alone at the highest rate",
         with([](ScopeSetUp& s) { s.mode = 0; s.divider = 1; s.eightBits = true; s.enabled = {true, false}; s.preSamples = 100; }),
         0, 5e5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vk7Bench bench;
        Vk7EventPipe pipe(bench);
        const Signal signal = sine(1.0, c.hertz);
        signal.wire(bench);
        ScopeSetUp s = c.setUp;
        s.triggers[c.channel] = edgeTrigger(0, 0.5, 0.02);
        // Samples in one period of the signal; with divider 192 and 1 kHz that is 1041 2/3.
        const double periods = s.sampleFrequency() / c.hertz;
        // Room for the 24 samples before the arm, the pre-samples, two periods in which the edge
        // must come, the record and 200 to spare. In the first case this is 24 + 0 + 2083 + 2000 +
        // 200, about 4307 samples.
        const Measured m = measure(bench, pipe, s, after(s, 24 + s.preSamples + 2 * periods + s.recordLength + 200));
        ASSERT_EQ(m.events, (std::vector<uint8_t>{6, 4}));
        ASSERT_EQ(m.triggers.size(), 1u);
        const SegmentTrigger& t = m.triggers[0];
        EXPECT_EQ(c.channel == 0 ? t.channel0 : t.channel1, true);
        // The trigger may fire only after the pre-samples asked for are in the memory, so at least
        // that many must be reported as valid.
        EXPECT_GE(t.validPreSamples, static_cast<int64_t>(s.preSamples));
        // position is where the record is anchored, while time is the sample of the crossing
        // itself; the crossing may lie later, but by less than one granule.
        ASSERT_GE(t.time, t.position);
        ASSERT_LT(t.time, t.position + s.granule());

        const std::vector<uint16_t> record = recordOf(bench, s, c.channel, 0, t);
        // The record begins preSamples before position, so position is at index preSamples and the
        // crossing as far beyond it as time is beyond position. With 1000 pre-samples and a
        // difference of 3, it is index 1003.
        const auto crossing = static_cast<std::size_t>(s.preSamples + (t.time - t.position));
        // The level is on the 16-bit scale of the memory's words, so it is compared with them
        // unshifted at every precision.
        const uint16_t level = levelCode(0.5);
        EXPECT_GE(record.at(crossing), level);
        EXPECT_LT(record.at(crossing - 1), level);
        // Every sample of the record is the input at its own instant.
        const double tolerance = 2.0;
        for (std::size_t k = 0; k < record.size(); ++k) {
            // Index k of the record is sample position - preSamples + k since the set-up. The sum
            // is done in signed integers because preSamples is unsigned.
            const double seconds = after(s, static_cast<double>(t.position - static_cast<int64_t>(s.preSamples) + static_cast<int64_t>(k)));
            const double expected = idealCode(s, c.channel, signal.at(seconds, c.channel));
            ASSERT_NEAR(codeOf(s, record[k]), expected, tolerance) << "sample " << k;
            // At 8 bits the code fills the high byte of the word, and the low byte must stay zero.
            if (s.eightBits) {
                ASSERT_EQ(record[k] & 0xFF, 0) << "sample " << k;
            }
        }
    }
}

// Deferred, the samples after the trigger are worked out when the memory is read, so that a
// measurement on a clock that jumps ends at its trigger's time; they are still those of the drive the clock passed
// them under, whatever the generator does between the end and the read.
TEST(Vk7EmulatedAcquisition, ARecordReadAfterTheDriveChangedIsTheDriveItWasTakenUnder) {
    const struct {
        const char* name;
        std::function<void(ScopeSetUp&)> change;
    } cases[] = {
        {"channel trigger, two channels", [](ScopeSetUp& s) { s.triggers[0] = edgeTrigger(0, 0.5, 0.02); }},
        {"time-out, channel 1 alone", [](ScopeSetUp& s) { s.enabled = {false, true}; s.timeOut = 10; }},
        {"three segments", [](ScopeSetUp& s) { s.triggers[0] = edgeTrigger(0, 0.5, 0.02); s.segments = 3; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vk7Bench bench;
        // Set before the measurement starts, so that its samples are left to be worked out at the
        // read.
        bench.vk7->deferSamples(true);
        Vk7EventPipe pipe(bench);
        const Signal signal = sine(1.0, 1e3);
        signal.wire(bench);
        // The times of the sine's samples, asked before its drive is replaced.
        const Signal before = sine(1.0, 1e3);
        ScopeSetUp s;
        s.divider = 192;
        s.recordLength = 2000;
        c.change(s);
        const double periods = s.sampleFrequency() / 1e3;
        // Each segment waits for its own trigger and takes its own record, so the time allowed for
        // one is multiplied by their number.
        const Measured m = measure(bench, pipe, s, after(s, s.segments * (24 + 2 * periods + s.recordLength + 200)));
        // Only the last event is compared, because the cases with one segment and the case with
        // three do not raise the same events before it.
        ASSERT_EQ(m.events.back(), 4);
        ASSERT_EQ(m.triggers.size(), s.segments);
        GeneratorDrive flat;
        flat.connected = true;
        flat.levels = {-0.75};
        // The new drive goes to the path the inputs already hold. From here a record worked out
        // under the current drive would be flat at -0.75 V and miss the sine by far more than the
        // tolerance.
        signal.path->setDrive(flat);
        const int channel = s.enabled[0] ? 0 : 1;
        for (uint16_t k = 0; k < s.segments; ++k) {
            const SegmentTrigger& t = m.triggers[k];
            const std::vector<uint16_t> record = recordOf(bench, s, channel, k, t);
            // A trigger's position counts from the start of its own segment, so the segment's
            // first sample is added to get the count since the set-up. There are no pre-samples in
            // these cases, so none are taken off.
            const auto first = static_cast<int64_t>(bench.vk7->segmentStarts().at(k)) + t.position;
            for (std::size_t i = 0; i < record.size(); ++i) {
                const double seconds = after(s, static_cast<double>(first + static_cast<int64_t>(i)));
                ASSERT_NEAR(codeOf(s, record[i]), idealCode(s, channel, before.at(seconds, channel)), 2.0)
                    << "segment " << k << " sample " << i;
            }
        }
    }
}

// Each case pairs a trigger block with a predicate on two neighbouring samples, the one before the
// reported trigger and the one at it. The predicate is true only where the condition has just
// become true.
TEST(Vk7EmulatedAcquisition, EachEvaluatedKindFiresOnItsCondition) {
    // The same limits are given twice, in the order low, high, low, high. The control and b2
    // bytes, not the thresholds, tell the inside case from the outside one.
    const auto window = [](uint8_t control, uint8_t b2, double lo, double hi) {
        TriggerBlock block;
        block.control = control;
        block.b2 = b2;
        block.thresholds = {levelCode(lo), levelCode(hi), levelCode(lo), levelCode(hi)};
        return block;
    };
    // Built from the rising edge's block with b2 and the thresholds replaced: first the level less
    // and plus the hysteresis of 0.02, 0.58 and 0.62, then the level 0.6 itself in both places.
    TriggerBlock either = edgeTrigger(0, 0.6, 0.02);
    either.b2 = 0x3C;
    either.thresholds = {levelCode(0.58), levelCode(0.62), levelCode(0.6), levelCode(0.6)};
    struct Case {
        const char* name;
        TriggerBlock block;
        std::function<bool(uint16_t before, uint16_t at)> fired;
    };
    const uint16_t l = levelCode(0.6);
    const Case cases[] = {
        {"rising", edgeTrigger(0, 0.6, 0.02), [l](uint16_t b, uint16_t a) { return b < l && a >= l; }},
        {"falling", edgeTrigger(1, 0.6, 0.02), [l](uint16_t b, uint16_t a) { return b > l && a <= l; }},
        {"either edge", either, [l](uint16_t b, uint16_t a) { return (b < l && a >= l) || (b > l && a <= l); }},
        // The hold-off ends near 0.585 of the range, above the first window and inside the second.
        {"inside a window", window(0x08, 0x30, 0.4, 0.45),
         [](uint16_t b, uint16_t a) { return b > levelCode(0.45) && a <= levelCode(0.45) && a >= levelCode(0.4); }},
        {"outside a window", window(0x04, 0xC0, 0.4, 0.63),
         [](uint16_t b, uint16_t a) { return b >= levelCode(0.4) && a < levelCode(0.4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vk7Bench bench;
        Vk7EventPipe pipe(bench);
        sine(1.0, 1e3).wire(bench);
        ScopeSetUp s;
        s.divider = 192;
        // Sets the hold-off: 24 + 100 samples of 1041 2/3 a period is 0.119 of a period, where the
        // sine is near 0.68 V. On the 4 V range that is 0.5 + 0.5 * 0.68 / 4, or 0.585. Changing
        // the pre-samples or the divider moves this point relative to the two windows.
        s.preSamples = 100;
        s.triggers[0] = c.block;
        // 4000 samples are nearly four periods. The window cases fire on the way down, near sample
        // 589 for 0.45 and sample 675 for 0.4, which leaves ample time for the record.
        const Measured m = measure(bench, pipe, s, after(s, 4000));
        ASSERT_EQ(m.triggers.size(), 1u);
        const SegmentTrigger& t = m.triggers[0];
        EXPECT_TRUE(t.channel0);
        const auto record = recordOf(bench, s, 0, 0, t);
        const auto at = static_cast<std::size_t>(s.preSamples + (t.time - t.position));
        EXPECT_TRUE(c.fired(record.at(at - 1), record.at(at))) << record.at(at - 1) << " then " << record.at(at);
    }
}

TEST(Vk7EmulatedAcquisition, TimeOutAndForcedTriggerEndTheWait) {
    Vk7Bench bench;
    Vk7EventPipe pipe(bench);
    sine(1.0, 1e3).wire(bench);
    ScopeSetUp s;
    s.triggers[0] = edgeTrigger(0, 0.99, 0.01);  // never reached
    s.timeOut = 100;
    // The time-out is counted in granules from the arm at sample 24, hence the multiplication
    // before it becomes a sample number.
    const uint64_t timeOutAt = 24 + 100 * s.granule();
    bench.time = kStart;
    ASSERT_TRUE(setUpMeasurement(bench, s));
    // One sample short of the time-out nothing may happen yet: advance() has no event to raise and
    // the measurement is still pending.
    bench.time = after(s, static_cast<double>(timeOutAt) - 1);
    EXPECT_FALSE(bench.vk7->advance());
    EXPECT_TRUE(bench.vk7->isPending());
    bench.time = after(s, static_cast<double>(timeOutAt + s.recordLength + 64));
    EXPECT_TRUE(bench.vk7->advance());
    EXPECT_EQ(pipe.events(), (std::vector<uint8_t>{6, 4}));
    EXPECT_FALSE(bench.vk7->isPending());
    auto t = readTriggers(bench, s);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].timedOut);
    // The cause must be reported alone; a time-out that also set the forced or channel flag would
    // mislead whoever reads the trigger.
    EXPECT_FALSE(t[0].forced || t[0].channel0);
    EXPECT_EQ(t[0].position, static_cast<int64_t>(timeOutAt));

    // Waiting for ever, a forced trigger ends it where it came.
    s.timeOut = 0x80000000;
    bench.time = kStart;
    ASSERT_TRUE(setUpMeasurement(bench, s));
    // Half a sample before 5004, so a trigger forced at this instant belongs to the next sample
    // taken, 5004.
    bench.time = after(s, 5003.5);
    bench.vk7->advance();
    EXPECT_TRUE(pipe.events().empty());
    // Forces the trigger at the bench's present time; the advance just before has shown that
    // nothing had ended the wait by then.
    ASSERT_TRUE(bench.command({0x0A}));
    bench.time = after(s, 5004 + static_cast<double>(s.recordLength) + 64);
    bench.vk7->advance();
    EXPECT_EQ(pipe.events(), (std::vector<uint8_t>{6, 4}));
    t = readTriggers(bench, s);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].forced);
    EXPECT_FALSE(t[0].timedOut);
    // The memory has been filled round by then: the position is one round on, or none.
    EXPECT_EQ(t[0].position % static_cast<int64_t>(s.slice()), 5004 % static_cast<int64_t>(s.slice()));
    // Guards the expected position above: 5004 starts a granule, so the forced trigger needs no
    // rounding to one. If the default set-up's granule changes, choose another instant.
    EXPECT_EQ(5004 % s.granule(), 0u);
}

// A set-up's thread may work out a measurement's first step; the events it found wait for the next
// step, which raises them before its own and in the measurement's order, as one step would have.
TEST(Vk7EmulatedAcquisition, EventsHeldAtTheSetUpAreRaisedFirstByTheNextStep) {
    Vk7Bench bench;
    Vk7EventPipe pipe(bench);
    sine(1.0, 1e3).wire(bench);
    ScopeSetUp s;
    s.divider = 192;
    s.recordLength = 2000;
    s.triggers[0] = edgeTrigger(0, 0.5, 0.02);
    const double period = s.sampleFrequency() / 1e3;
    const double end = 24 + 2 * period + static_cast<double>(s.recordLength) + 200;
    // The same measurement made in one step gives the position that the two-step run must
    // reproduce.
    const Measured plain = measure(bench, pipe, s, after(s, end));
    ASSERT_EQ(plain.events, (std::vector<uint8_t>{6, 4}));

    bench.time = kStart;
    ASSERT_TRUE(setUpMeasurement(bench, s));
    EXPECT_FALSE(bench.vk7->advanceHoldingEvents()) << "nothing has happened at the set-up's instant";
    // The sine rises through the level near sample 1042, so at sample 2107 the trigger is past,
    // but the record, which runs to about 3042, is not complete. The held step therefore finds the
    // trigger and leaves the end to the next one.
    bench.time = after(s, 24 + 2 * period);
    EXPECT_TRUE(bench.vk7->advanceHoldingEvents());
    // The step reported that it found something, yet the pipe stays empty until advance() is
    // called.
    EXPECT_TRUE(pipe.events().empty());
    bench.time = after(s, end);
    EXPECT_TRUE(bench.vk7->advance());
    EXPECT_EQ(pipe.events(), (std::vector<uint8_t>{6, 4}));
    const auto triggers = readTriggers(bench, s);
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0].position, plain.triggers.at(0).position);
    // With the held events raised and the measurement over, a further step has nothing to report,
    // so no event comes twice.
    EXPECT_FALSE(bench.vk7->advance());
}

// A time-out longer than the memory at the sample rate: the memory has been filled round more than
// once, and each sample of the record is still the input at the instant it was taken.
TEST(Vk7EmulatedAcquisition, ATimeOutAfterTheMemoryWrappedReadsEachSampleAtItsInstant) {
    struct Case {
        const char* name;
        uint32_t timeOut;  // granules
        uint64_t preSamples;
        bool deferred;
    };
    const Case cases[] = {
        {"three rounds and a bit", 1000, 0, false},
        {"with pre-samples across the wrap", 1037, 400, false},
        {"samples deferred to the read", 1037, 400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vk7Bench bench;
        bench.vk7->deferSamples(c.deferred);
        Vk7EventPipe pipe(bench);
        const Signal signal = sine(1.0, 1e4);
        signal.wire(bench);
        ScopeSetUp s;
        s.preSamples = c.preSamples;
        s.triggers[0] = edgeTrigger(0, 0.99, 0.01);  // never reached
        s.timeOut = c.timeOut;
        // The hold-off is 24 samples plus the pre-samples, and the time-out runs from its end.
        const uint64_t timeOutAt = 24 + s.preSamples + uint64_t{s.timeOut} * s.granule();
        // Makes sure the case really goes round the memory more than three times; with a larger
        // slice or a smaller granule the test would otherwise pass without wrapping at all.
        ASSERT_GT(timeOutAt, 3 * s.slice());
        const Measured m = measure(bench, pipe, s, after(s, static_cast<double>(timeOutAt + s.recordLength + 64)));
        ASSERT_EQ(m.events, (std::vector<uint8_t>{6, 4}));
        ASSERT_EQ(m.triggers.size(), 1u);
        const SegmentTrigger& t = m.triggers[0];
        ASSERT_TRUE(t.timedOut);
        const auto slice = static_cast<int64_t>(s.slice());
        // The position is known only up to whole rounds of the memory, so both sides are reduced
        // to a place within the slice.
        ASSERT_EQ(t.position % slice, static_cast<int64_t>(timeOutAt) % slice);
        const std::vector<uint16_t> record = recordOf(bench, s, 0, 0, t);
        ASSERT_EQ(record.size(), s.recordLength);
        // A record cannot begin earlier than the samples still valid, so its first sample is the
        // smaller of the two counts before the trigger.
        const int64_t pre = std::min<int64_t>(t.validPreSamples, static_cast<int64_t>(s.preSamples));
        for (std::size_t k = 0; k < record.size(); ++k) {
            // The instant is worked out from timeOutAt and not from t.position, which may be whole
            // rounds off and would then name the wrong time for every sample.
            const double seconds = after(s, static_cast<double>(static_cast<int64_t>(timeOutAt) - pre + static_cast<int64_t>(k)));
            ASSERT_NEAR(codeOf(s, record[k]), idealCode(s, 0, signal.at(seconds, 0)), 2.0) << "sample " << k;
        }
    }
}

// The set-up corrects for each input's latency, which depends on clock mode, divider and channel
// count. So each layout is run with a generator period and with an external edge, and the position
// read back must be the first sample at or after the event.
TEST(Vk7EmulatedAcquisition, TriggerInputsComeBackThroughTheirLatencies) {
    struct Layout {
        const char* name;
        int mode;
        uint32_t divider;
        bool single;
        bool exact;  // the input reports the phase within the granule
    };
    const Layout layouts[] = {
        {"clock mode 3, two channels", 3, 32, false, true},  {"clock mode 3, two channels, D 2", 3, 2, false, true},
        {"clock mode 3, one channel", 3, 4, true, true},     {"clock mode 1, two channels, D 5", 1, 5, false, true},
        {"clock mode 1, one channel, D 5", 1, 5, true, true}, {"clock mode 1, two channels, D 1", 1, 1, false, false},
        {"clock mode 1, two channels, D 251", 1, 251, false, false}, {"clock mode 0", 0, 1, true, false},
    };
    for (const Layout& layout : layouts) {
        for (const bool generator : {true, false}) {
            SCOPED_TRACE(std::string(layout.name) + (generator ? ", generator new period" : ", EXT 2"));
            Vk7Bench bench;
            Vk7EventPipe pipe(bench);
            ScopeSetUp s;
            s.mode = layout.mode;
            s.divider = layout.divider;
            s.register4 = layout.mode == 3 ? 5 : 0;
            s.enabled = {true, !layout.single};
            s.triggerInputs = generator ? 0x80 : 0x02;
            s.inputsOfKind0 = s.triggerInputs;
            double event = 0.0;
            if (generator) {
                // The generator is loaded before the set-up, so it is already running when the
                // oscilloscope arms.
                bench.time = 0.1;
                bench.dacClock(1e8);
                ASSERT_TRUE(bench.load({0x8000, 0xFFFF, 0x8000, 0x0001}, 4));
                bench.writeFpga(73, 8, 4);
                bench.writeFpga(71, 0x80);
            }
            if (!generator)  // fired ahead of the set-up
                bench.vk7->fireExternal(1, after(s, 1234.56 + layout.divider), true);
            bench.time = kStart;
            ASSERT_TRUE(setUpMeasurement(bench, s));
            if (generator) {
                // As the generator does after the oscilloscope reprogrammed the shared clock chip.
                bench.dacClock(1e8);
                const auto timing = bench.vk7->generator().timing();
                ASSERT_TRUE(timing);
                // The first period that begins at or after the arm's sample.
                const double arm = after(s, 23.0);
                // Rounds the time from the generator's start to the arm up to whole periods, which
                // gives the next period's beginning.
                event = timing->start + std::ceil((arm - timing->start) / timing->period) * timing->period;
                // A period that begins exactly on the arm does not count, so the one after it is
                // expected.
                if (event <= arm)
                    event += timing->period;
            } else {
                event = after(s, 1234.56 + layout.divider);
                // Two decoys, at samples 400 and 500, ahead of the real edge. If either were
                // taken, the position would come out hundreds of samples too early.
                bench.vk7->fireExternal(1, after(s, 400), false);  // the wrong edge
                bench.vk7->fireExternal(0, after(s, 500), true);   // an input not enabled
            }
            // The first sample at or after the event: with divider 32 the external edge is at
            // 1266.56, so 1267 is expected. The small subtraction keeps an event that lies on a
            // sample from being rounded up to the next by floating-point error.
            const auto expected = static_cast<int64_t>(std::ceil((event - kStart) * s.sampleFrequency() - 1e-9));
            bench.time = event + (static_cast<double>(s.recordLength) + 200) / s.sampleFrequency();
            bench.vk7->advance();
            ASSERT_EQ(pipe.events().back(), 4);
            const auto t = readTriggers(bench, s);
            ASSERT_EQ(t.size(), 1u);
            // The flag's index need not be the mask's bit: mask 0x80 comes back as inputs[5], mask
            // 0x02 as inputs[1].
            EXPECT_TRUE(generator ? t[0].inputs[5] : t[0].inputs[1]);
            if (layout.exact) {
                EXPECT_EQ(t[0].position, expected);
            } else {
                // Without the phase, the position is the start of the granule that holds the
                // event, so it may be early by less than one granule.
                EXPECT_TRUE(t[0].position <= expected && t[0].position > expected - s.granule()) << t[0].position;
            }
            // The stamp is the low 16 bits of the sample count, and it is exact even in the
            // layouts whose position is not.
            EXPECT_EQ(t[0].stamp, static_cast<uint16_t>(expected));
        }
    }
}

TEST(Vk7EmulatedAcquisition, SegmentsFollowOneAnotherAndRegister10CountsThem) {
    Vk7Bench bench;
    Vk7EventPipe pipe(bench);
    const Signal signal = sine(1.0, 1e3);
    signal.wire(bench);
    ScopeSetUp s;
    s.divider = 192;
    s.segments = 4;
    s.preSamples = 100;
    s.triggers[0] = edgeTrigger(0, 0.5, 0.02);
    const double period = s.sampleFrequency() / 1e3;
    // Two periods for each trigger and 1200 samples for each record, four times over: about 13133
    // samples.
    Measured m = measure(bench, pipe, s, after(s, 4 * (2 * period + 1200)));
    ASSERT_EQ(m.events, (std::vector<uint8_t>{4}));
    ASSERT_EQ(m.triggers.size(), 4u);
    for (uint16_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const SegmentTrigger& t = m.triggers[k];
        const std::vector<uint16_t> record = recordOf(bench, s, 0, k, t);
        const auto crossing = static_cast<std::size_t>(s.preSamples + (t.time - t.position));
        EXPECT_GE(record.at(crossing), levelCode(0.5));
        EXPECT_LT(record.at(crossing - 1), levelCode(0.5));
        // Each segment's samples are the input at the instants the instrument tells.
        const auto first = static_cast<int64_t>(bench.vk7->segmentStarts().at(k)) + t.position -
                           static_cast<int64_t>(s.preSamples);
        // A stride of 97 is enough to catch a segment placed at the wrong instant. The words are
        // compared unshifted because this set-up has 16 bits.
        for (std::size_t i = 0; i < record.size(); i += 97)
            ASSERT_NEAR(record[i], idealCode(s, 0, signal.at(after(s, static_cast<double>(first) + i), 0)), 2.0);
        if (k > 0) {
            // The subtraction is cut to 16 bits so that it survives the stamp's wrap: from 65000
            // to 500 it gives 1036.
            EXPECT_GT(static_cast<uint16_t>(t.stamp - m.triggers[k - 1].stamp), 1000);
        }
    }

    // Stopped after two segments, register 10 keeps the two that were not acquired.
    bench.time = kStart;
    ASSERT_TRUE(setUpMeasurement(bench, s));
    // Register 10 counts down the segments still to come. Steps of 50 samples are much shorter
    // than a segment, so the loop stops with two acquired and the third unfinished; one large jump
    // could run past that point.
    for (double samples = 0; readRegister(bench, 10, 2) > 2; samples += 50) {
        // The full run needs about 13133 samples, so a count that does not fall fails here instead
        // of looping for ever.
        ASSERT_LT(samples, 20000);
        bench.time = after(s, samples);
        bench.vk7->advance();
    }
    ASSERT_TRUE(bench.command({0x06}));
    EXPECT_FALSE(bench.vk7->isPending());
    // A whole second would be enough for the remaining segments, so the empty pipe below shows
    // that the stop really ended the measurement.
    bench.time = bench.time + 1.0;
    bench.vk7->advance();
    EXPECT_TRUE(pipe.events().empty());
    const auto t = readTriggers(bench, s);
    // Only the two acquired segments are read back, although four were set up.
    ASSERT_EQ(t.size(), 2u);
    for (uint16_t k = 0; k < 2; ++k) {
        const std::vector<uint16_t> record = recordOf(bench, s, 0, k, t[k]);
        EXPECT_GE(record.at(static_cast<std::size_t>(s.preSamples + (t[k].time - t[k].position))), levelCode(0.5));
    }
}

TEST(Vk7EmulatedAcquisition, CodesAreQuantisedAtThePrecisionAndHeldAtTheCalibratedEnds) {
    struct Precision {
        int mode;
        uint8_t register4;
        bool eightBits;
        uint32_t divider;
    };
    const Precision precisions[] = {{3, 5, false, 64}, {3, 1, false, 64}, {1, 0, false, 100}, {1, 0, true, 100}};
    for (const Precision& p : precisions) {
        // The last two lie beyond the range, so the codes must stop at the calibrated ends instead
        // of following the input.
        for (const double fraction : {0.0, 0.31, -0.77, 1.4, -1.4}) {
            ScopeSetUp s;
            s.mode = p.mode;
            s.register4 = p.register4;
            s.eightBits = p.eightBits;
            s.divider = p.divider;
            // A constant voltage crosses no level, so a short time-out ends the wait.
            s.timeOut = 2;
            SCOPED_TRACE(std::to_string(s.bits()) + " bits at " + std::to_string(fraction) + " of the range");
            Vk7Bench bench;
            Vk7EventPipe pipe(bench);
            const Signal signal = dc(fraction * 4.0);
            signal.wire(bench);
            const Measured m = measure(bench, pipe, s, after(s, 2000));
            ASSERT_EQ(m.triggers.size(), 1u);
            const std::vector<uint16_t> record = recordOf(bench, s, 1, 0, m.triggers[0]);
            const Vk7RawCodes codes = Vk7ScopeModel::standard().rawCodes(s.bits());
            const double expected =
                std::clamp(idealCode(s, 1, signal.at(kStart, 1)), static_cast<double>(codes.min), static_cast<double>(codes.max));
            // Half a code of rounding, half of the zero's trim and the gain trim's half step.
            const double tolerance = 1.0 + std::fabs(expected - codes.zero) / 16384;
            for (const uint16_t word : record) {
                // At 14 bits the mask is 3 and the two low bits must be zero; at 16 bits it is 0
                // and the check has nothing to test.
                ASSERT_EQ(word & ((1 << (16 - s.bits())) - 1), 0);
                ASSERT_NEAR(codeOf(s, word), expected, tolerance);
            }
            // The memory holds nothing before position 24; this record did not fill it round.
            const auto start = readMemory(bench, 2, 0, 25);
            ASSERT_TRUE(start);
            // The last word read is position 24, the first sample taken, so it is left out of the
            // count and compared with the expected code below.
            EXPECT_EQ(std::count(start->begin(), start->end() - 1, 0), 24);
            EXPECT_NEAR(codeOf(s, start->back()), expected, tolerance);
        }
    }
}

TEST(Vk7EmulatedAcquisition, WithoutNoiseZeroAndGainReadAsCalibrated) {
    for (int range = 0; range < 9; ++range) {
        SCOPED_TRACE("range " + std::to_string(range));
        ScopeSetUp s;
        s.range = {range, range};
        s.timeOut = 2;
        std::array<std::array<double, 2>, 3> means{};
        std::array<double, 2> input{};
        const std::array<double, 3> fractions = {0.0, 0.6, -0.6};
        for (std::size_t i = 0; i < fractions.size(); ++i) {
            Vk7Bench bench;
            Vk7EventPipe pipe(bench);
            const Signal signal = dc(fractions[i] * kVk7VoltsRangeValues[range]);
            signal.wire(bench);
            // The input is noted at +0.6 of the range only; the run at -0.6 is taken as its mirror
            // image.
            if (i == 1)
                input = {signal.at(kStart, 0), signal.at(kStart, 1)};
            const Measured m = measure(bench, pipe, s, after(s, 2000));
            ASSERT_EQ(m.triggers.size(), 1u);
            for (int ch = 0; ch < 2; ++ch) {
                const auto record = recordOf(bench, s, ch, 0, m.triggers[0]);
                means[i][ch] = std::accumulate(record.begin(), record.end(), 0.0) / static_cast<double>(record.size());
            }
        }
        const Vk7RawCodes codes = Vk7ScopeModel::standard().rawCodes(16);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(means[0][ch], codes.zero, 1.0) << "channel " << ch;
            // Half the difference between the two opposite inputs cancels any error of the zero,
            // so this measures the gain alone.
            const double volts = (voltsOf(means[1][ch], kVk7VoltsRangeValues[range]) -
                                  voltsOf(means[2][ch], kVk7VoltsRangeValues[range])) / 2.0;
            // The tolerance is one step of the gain trim, 1 / 16384.
            EXPECT_NEAR(volts / input[ch], 1.0, 1.0 / 16384) << "channel " << ch;
        }
    }
}

TEST(Vk7EmulatedAcquisition, ZeroAndGainFollowTheOffsetConverterTheTrimsAndTheTemperature) {
    const Vk7ScopeModel model = Vk7ScopeModel::standard();
    constexpr int kRange = 3;
    // The relative gain change for the 10 degrees between the calibrated case at 25 and the warm
    // ones at 35.
    const double drift = 10.0 * model.converter.gainDriftPerDegree;
    struct Case {
        const char* name;
        std::optional<uint16_t> offsetCode;
        double celsius;
        int fineCorrection;
        double gain;  // expected, relative
    };
    const Case cases[] = {
        {"as calibrated", std::nullopt, 25.0, 0, 1.0},
        {"offset converter at its centre", kVk7OffsetCentre, 25.0, 0, 1.0},
        {"10 degrees warmer", std::nullopt, 35.0, 0, 1.0 + drift},
        {"10 degrees warmer, trims lowered", std::nullopt, 35.0, -16, 1.0 + drift - 16.0 / 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopeSetUp s;
        s.range = {kRange, kRange};
        s.timeOut = 2;
        s.offsetCode = c.offsetCode;
        s.fineCorrection = c.fineCorrection;
        std::array<double, 2> means{};
        std::array<double, 2> zeros{};
        double input = 0.0;
        // The order matters: input is overwritten on each pass, and the gain below is divided by
        // the value left by the last one. Zero has to come first.
        for (const double fraction : {0.0, 0.6}) {
            Vk7Bench bench;
            Vk7EventPipe pipe(bench);
            bench.vk7->setTemperature(c.celsius);
            const Signal signal = dc(fraction * kVk7VoltsRangeValues[kRange]);
            signal.wire(bench);
            input = signal.at(kStart, 0);
            const Measured m = measure(bench, pipe, s, after(s, 2000));
            ASSERT_EQ(m.triggers.size(), 1u);
            for (int ch = 0; ch < 2; ++ch) {
                const auto record = recordOf(bench, s, ch, 0, m.triggers[0]);
                (fraction == 0.0 ? zeros : means)[ch] =
                    std::accumulate(record.begin(), record.end(), 0.0) / static_cast<double>(record.size());
            }
        }
        const Vk7RawCodes codes = model.rawCodes(16);
        for (int ch = 0; ch < 2; ++ch) {
            // Without a given code the converter cancels the zero's error. Set to its centre it
            // leaves that error in the record, a fraction of the range turned here into codes.
            const double shift = c.offsetCode ? model.zeroError[ch][kRange] * (codes.top() - codes.zero) : 0.0;
            // The error passes through the same gain as the signal, hence the factor.
            EXPECT_NEAR(zeros[ch] - codes.zero, shift * c.gain, 1.0) << "channel " << ch;
            const double gain = (voltsOf(means[ch], kVk7VoltsRangeValues[kRange]) -
                                 voltsOf(zeros[ch], kVk7VoltsRangeValues[kRange])) / input;
            EXPECT_NEAR(gain, c.gain, 1.0 / 16384) << "channel " << ch;
        }
    }
}

TEST(Vk7EmulatedAcquisition, NoiseHasTheRmsAsked) {
    Vk7Bench bench;
    Vk7EventPipe pipe(bench);
    dc(0.0).wire(bench);
    bench.vk7->setNoise(2e-3, 7);
    ScopeSetUp s;
    s.range = {0, 0};
    s.timeOut = 2;
    s.recordLength = 20000;
    // 30000 samples hold the short time-out and the 20000 of the record with room to spare.
    const Measured m = measure(bench, pipe, s, after(s, 30000));
    ASSERT_EQ(m.triggers.size(), 1u);
    const auto record = recordOf(bench, s, 0, 0, m.triggers[0]);
    double sum = 0.0;
    double squares = 0.0;
    for (const uint16_t code : record) {
        const double volts = voltsOf(code, 0.2);
        sum += volts;
        squares += volts * volts;
    }
    const auto n = static_cast<double>(record.size());
    // The mean's square is taken off, so a small error of the zero does not count as noise. With
    // 20000 independent samples the estimate scatters by about 0.5 %, well inside the 10 %
    // allowed.
    EXPECT_NEAR(std::sqrt(squares / n - (sum / n) * (sum / n)), 2e-3, 2e-4);
}

TEST(Vk7EmulatedAcquisition, AcCouplingRemovesTheOffsetAndKeepsTheAmplitude) {
    struct Case {
        bool ac;
        uint16_t segments;
    };
    for (const Case c : {Case{false, 1}, Case{true, 1}, Case{true, 3}}) {
        SCOPED_TRACE(std::string(c.ac ? "AC" : "DC") + ", " + std::to_string(c.segments) + " segments");
        Vk7Bench bench;
        Vk7EventPipe pipe(bench);
        const Signal signal = sine(1.0, 1e3, 1.0);
        signal.wire(bench);
        ScopeSetUp s;
        s.divider = 192;  // 1041 2/3 samples a period
        // Exactly nine periods, 9 * 1041 2/3. The sine then adds nothing to the mean and falls
        // wholly in bin 9 of the transform; another length would spoil both checks.
        s.recordLength = 9375;
        s.segments = c.segments;
        s.dc = {!c.ac, !c.ac};
        s.timeOut = 2;
        const Measured m = measure(bench, pipe, s, after(s, 10000.0 * c.segments));
        ASSERT_EQ(m.triggers.size(), c.segments);
        for (uint16_t k = 0; k < c.segments; ++k) {
            const auto record = recordOf(bench, s, 0, k, m.triggers[k]);
            double mean = 0.0;
            std::complex<double> bin;
            for (std::size_t i = 0; i < record.size(); ++i) {
                const double volts = voltsOf(record[i], 4.0);
                mean += volts;
                // One term of a discrete Fourier transform, at nine turns per record. A constant
                // offset sums to nothing here, so the amplitude is measured apart from it.
                bin += volts * std::polar(1.0, -2.0 * std::numbers::pi * 9.0 * static_cast<double>(i) / 9375.0);
            }
            mean /= 9375.0;
            const double amplitude = 2.0 * std::abs(bin) / 9375.0;
            // The share of 1 V that reaches the input. The offset and the amplitude are both 1 V
            // at the generator, so it serves as the reference for both.
            const double divider = dc(1.0).at(kStart, 0);
            // Every segment is checked, so the coupling has to hold from the first record on and
            // not just after it has had time to settle.
            EXPECT_NEAR(mean, c.ac ? 0.0 : divider, 2e-3) << "segment " << k;
            EXPECT_NEAR(amplitude / divider, 1.0, 5e-3) << "segment " << k;
        }
    }
}

TEST(Vk7EmulatedAcquisition, RefusedSetUpAndTriggersThatQualifyByTime) {
    Vk7Bench bench;
    Vk7EventPipe pipe(bench);
    sine(1.0, 1e3).wire(bench);
    ScopeSetUp s;
    s.divider = 192;
    s.timeOut = 50;
    // Kind 5 (enter the window) longer than a time.
    s.triggers[0].control = 0x08;
    s.triggers[0].b2 = 0x24;
    s.triggers[0].b12 = 0x88;
    s.triggers[0].condition = 0x45;
    s.triggers[0].thresholds = {20000, 45000, 22000, 43000};
    s.triggers[0].time = 99;
    // Refuses one set-up only; the measurement further down uses the same settings and must be
    // accepted.
    bench.vk7->refuseNextSetUp();
    bench.time = kStart;
    EXPECT_FALSE(setUpMeasurement(bench, s));
    EXPECT_FALSE(bench.vk7->isPending());
    EXPECT_EQ(bench.vk7->setUpLog().back().refusal, "refused as asked");

    const Measured m = measure(bench, pipe, s, after(s, 5000));
    ASSERT_EQ(m.triggers.size(), 1u);
    // The emulation does not evaluate a trigger that qualifies by time, so the time-out has to end
    // the wait.
    EXPECT_TRUE(m.triggers[0].timedOut);
    EXPECT_FALSE(m.triggers[0].channel0);
    const auto log = bench.vk7->setUpLog();
    EXPECT_EQ(log.back().time, kStart);
    // The set-up is accepted, but its log entry carries a note that the trigger never fires, so
    // the cause of the time-out can be found there.
    ASSERT_EQ(log.back().notes.size(), 1u);
    EXPECT_NE(log.back().notes[0].find("never triggers"), std::string::npos);
}
