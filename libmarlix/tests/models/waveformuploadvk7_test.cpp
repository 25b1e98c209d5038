/*
 * Checks how a waveform period is repeated to fill the generator's memory. One function gives the
 * number of copies that makes at least 1024 samples in a multiple of 4, and the other writes that
 * many copies back to back.
 */
#include "models/vk7/waveformuploadvk7.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

using namespace Marlix;

namespace {

TEST(UploadRepetitionsVK7, FillsAtLeast1024SamplesInAMultipleOf4) {
    const struct {
        std::uint64_t n;
        std::uint64_t repetitions;
    } rows[] = {
        {6, 172}, {7, 148},  {1000, 2}, {1024, 1}, {4, 256},  {2, 512},     {1, 1024}, {258, 4},
        {513, 4}, {1025, 4}, {1026, 2}, {1027, 4}, {4096, 1}, {0x80000, 1}, {0, 0},
    };
    // For 6 samples, 171 copies reach 1026, which 4 does not divide, so it takes 172 and 1032. An
    // empty period gives 0 copies.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(uploadRepetitionsVK7(row.n), row.repetitions);
    }
}

TEST(UploadRepetitionsVK7, IsTheFewestThatKeepTheMemoryRules) {
    for (std::uint64_t n = 1; n <= 3000; ++n) {
        std::uint64_t fewest = 1;
        // Counts up by brute force as an independent check. It starts from n = 1, because with n =
        // 0 this loop would not end.
        while (fewest * n < 1024 || fewest * n % 4 != 0) {
            ++fewest;
        }
        ASSERT_EQ(uploadRepetitionsVK7(n), fewest) << "n " << n;
    }
}

TEST(ReplicateWaveformVK7, RepeatsThePeriodBackToBack) {
    std::vector<std::uint16_t> period(6);
    std::iota(period.begin(), period.end(), std::uint16_t{0x8000});
    const std::vector<std::uint16_t> memory =
        replicateWaveformVK7(period, uploadRepetitionsVK7(period.size()));
    ASSERT_EQ(memory.size(), 1032u);
    for (std::size_t i = 0; i < memory.size(); ++i) {
        ASSERT_EQ(memory[i], period[i % period.size()]) << "sample " << i;
    }

    std::vector<std::uint16_t> arbitrary(1000);
    std::iota(arbitrary.begin(), arbitrary.end(), std::uint16_t{1});
    const std::vector<std::uint16_t> twice =
        replicateWaveformVK7(arbitrary, uploadRepetitionsVK7(arbitrary.size()));
    ASSERT_EQ(twice.size(), 2000u);
    EXPECT_TRUE(std::equal(arbitrary.begin(), arbitrary.end(), twice.begin()));
    EXPECT_TRUE(std::equal(arbitrary.begin(), arbitrary.end(), twice.begin() + 1000));
}

}  // namespace
