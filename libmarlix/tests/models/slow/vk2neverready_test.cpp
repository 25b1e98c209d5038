// The VK2's factory on an FPGA that never presents its ready value: 10 001 reads compared, one more,
// then the factory ends.
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "models/vk2bench.h"

namespace Marlix::Testing {
namespace {

TEST(Vk2FactorySlow, NeverReadyEndsAfter10002Reads) {
    Vk2Bench bench;
    bench.vk2->setReadyAfterReads(std::nullopt);
    EXPECT_EQ(bench.bench.failure<EInitializationFailed>(), "FPGA magic value");
    EXPECT_EQ(bench.vk2->readyReads(), 10002u);
    EXPECT_FALSE(bench.bench.oscilloscope);
    // Ready on the last compared read still goes on.
    Vk2Bench late;
    late.vk2->setReadyAfterReads(10000);
    late.create();
    EXPECT_EQ(late.vk2->readyReads(), 10001u);
}

}  // namespace
}  // namespace Marlix::Testing
