// The VK7 generator's waveforms on the emulated instrument: when a hook rebuilds, what reaches the
// memory and what a failed upload leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "models/vk7/generatorfrequencyvk7.h"
#include "vk7generatorbench.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

// Checks when a generator hook rebuilds the waveform and what then lies in the emulated memory,
// calling HardwareGeneratorVK7 directly with hand-made settings. A test first switches the output
// on, which uploads a waveform, then notes the log size, calls a hook and looks at the entries
// added since. An unchanged log means the instrument wasn't touched. The helpers read uploads and
// the period out of the log's text, so they depend on its exact wording.
std::size_t countOf(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& what) { return what.rfind(prefix, 0) == 0; }));
}

// Uploads the memory took.
std::size_t uploads(const std::vector<std::string>& log) {
    // A failed upload is logged as "upload failed", which has the same prefix, so the ending has
    // to be checked too.
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const std::string& what) {
        return what.rfind("upload ", 0) == 0 && what.ends_with(" samples");
    }));
}

// Register 81 holds the period in samples minus one: 999 stands for 1000 samples. The last value
// written counts, so a waveform must have been set up before this is called.
uint32_t periodOf(const Vk7GeneratorBench& bench) {
    return static_cast<uint32_t>(std::stoul(bench.lastValue("FPGA 81 := "))) + 1;
}

// Arbitrary data with codes whose low bits are set, so that an untouched upload shows.
struct ArbitraryData {
    explicit ArbitraryData(std::size_t n) : samples(n) {
        // The codes run 0x8001, 0x8026 and so on; the cast wraps them past 65535, first at i =
        // 886, which gives 15.
        for (std::size_t i = 0; i < n; ++i)
            samples[i] = static_cast<uint16_t>(0x8000 + 37 * i + 1);
        buffer.samples = samples.data();
        // The buffer's size is in bytes, two per sample, while dataLength in the settings counts
        // samples.
        buffer.size = static_cast<uint32_t>(2 * n);
    }
    // The settings point at this object's buffer, which points at samples. The object must
    // therefore outlive every use of the settings, and a code changed in samples is seen by the
    // next hook without making new settings. The frequency mode also selects which frequency entry
    // is filled.
    GeneratorSettings settings(int frequencyMode, double frequency) {
        GeneratorSettings s = sineSettings();
        s.signalType = kSignalTypeArbitrary;
        s.frequencyMode = frequencyMode;
        s.frequency[frequencyMode] = frequency;
        s.dataLength = samples.size();
        s.data = &buffer;
        return s;
    }
    std::vector<uint16_t> samples;
    GeneratorDataBuffer buffer;
};

}  // namespace

TEST(Vk7GeneratorWaveform, IdenticalSettingsTouchNothingAndAPhaseRotatesTheSine) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    GeneratorSettings settings = sineSettings();
    generator.onOutputOnChanged(&settings);
    const uint32_t n = periodOf(bench);
    const std::vector<uint16_t> atZero = bench.vk7->generator().memory(n);
    // The sine starts at the middle code, and its codes have the two low bits clear; this is how a
    // synthesized waveform differs from the arbitrary data below.
    EXPECT_EQ(atZero[0], 0x8000);
    EXPECT_TRUE(std::all_of(atZero.begin(), atZero.end(), [](uint16_t s) { return (s & 3) == 0; }));

    // The output hook has already built this waveform, so three more hooks with equal settings may
    // not add a single log entry.
    const std::size_t before = bench.log().size();
    generator.onSignalTypeChanged(&settings);
    generator.onPhaseChanged(&settings);
    generator.onWidthChanged(&settings);
    EXPECT_EQ(bench.log().size(), before);

    settings.phase = 0.25;
    // The phase has changed by now, yet the width hook must leave that to the phase hook.
    generator.onWidthChanged(&settings);  // a sine has no width
    EXPECT_EQ(bench.log().size(), before);
    generator.onPhaseChanged(&settings);
    std::vector<uint16_t> rotated = atZero;
    // With n = 1000 the shift is 250, so the sample a quarter period in comes first. The modulo
    // keeps the shift below n.
    std::rotate(rotated.begin(), rotated.begin() + std::llround(n * 0.25) % static_cast<long long>(n), rotated.end());
    EXPECT_EQ(bench.vk7->generator().memory(n), rotated);
    EXPECT_EQ(uploads(bench.logSince(before)), 1U);
}

TEST(Vk7GeneratorWaveform, RebuildingARunningGeneratorStopsAndStartsIt) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    GeneratorSettings settings = sineSettings();
    generator.onOutputOnChanged(&settings);
    generator.start(&settings);
    const std::size_t from = bench.log().size();
    settings.symmetry = 0.3;
    generator.onSymmetryChanged(&settings);
    const auto log = bench.logSince(from);
    // This is the first upload after the change; the stop is searched for only in the entries
    // before it.
    const auto upload = std::find_if(log.begin(), log.end(), [](const std::string& w) { return w.rfind("upload", 0) == 0; });
    ASSERT_NE(upload, log.end());
    // std::find returns the end of its range, here upload, when nothing matches, so inequality
    // means the stop was found.
    EXPECT_NE(std::find(log.begin(), upload, "FPGA 71 := 0"), upload) << "stopped before the upload";
    // The restart has to be the very last entry, after the new waveform is in the memory.
    EXPECT_EQ(log.back(), "FPGA 71 := 128");
}

TEST(Vk7GeneratorWaveform, NoiseIsRebuiltOnlyWhenTheTypeChanges) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    GeneratorSettings settings = sineSettings();
    settings.signalType = kSignalTypeNoise;
    settings.frequencyMode = 1;
    generator.onOutputOnChanged(&settings);
    // The noise takes 0x80000 = 524288 samples; the first 64 are enough to tell one noise from
    // another.
    EXPECT_EQ(periodOf(bench), 0x80000U);
    const auto first = bench.vk7->generator().memory(64);
    const std::size_t before = bench.log().size();
    settings.phase = 0.5;  // noise has no phase
    generator.onSignalTypeChanged(&settings);
    generator.onPhaseChanged(&settings);
    EXPECT_EQ(bench.log().size(), before);
    EXPECT_EQ(bench.vk7->generator().memory(64), first);

    GeneratorSettings sine = sineSettings();
    // Only a change of type makes new noise, so the test goes by way of a sine and back.
    generator.onSignalTypeChanged(&sine);
    generator.onSignalTypeChanged(&settings);
    EXPECT_NE(bench.vk7->generator().memory(64), first) << "new noise";
}

TEST(Vk7GeneratorWaveform, SquareEmphasisFollowsTheAmplitude) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    GeneratorSettings settings = sineSettings();
    settings.signalType = kSignalTypeSquare;
    settings.frequency[0] = 1e5;
    settings.amplitude = 5.0;
    // The range index is set by hand, as the settings here don't come from a front object with
    // auto ranging.
    settings.amplitudeRangeIndex = 2;
    generator.onOutputOnChanged(&settings);
    const uint32_t n = periodOf(bench);
    auto memory = bench.vk7->generator().memory(n);
    // The sample at each edge, 0 and n / 2, is driven further than the one after it. The flat
    // codes lie 0.9 of half scale from the middle: 0.9 * 32768 = 29491, so 32768 + 29491 = 62259
    // and 32768 - 29491 = 3277, which become 62256 and 3276 with the two low bits cleared.
    EXPECT_EQ(memory[0], 0xFFFC);
    EXPECT_EQ(memory[1], 62256);
    EXPECT_EQ(memory[n / 2], 328);
    EXPECT_EQ(memory[n / 2 + 1], 3276);

    settings.amplitude = 11.0;
    generator.onAmplitudeChanged(&settings);
    memory = bench.vk7->generator().memory(n);
    // At 11 V the flat parts themselves reach the outermost codes, 0xFFFC and 0, which leaves no
    // room for emphasis beyond them.
    EXPECT_EQ(memory[1], 0xFFFC);
    EXPECT_EQ(memory[n / 2 + 1], 0);
}

TEST(Vk7GeneratorWaveform, ArbitraryDataAtItsOwnLengthIsUploadedUnchanged) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    ArbitraryData data(1000);
    GeneratorSettings settings = data.settings(0, 2.4e5);
    std::uint64_t n = 1000;
    // The call may change n, which is passed by reference. That it stays 1000 is the precondition
    // here: one period is exactly the data's length, so there is nothing to resample.
    ASSERT_NE(quantizeGeneratorFrequencyVK7(*generator.getGeneratorVerify(), 2.4e5, 0, kSignalTypeArbitrary, n), 0.0);
    ASSERT_EQ(n, 1000U);
    generator.onOutputOnChanged(&settings);
    // The memory gets two copies of the data, 2000 samples, while the period stays 1000.
    EXPECT_EQ(bench.lastValue("FPGA 77 := "), "2000");
    EXPECT_EQ(bench.lastValue("FPGA 81 := "), "999");
    std::vector<uint16_t> twice = data.samples;
    twice.insert(twice.end(), data.samples.begin(), data.samples.end());
    EXPECT_EQ(bench.vk7->generator().memory(2000), twice);
}

TEST(Vk7GeneratorWaveform, ShortDataPlayedBySampleIsRepeatedToFillTheMemory) {
    struct Case {
        std::size_t n;
        const char* written;
        double phase;
    };
    // The written lengths are whole repeats of the data and multiples of 4: 1032 is 172 times 6
    // and 1036 is 148 times 7.
    for (const Case c : {Case{6, "1032", 0.0}, Case{7, "1036", 0.0}, Case{7, "1036", 2.0 / 7}}) {
        Vk7GeneratorBench bench;
        HardwareGeneratorVK7& generator = bench.build();
        ArbitraryData data(c.n);
        GeneratorSettings settings = data.settings(1, 1e6);
        settings.phase = c.phase;
        generator.onOutputOnChanged(&settings);
        EXPECT_EQ(bench.lastValue("FPGA 77 := "), c.written) << c.n;
        // However often the data is repeated, the period remains its own length.
        EXPECT_EQ(bench.lastValue("FPGA 81 := "), std::to_string(c.n - 1));
        std::vector<uint16_t> expected = data.samples;
        // A phase of 2/7 on 7 samples shifts by 2, so the third sample comes first; rounding
        // absorbs the inexact product.
        std::rotate(expected.begin(), expected.begin() + std::llround(c.phase * static_cast<double>(c.n)), expected.end());
        EXPECT_EQ(bench.vk7->generator().memory(c.n), expected) << c.phase;
    }
}

// A failed upload must not pass for the waveform: the next hook with the same settings uploads again.
TEST(Vk7GeneratorWaveform, AFailedUploadIsRetriedByTheNextHook) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    GeneratorSettings settings = sineSettings();
    generator.onOutputOnChanged(&settings);
    // This makes one upload fail, so the failure falls on the phase change that follows.
    bench.vk7->generator().failNextUpload();
    settings.phase = 0.5;
    std::size_t from = bench.log().size();
    generator.onPhaseChanged(&settings);
    EXPECT_EQ(countOf(bench.logSince(from), "upload failed"), 1U);
    EXPECT_EQ(uploads(bench.logSince(from)), 0U) << "no loop of retries inside the hook";

    from = bench.log().size();
    // The settings haven't changed since the failed call, so this upload happens only if the
    // failure was remembered.
    generator.onPhaseChanged(&settings);
    EXPECT_EQ(uploads(bench.logSince(from)), 1U);
    from = bench.log().size();
    generator.onPhaseChanged(&settings);
    EXPECT_EQ(bench.log().size(), from) << "uploaded now";

    // The same for data played sample by sample.
    ArbitraryData data(64);
    GeneratorSettings arbitrary = data.settings(1, 1e6);
    // The arbitrary data is first uploaded successfully, so that the failure armed next hits the
    // changed sample.
    generator.onSignalTypeChanged(&arbitrary);
    bench.vk7->generator().failNextUpload();
    data.samples[0] = 0x1235;
    generator.onDataChanged(&arbitrary);
    from = bench.log().size();
    // Another hook than the one that failed makes up for the upload; 0x1235 in the memory shows it
    // carried the new data.
    generator.onSignalTypeChanged(&arbitrary);
    EXPECT_EQ(uploads(bench.logSince(from)), 1U);
    EXPECT_EQ(bench.vk7->generator().memory(1)[0], 0x1235);
}

TEST(Vk7GeneratorWaveform, DataChangedWithTheOutputOffRebuildsOnTheNextSynthesis) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    ArbitraryData data(1000);
    GeneratorSettings settings = data.settings(0, 2.4e5);
    generator.onOutputOnChanged(&settings);
    data.samples[0] = 0x4441;
    settings.outputOn = false;
    // Only the buffer's content differs; pointer and length are as before. The change reported
    // while the output is off must therefore still count when a hook next synthesizes with the
    // output on.
    generator.onDataChanged(&settings);
    settings.outputOn = true;
    std::size_t from = bench.log().size();
    generator.onSignalTypeChanged(&settings);
    EXPECT_EQ(uploads(bench.logSince(from)), 1U);
    EXPECT_EQ(bench.vk7->generator().memory(1)[0], 0x4441);

    data.samples[0] = 0x5551;
    from = bench.log().size();
    generator.onDataChanged(&settings);  // frequency mode 0: resampled through the frequency
    EXPECT_EQ(uploads(bench.logSince(from)), 1U);
    EXPECT_EQ(bench.vk7->generator().memory(1)[0], 0x5551);
}

TEST(Vk7GeneratorWaveform, PulseWidthAndEdgesRebuildOnlyThePulse) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    GeneratorSettings settings = sineSettings();
    settings.signalType = kSignalTypePulse;
    settings.frequency[0] = 1e5;
    settings.width = 1e-6;
    settings.leadingEdgeTime = 1e-7;
    settings.trailingEdgeTime = 1e-7;
    generator.onOutputOnChanged(&settings);
    // Edits the shared settings, calls the hook through its member pointer and returns the number
    // of uploads it caused. The edits stay in the settings, so each call builds on the ones
    // before.
    const auto change = [&](auto hook, auto edit) {
        edit(settings);
        const std::size_t from = bench.log().size();
        (generator.*hook)(&settings);
        return uploads(bench.logSince(from));
    };
    EXPECT_EQ(change(&HardwareGeneratorVK7::onWidthChanged, [](GeneratorSettings& s) { s.width = 2e-6; }), 1U);
    EXPECT_EQ(change(&HardwareGeneratorVK7::onLeadingEdgeTimeChanged,
                     [](GeneratorSettings& s) { s.leadingEdgeTime = 2e-7; }),
              1U);
    EXPECT_EQ(change(&HardwareGeneratorVK7::onTrailingEdgeTimeChanged,
                     [](GeneratorSettings& s) { s.trailingEdgeTime = 2e-7; }),
              1U);
    // A pulse has no use for the symmetry. The changed value stays in the settings, and the next
    // line shows that another hook doesn't rebuild for it either.
    EXPECT_EQ(change(&HardwareGeneratorVK7::onSymmetryChanged, [](GeneratorSettings& s) { s.symmetry = 0.2; }), 0U);
    EXPECT_EQ(change(&HardwareGeneratorVK7::onTrailingEdgeTimeChanged, [](GeneratorSettings&) {}), 0U);
}

TEST(Vk7GeneratorWaveform, UnknownSignalTypeIsRefused) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    GeneratorSettings settings = sineSettings();
    generator.onOutputOnChanged(&settings);
    // The output is already on with a valid sine, so the exception comes from the unknown type and
    // not from an idle generator.
    settings.signalType = 7;
    EXPECT_THROW(generator.onSignalTypeChanged(&settings), std::runtime_error);
}
