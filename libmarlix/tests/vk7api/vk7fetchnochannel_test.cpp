// A VK7 record fetched through the exported functions with no channel buffer at all, after the
// time-out took it before its pre-samples were all measured: the fetch answers the record's length,
// as a fetch of its channels does, and takes the record, so the next one comes whole.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "vk7api/vk7apibench.h"

namespace vk7api {
namespace {

using namespace std::chrono_literals;

constexpr double kSampleFrequency = 1e5;
constexpr uint64_t kRecordLength = 5000;
// 3250 pre-samples take 32.5 ms; the time-out of 10 ms comes before they are all measured.
// Had they all been, the fetch would still have to answer the whole record.
constexpr double kPreSampleRatio = 0.65;

TEST_F(Vk7Api, AFetchOfNoChannelAnswersTheWholeRecord) {
    withWatchdog("a fetch of no channel", 120s, [this] {
        plug(shippedScenario("vk7.ini"));
        setUp(kBlock, 12, kSampleFrequency, kRecordLength);
        ASSERT_EQ(ScpGetSampleFrequency(scope), kSampleFrequency);
        ASSERT_EQ(ScpSetPreSampleRatio(scope, kPreSampleRatio), kPreSampleRatio);
        ASSERT_TRUE(measure());
        std::array<float*, 2> none{};
        EXPECT_EQ(ScpGetData(scope, none.data(), 2, 0, kRecordLength), kRecordLength);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);

        ASSERT_TRUE(measure());
        fetch(kRecordLength);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    });
}

}  // namespace
}  // namespace vk7api
