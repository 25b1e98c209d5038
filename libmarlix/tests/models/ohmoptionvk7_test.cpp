// The level-3 resistance option's configuration command on the emulated VK7.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "models/vk7/ohmoptionvk7.h"
#include "models/vk7generatorbench.h"

namespace Marlix::Testing {
namespace {

TEST(OhmOptionVK7, ConfigurationReachesTheOptionWordByWord) {
    Vk7GeneratorBench bench;
    const std::array<uint16_t, 5> config{0x0102, 0xA0B0, 3, 0xFFFF, 0x8000};
    EXPECT_TRUE(configureOhmOptionVK7(*bench.fx2->usbIo(), config));
    ASSERT_TRUE(bench.vk7->ohmOptionConfig().has_value());
    EXPECT_EQ(*bench.vk7->ohmOptionConfig(), config);
}

TEST(OhmOptionVK7, RefusedConfigurationIsFalse) {
    Vk7GeneratorBench bench;
    bench.vk7->setOhmOptionAcknowledged(false);
    EXPECT_FALSE(configureOhmOptionVK7(*bench.fx2->usbIo(), {1, 2, 3, 4, 5}));
}

// A level-3 resistance calibration with only the source converter's span filled in.
std::array<uint8_t, 32> sourceSpan(uint16_t lowest, uint16_t highest, float fullScale) {
    std::array<uint8_t, 32> calibration{};
    std::memcpy(calibration.data() + 12, &lowest, 2);
    std::memcpy(calibration.data() + 14, &highest, 2);
    std::memcpy(calibration.data() + 16, &fullScale, 4);
    return calibration;
}

TEST(OhmOptionVK7, SourceCodeStaysInsideItsSpan) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        uint16_t lowest, highest;
        float fullScale;
        double volts;
        uint16_t code;
        double set;
    };
    // 2.5 V over 1000 codes: 2.5 mV a code.
    const Case cases[]{
        {"over half a code", 24, 1024, 2.5f, 0.0013, 25, 0.0025},
        {"under half a code", 24, 1024, 2.5f, 0.0012, 24, 0.0},
        {"full scale", 24, 1024, 2.5f, 2.5, 1024, 2.5},
        {"beyond full scale", 24, 1024, 2.5f, inf, 1024, 2.5},
        {"not a number", 24, 1024, 2.5f, nan, 24, 0.0},
        {"no span", 500, 500, 2.5f, 1.0, 500, 0.0},
        {"reversed span", 1024, 24, 2.5f, 1.0, 1024, 0.0},
        {"no full scale", 24, 1024, 0.0f, 1.0, 24, 0.0},
        {"full scale not a number", 24, 1024, std::nanf(""), 1.0, 24, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OhmSourceSettingVK7 setting = ohmSourceSettingVK7(sourceSpan(c.lowest, c.highest, c.fullScale), c.volts);
        EXPECT_EQ(setting.code, c.code);
        EXPECT_NEAR(setting.volts, c.set, 1e-12);
    }
}

}  // namespace
}  // namespace Marlix::Testing
