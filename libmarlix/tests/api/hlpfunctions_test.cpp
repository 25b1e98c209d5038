// The Hlp functions: pointer arrays and the spur compensation, and the network functions that this
// build does not support.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "api/pointerarrays.h"
#include "api_test_support.h"

using namespace api_test;

namespace {

class PointerArrays : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        LibInit();
    }
};

TEST_F(PointerArrays, CountsOutsideOneTo255AreRefused) {
    for (const uint32_t count : {0u, 256u, 0xFFFFFFFFu}) {
        Marlix::Api::setLastStatus(kStatusSentinel);
        EXPECT_EQ(HlpPointerArrayNew(count), nullptr) << count;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE) << count;
    }
}

TEST_F(PointerArrays, NewSetAndDelete) {
    void** array = HlpPointerArrayNew(255);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    for (uint32_t i = 0; i < 255; ++i)
        ASSERT_EQ(array[i], nullptr) << i;

    int first = 0;
    int last = 0;
    HlpPointerArraySet(array, 0, &first);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    HlpPointerArraySet(array, 254, &last);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(array[0], &first);
    EXPECT_EQ(array[254], &last);

    HlpPointerArraySet(array, 255, &first);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_INDEX);

    HlpPointerArrayDelete(array);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
}

// Only the exact address of a live array is known: not one inside it, not one deleted.
TEST_F(PointerArrays, UnknownAddressesAreUnsuccessful) {
    void** array = HlpPointerArrayNew(4);
    ASSERT_NE(array, nullptr);
    int value = 0;
    HlpPointerArraySet(array + 1, 0, &value);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    HlpPointerArrayDelete(array + 1);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    HlpPointerArrayDelete(nullptr);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);

    HlpPointerArrayDelete(array);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    HlpPointerArraySet(array, 0, &value);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    HlpPointerArrayDelete(array);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
}

// Arrays belong to the caller until deleted: leaving the library running them does not free them,
// and a registry that goes frees what it still holds (the sanitizer builds see a leak otherwise).
TEST_F(PointerArrays, ArraysOutliveLibExitAndGoWithTheRegistry) {
    void** array = HlpPointerArrayNew(2);
    ASSERT_NE(array, nullptr);
    LibExit();
    HlpPointerArrayDelete(array);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
    LibInit();
    HlpPointerArraySet(array, 1, array);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    HlpPointerArrayDelete(array);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);

    Marlix::Api::PointerArrayRegistry registry;
    EXPECT_NE(registry.create(1), nullptr);
    EXPECT_NE(registry.create(255), nullptr);
}

// Callers are told not to share one array between threads; threads with arrays of their own may
// still meet in the registry.
TEST_F(PointerArrays, ThreadsWithTheirOwnArrays) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures] {
            for (int round = 0; round < 200; ++round) {
                void** array = HlpPointerArrayNew(8);
                HlpPointerArraySet(array, 7, array);
                const bool stored = array != nullptr && array[7] == array;
                HlpPointerArrayDelete(array);
                if (!stored || LibGetLastStatus() != MARLIX_STATUS_SUCCESS)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(PointerArrays, NeedTheLibrary) {
    LibExit();
    EXPECT_EQ(HlpPointerArrayNew(1), nullptr);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
}

double meanOf(const std::vector<double>& samples, std::size_t first, std::size_t step) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = first; i < samples.size(); i += step, ++count)
        sum += samples[i];
    return sum / static_cast<double>(count);
}

void compensate(std::vector<double>& samples, uint16_t phasesToLevel, uint16_t phasesToScale) {
    HlpDoAdcSpurCompensation(samples.data(), samples.size(), phasesToLevel, phasesToScale);
}

// It needs no LibInit and leaves the status of the call before.
TEST(AdcSpurCompensation, WithoutPhasesTheRecordStays) {
    Marlix::Api::setLastStatus(kStatusSentinel);
    const std::vector<double> record = {0.25, -1.5, 3.0e3, 7.125, -0.001, 42.0, 1.0e-6};
    std::vector<double> samples = record;
    compensate(samples, 0, 0);
    for (std::size_t i = 0; i < record.size(); ++i)
        EXPECT_NEAR(samples[i], record[i], 1e-12) << i;
    EXPECT_EQ(LibGetLastStatus(), kStatusSentinel);

    HlpDoAdcSpurCompensation(nullptr, 8, 2, 2);
    HlpDoAdcSpurCompensation(samples.data(), 0, 2, 2);
    EXPECT_EQ(LibGetLastStatus(), kStatusSentinel);
}

// Two converters with their own offsets: each phase ends with the record's mean as its own.
TEST(AdcSpurCompensation, LevellingGivesEveryPhaseTheOverallMean) {
    std::vector<double> samples = {1.0, 5.0, 2.0, 7.0, 3.0, 9.0, 4.0, 11.0};
    const double overall = std::accumulate(samples.begin(), samples.end(), 0.0) / 8.0;
    compensate(samples, 2, 0);
    EXPECT_NEAR(meanOf(samples, 0, 2), overall, 1e-12);
    EXPECT_NEAR(meanOf(samples, 1, 2), overall, 1e-12);
    // The shape within each phase stays: the steps between its samples are those of the record.
    EXPECT_NEAR(samples[2] - samples[0], 1.0, 1e-12);
    EXPECT_NEAR(samples[3] - samples[1], 2.0, 1e-12);
}

// The odd converter has twice the gain of the even one: scaling halves its samples.
TEST(AdcSpurCompensation, ScalingMatchesEveryPhaseToTheFirst) {
    std::vector<double> samples = {1.0, -2.0, -1.0, 2.0, 1.0, -2.0, -1.0, 2.0};
    compensate(samples, 0, 2);
    const std::vector<double> expected = {1.0, -1.0, -1.0, 1.0, 1.0, -1.0, -1.0, 1.0};
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(samples[i], expected[i], 1e-12) << i;

    // A first phase of zeros sets no reference: the next phase does and stays as it is.
    samples = {0.0, 3.0, 2.0, 0.0, -3.0, -2.0, 0.0, 3.0, 2.0, 0.0, -3.0, -2.0};
    compensate(samples, 0, 3);
    EXPECT_NEAR(samples[0], 0.0, 1e-12);
    EXPECT_NEAR(samples[1], 3.0, 1e-12);
    EXPECT_NEAR(samples[2], 3.0, 1e-12);
    EXPECT_NEAR(samples[5], -3.0, 1e-12);
}

// Phases past the end of a short record are empty and skipped; more than 255 phases are walked too.
TEST(AdcSpurCompensation, EmptyPhasesAndManyPhases) {
    std::vector<double> samples = {1.0, 2.0, 6.0};
    compensate(samples, 5, 7);
    for (double sample : samples)
        EXPECT_NEAR(sample, 3.0, 1e-12);

    // A gain step in phase 280 of 300: only a counter that reaches it removes the step.
    std::vector<double> wide(600);
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = (i < 300 ? 1.0 : -1.0) * (i % 300 == 280 ? 4.0 : 1.0);
    compensate(wide, 0, 300);
    EXPECT_NEAR(wide[280], 1.0, 1e-12);
    EXPECT_NEAR(wide[580], -1.0, 1e-12);
    EXPECT_NEAR(wide[279], 1.0, 1e-12);
}

TEST_F(PointerArrays, NetworkFunctionsAreNotSupported) {
    EXPECT_EQ(NetGetAutoDetectEnabled(), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);
    Marlix::Api::setLastStatus(kStatusSentinel);
    EXPECT_EQ(NetSetAutoDetectEnabled(1), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);
    LibExit();
    EXPECT_EQ(NetGetAutoDetectEnabled(), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
    EXPECT_EQ(NetSetAutoDetectEnabled(1), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
}

}  // namespace
