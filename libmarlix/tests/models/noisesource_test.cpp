/*
 * Checks the number sequence of NoiseSource and the noise waveform that synthesizeWaveformVK7
 * makes. Two sources with the same seed act as reference for each other: one is drawn in the way
 * under test, the other replays plain draws, and the results must agree. Threaded draws run under
 * a watchdog, and their results are read only after the threads are joined. Where no seed is
 * given, the tests check ranges, bit shares and differences instead of exact values.
 */
#include "models/noisesource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "hardware/generatorinfo.h"
#include "hardware/generatorsettings.h"
#include "models/vk7/waveformvk7.h"
#include "watchdog.h"

using namespace Marlix;

namespace {

TEST(NoiseSource, ValuesSpanExactly0To32767) {
    NoiseSource source(12345);
    std::uint16_t lowest = 0xFFFF;
    std::uint16_t highest = 0;
    // About a million draws over 32768 possible values give 32 per value on average, enough to
    // expect both ends to turn up.
    for (int i = 0; i < (1 << 20); ++i) {
        const std::uint16_t value = source.nextValue();
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

TEST(NoiseSource, ASampleJoinsTwoSuccessiveValues) {
    NoiseSource samples(99);
    NoiseSource values(99);
    for (int i = 0; i < 1000; ++i) {
        const unsigned first = values.nextValue();
        const unsigned second = values.nextValue();
        // The cast keeps 16 bits, so only the lowest bit of first survives, as bit 15: first 3 and
        // second 5 give 0x8005.
        ASSERT_EQ(samples.nextSample(), static_cast<std::uint16_t>((first << 15) | second)) << "draw " << i;
    }
}

// Threads drawing from one source together get exactly the draws one thread would have got, in some
// order: none is handed out twice and none is lost.
template <class Draw>
void expectSharedDrawsAreDistinct(Draw draw) {
    constexpr std::size_t kThreads = 4;
    constexpr std::size_t kDrawsPerThread = 50000;
    NoiseSource shared(2024);
    // Sized before the threads start, so the references they hold stay valid; with a vector per
    // thread, push_back needs no lock.
    std::vector<std::vector<std::uint16_t>> drawn(kThreads);
    withWatchdog("concurrent noise draws", std::chrono::seconds(120), [&] {
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&shared, &draw, &mine = drawn[t]] {
                for (std::size_t i = 0; i < kDrawsPerThread; ++i) {
                    mine.push_back(draw(shared));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    });
    std::vector<std::uint16_t> together;
    for (const auto& mine : drawn) {
        together.insert(together.end(), mine.begin(), mine.end());
    }
    NoiseSource alone(2024);
    std::vector<std::uint16_t> expected;
    for (std::size_t i = 0; i < together.size(); ++i) {
        expected.push_back(draw(alone));
    }
    // The order of the threads' draws is not fixed, so both sides are sorted. Duplicates must
    // stay: 200000 draws from at most 65536 values have to repeat some.
    std::sort(together.begin(), together.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(together == expected);
}

TEST(NoiseSource, ThreadsSharingASourceGetDistinctDraws) {
    expectSharedDrawsAreDistinct([](NoiseSource& source) { return source.nextValue(); });
    // A sample takes two successive values, so this also fails if another thread's draw gets
    // between them.
    expectSharedDrawsAreDistinct([](NoiseSource& source) { return source.nextSample(); });
}

TEST(NoiseSource, TheProcessSequenceServesSeveralThreads) {
    std::vector<std::uint16_t> first;
    std::vector<std::uint16_t> second;
    withWatchdog("process noise draws", std::chrono::seconds(120), [&] {
        auto drawInto = [](std::vector<std::uint16_t>& values) {
            for (int i = 0; i < 20000; ++i) {
                values.push_back(processNoiseSource().nextValue());
            }
        };
        std::thread a(drawInto, std::ref(first));
        std::thread b(drawInto, std::ref(second));
        a.join();
        b.join();
    });
    for (const auto* values : {&first, &second}) {
        EXPECT_LE(*std::max_element(values->begin(), values->end()), 32767);
    }
    // Not one sequence per thread.
    EXPECT_NE(first, second);
}

TEST(NoiseWaveformVK7, UsesAll16Bits) {
    GeneratorSettings settings;
    settings.signalType = static_cast<std::int32_t>(kSignalTypeNoise);
    const std::vector<std::uint16_t> samples = synthesizeWaveformVK7(settings, 0x80000, {});
    ASSERT_EQ(samples.size(), 0x80000u);
    const auto withBit = [&samples](std::uint16_t bit) {
        return std::count_if(samples.begin(), samples.end(),
                             [bit](std::uint16_t s) { return (s & bit) != 0; });
    };
    // Each bit is set in about half of them, the top one coming from the first value of each pair.
    for (std::uint16_t bit : {std::uint16_t{0x8000}, std::uint16_t{0x4000}, std::uint16_t{1}}) {
        SCOPED_TRACE(bit);
        // Of 524288 samples, the tolerance allows about 5243 either side of half.
        EXPECT_NEAR(static_cast<double>(withBit(bit)) / samples.size(), 0.5, 0.01);
    }
    // Two waveforms in a row continue the sequence rather than repeat it.
    EXPECT_NE(synthesizeWaveformVK7(settings, 0x80000, {}), samples);
}

}  // namespace
