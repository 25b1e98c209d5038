// The VK8's resistance conversion: codes back to the ohms that the start's level conversion turns
// into volts, with safe ground on and off, clamped to the range, and the in-place rewrite to floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "emulator/vk8/vk8ohmnetwork.h"
#include "models/vk8/frontendvk8.h"
#include "models/vk8/ohmconversionvk8.h"

namespace Marlix::Testing::ohmconversionvk8 {
namespace {

// A 2 kOhm range on the 2 V range: 1 MOhm input paths, 1 kOhm in series, the offset source set as
// the start sets it, so that the range's end shows full scale.
OhmConversionVK8 conversion(bool safeGround) {
    OhmConversionVK8 c;
    c.network.b = 1e6;
    c.network.d = 1000;
    c.network.c = 1e6;
    c.network.i = 1e5;
    c.network.k = 10;
    c.ohmRange = 2000;
    c.voltsRange = 2;
    c.network.n = ohmOffsetVoltsVK8(c.network, c.ohmRange, c.voltsRange, safeGround);
    c.network.j = c.network.n;
    c.rawZero = 32768;
    c.rawMax = 65535;
    c.safeGround = safeGround;
    return c;
}

// The code at which the input shows the volts that the start's level conversion gives for ohms.
double codeFor(double ohms, const OhmConversionVK8& c) {
    const double fraction = ohmLevelFractionVK8(c.network, ohms / c.ohmRange, c.ohmRange, c.voltsRange, c.safeGround);
    const double volts = (fraction - 0.5) * 2 * c.voltsRange;
    return c.rawZero + volts / c.voltsRange * (c.rawMax - c.rawZero);
}

TEST(OhmConversionVK8, CodesGiveBackTheOhmsTheNetworkShowsThem) {
    for (const bool safeGround : {true, false}) {
        const OhmConversionVK8 c = conversion(safeGround);
        for (const double ohms : {1.0, 100.0, 999.0, 1999.0}) {
            const double code = codeFor(ohms, c);
            ASSERT_GT(code, c.rawZero) << ohms;
            ASSERT_LT(code, c.rawMax) << ohms;
            EXPECT_NEAR(ohmsFromCodeVK8(code, c), ohms, ohms * 1e-5) << "safe ground " << safeGround;
        }
    }
}

TEST(OhmConversionVK8, ResultsStayWithinNoughtAndTheRange) {
    for (const bool safeGround : {true, false}) {
        const OhmConversionVK8 c = conversion(safeGround);
        struct Case {
            const char* what;
            double code;
            double expected;
        };
        const Case cases[] = {
            {"below zero reads as no volts", 100, 0},
            {"zero", 32768, 0},
            {"full scale", 65535, 2000},
            {"past full scale", 70000, 2000},
        };
        for (const Case& k : cases)
            EXPECT_NEAR(ohmsFromCodeVK8(k.code, c), k.expected, 1e-3) << k.what << " " << safeGround;
        EXPECT_NEAR(codeFor(2000, c), 65535, 1e-6) << "the range's end lies at full scale";
        // A network whose source is off gives negative ohms.
        OhmConversionVK8 off = c;
        off.network.n = 0;
        off.network.j = 0;
        EXPECT_EQ(ohmsFromCodeVK8(40000, off), 0.0F) << safeGround;
    }
    // A network that gives no number at all reads 0.
    OhmConversionVK8 none = conversion(true);
    none.network = {};
    EXPECT_EQ(ohmsFromCodeVK8(32768, none), 0.0F);
}

TEST(OhmConversionVK8, CodesAreRewrittenAsFloatsInPlace) {
    OhmConversionVK8 c = conversion(false);
    c.rawZero = 128;
    c.rawMax = 255;
    const std::vector<std::uint8_t> codes{128, 140, 160, 200, 255};
    std::vector<std::uint8_t> buffer(4 * codes.size());
    std::memcpy(buffer.data(), codes.data(), codes.size());
    convertOhmSamplesVK8(buffer.data(), codes.size(), 1, c);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        float ohms = 0;
        std::memcpy(&ohms, buffer.data() + 4 * i, 4);
        EXPECT_EQ(ohms, ohmsFromCodeVK8(codes[i], c)) << i;
    }
}

// The emulated network with a resistor on the input, its source set as the start sets it for the
// range, read back through the record the calibration carries.
TEST(OhmConversionVK8, EmulatedNetworkReadsBackItsResistor) {
    const Emulator::Vk8OhmNetwork emulated;
    const auto record = Emulator::vk8OhmRecord(emulated);
    struct Case {
        std::uint32_t range;
        double resistor;
    };
    for (const Case c : {Case{0, 50}, Case{4, 1000}, Case{6, 9000}, Case{9, 1e5}, Case{13, 1.5e6}}) {
        for (const bool safeGround : {true, false}) {
            SCOPED_TRACE(testing::Message() << "range " << c.range << " safe ground " << safeGround);
            const OhmRangeMappingVK8 mapping = ohmRangeMappingVK8(c.range);
            OhmConversionVK8 conversion;
            conversion.ohmRange = ohmRangesVK8().at(c.range);
            conversion.voltsRange = voltRangesVK8().at(mapping.voltsRange);
            conversion.rawZero = 8192;
            conversion.rawMax = 16192;
            conversion.safeGround = safeGround;
            const double volts = ohmOffsetVoltsVK8(OhmNetworkVK8::of(record, mapping.subRange, 0), conversion.ohmRange,
                                                   conversion.voltsRange, safeGround);
            const double perCode = emulated.voltsHigh / (emulated.codeHigh - emulated.codeLow);
            const auto code = static_cast<std::uint16_t>(emulated.codeLow + std::floor(volts / perCode));
            ASSERT_LT(code, emulated.codeHigh);
            conversion.network = OhmNetworkVK8::of(record, mapping.subRange, code);
            const double input = Emulator::vk8OhmInputVolts(emulated, code, mapping.subRange, c.resistor, safeGround);
            ASSERT_LT(input, conversion.voltsRange);
            const double rawCode = conversion.rawZero + input / conversion.voltsRange * 8000;
            EXPECT_NEAR(ohmsFromCodeVK8(rawCode, conversion), c.resistor, c.resistor * 1e-4);
        }
    }
}

}  // namespace
}  // namespace Marlix::Testing::ohmconversionvk8
