// A converter that never reports ready fails the VK8's construction after its thousand polls.
#include <gtest/gtest.h>

#include <stdexcept>

#include "models/vk8bench.h"

namespace Marlix::Testing {
namespace {

TEST(Vk8ConverterReady, AConverterNeverReadyEndsTheConstructionWithTimeout) {
    Vk8Bench bench;
    bench.board->keepConverterNotReady(true);
    try {
        bench.build();
        ADD_FAILURE() << "the construction must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Timeout!");
    }
    std::size_t polls = 0;
    for (const auto& r : bench.device->requestLog())
        if (r.input.size() >= 4 && r.input[0] == 'r' && r.input[1] == 8)
            ++polls;
    EXPECT_EQ(polls, 1000U);
}

}  // namespace
}  // namespace Marlix::Testing
