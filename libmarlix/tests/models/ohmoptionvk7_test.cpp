// The level-3 resistance option's configuration command on the emulated VK7.
#include <gtest/gtest.h>

#include <array>

#include "models/vk7/ohmoptionvk7.h"
#include "models/vk7generatorbench.h"

namespace Marlix::Testing {
namespace {

TEST(OhmOptionVK7, ConfigurationReachesTheOptionWordByWord) {
    Vk7GeneratorBench bench;
    // The words mix unequal bytes with the extremes 0xFFFF and 0x8000, so swapped bytes, a wrong
    // order or a lost top bit would show.
    const std::array<uint16_t, 5> config{0x0102, 0xA0B0, 3, 0xFFFF, 0x8000};
    EXPECT_TRUE(configureOhmOptionVK7(*bench.fx2->usbIo(), config));
    // Has to stop the test when no configuration arrived, because the next line dereferences the
    // optional.
    ASSERT_TRUE(bench.vk7->ohmOptionConfig().has_value());
    EXPECT_EQ(*bench.vk7->ohmOptionConfig(), config);
}

TEST(OhmOptionVK7, RefusedConfigurationIsFalse) {
    Vk7GeneratorBench bench;
    bench.vk7->setOhmOptionAcknowledged(false);
    EXPECT_FALSE(configureOhmOptionVK7(*bench.fx2->usbIo(), {1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace Marlix::Testing
