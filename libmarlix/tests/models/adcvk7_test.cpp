// The VK7 converter's initialisation and gain trim through the library's FX2, read back from the
// emulated converter.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "models/vk7/adcvk7.h"
#include "models/vk7/clockchipvk7.h"
#include "models/vk7generatorbench.h"

namespace Marlix::Testing {
namespace {

// The fine trims as the library packs them: core 0 in the low byte of the first word.
std::array<uint32_t, 2> fineWords(const std::array<uint8_t, 8>& bytes) {
    // Both words start at zero because the loop only ORs bytes in. Core 5, for example, lands in
    // word 1 shifted left by 8.
    std::array<uint32_t, 2> words{};
    for (int core = 0; core < 8; ++core)
        words[core / 4] |= static_cast<uint32_t>(bytes[core]) << (8 * (core % 4));
    return words;
}

// Each test sends settings through `adc` and reads them back from the emulated converter, so the
// checks cover what arrived there and not what the library meant to send.
class AdcVK7Test : public ::testing::Test {
  protected:
    Emulator::EmulatedVk7Converter& converter() { return bench.vk7->converter(); }
    // The records the converter decoded, "0x31 := 0x0002".
    std::vector<std::string> records() {
        // The log also holds entries of other forms. Only those containing " := " are register
        // records, and they keep the order in which the converter logged them.
        std::vector<std::string> out;
        for (const auto& entry : converter().log())
            if (entry.what.find(" := ") != std::string::npos)
                out.push_back(entry.what);
        return out;
    }
    // Registers 0x34 to 0x37 hold two cores each, the even core in the low byte. Core 5 is
    // therefore the high byte of 0x36. A register that was not written reads as 0xFFFF here, so
    // its cores show up as 255, a byte none of the tests expects.
    std::array<uint8_t, 8> sentFineBytes() {
        std::array<uint8_t, 8> bytes{};
        for (int core = 0; core < 8; ++core) {
            const uint16_t word = converter().registerValue(static_cast<uint8_t>(0x34 + core / 2)).value_or(0xFFFF);
            bytes[core] = static_cast<uint8_t>(core % 2 == 0 ? word : word >> 8);
        }
        return bytes;
    }
    // The 0xFFFF for an unwritten register lies far outside the coarse range of 0 to 63, so a
    // missing write cannot pass for a value.
    uint16_t sentCoarse() { return converter().registerValue(0x55).value_or(0xFFFF); }

    // The bench has to stay declared before `adc`: members are built in this order, and `adc` is
    // initialised from the bench's FX2.
    Vk7GeneratorBench bench;
    AdcVK7 adc{*bench.fx2};
};

// Register 0x31 is 00110001 in binary and 10001100, or 0x8C, when reversed. The low value byte
// 0x02 becomes 0x40 in the same way, and 0x0810 goes out as 0x10, 0x08.
TEST(AdcRecordVK7, ValueGoesHighByteFirstAndEveryByteReversed) {
    const std::array<AdcRecordVK7, 2> records{{{0x31, 0x0002}, {0x3A, 0x0810}}};
    EXPECT_EQ(adcRecordBytesVK7(records), (std::vector<uint8_t>{0x8C, 0x00, 0x40, 0x5C, 0x10, 0x08}));
}

TEST(FineTrimVK7, BytesAboveSixtyThreeCountDownFromZero) {
    struct Case {
        uint8_t byte;
        int trim;
    };
    for (const Case c : {Case{0, 0}, Case{63, 63}, Case{64, -63}, Case{126, -1}, Case{127, 0}, Case{128, -63}}) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(decodeFineTrimVK7(c.byte), c.trim);
    }
    // The round trip starts from trims because bytes are not unique: 0 and 127 both decode to trim
    // 0.
    for (int trim = -63; trim <= 63; ++trim)
        EXPECT_EQ(decodeFineTrimVK7(encodeFineTrimVK7(trim)), trim) << trim;
}

TEST_F(AdcVK7Test, InitialisationSendsTheModesTenRecords) {
    ASSERT_TRUE(adc.init(3));
    // Whole vectors are compared, so the order counts, an extra record fails, and both writes to
    // 0x0F must appear.
    EXPECT_EQ(records(), (std::vector<std::string>{"0x00 := 0x0001", "0x31 := 0x0008", "0x3A := 0x0810",
                                                   "0x3B := 0x0402", "0x46 := 0x0000", "0x53 := 0x0004",
                                                   "0x25 := 0x0000", "0x33 := 0x0002", "0x0F := 0x0200",
                                                   "0x0F := 0x0000"}));
}

TEST_F(AdcVK7Test, InitialisationMatchesTheClockChipsMode) {
    ClockChipVK7 clock(*bench.fx2);
    for (const uint32_t mode : {0u, 1u, 3u}) {
        SCOPED_TRACE(mode);
        // The clock is programmed first, so the converter is initialised for a mode the clock chip
        // already runs in. An empty whyNoSamples() then shows that the two agree.
        clock.program(mode, 1, 0, 0);
        ASSERT_TRUE(adc.init(mode));
        EXPECT_EQ(converter().initialisedMode(), static_cast<int>(mode));
        EXPECT_EQ(converter().whyNoSamples(), "");
    }
}

TEST_F(AdcVK7Test, UnitFactorsSendTheCalibratedBytesAndClipTheCoarseByte) {
    // The list holds both 0 and 127, which decode to the same trim. Decoding and encoding again
    // would change one of them, so equality shows that the bytes pass through untouched.
    const std::array<uint8_t, 8> calibrated{0, 63, 64, 127, 20, 100, 5, 70};
    const std::array<double, 2> unit{1.0, 1.0};
    // A null pointer means no correction and must give the same result as two factors of 1.0.
    for (const auto* factors : {&unit, static_cast<const std::array<double, 2>*>(nullptr)}) {
        ASSERT_TRUE(adc.setGain(1, 70, fineWords(calibrated), factors));
        EXPECT_EQ(sentFineBytes(), calibrated);
        EXPECT_EQ(sentCoarse(), 63);
    }
}

// Trims 60 on channel 0 and 0 on channel 1; channel 0 gains 10 fine steps.
TEST_F(AdcVK7Test, CorrectionOnlyOneChannelCannotHoldChangesNothing) {
    const std::array<uint8_t, 8> calibrated{60, 60, 60, 60, 0, 0, 0, 0};
    // One fine step is a gain change of 1/16384. Channel 0 would need 60 + 10 = 70, above the
    // limit of 63, while channel 1 stays within its range.
    const std::array<double, 2> factors{1.0 + 10.0 / 16384.0, 1.0};
    for (const uint32_t mode : {1u, 3u}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(adc.setGain(mode, 32, fineWords(calibrated), &factors));
        EXPECT_EQ(sentFineBytes(), calibrated);
        EXPECT_EQ(sentCoarse(), 32);
    }
}

// In clock mode 0 the same correction moves all eight cores: one coarse step down, then
// round(10 - 25.6) = -16 fine steps.
TEST_F(AdcVK7Test, ModeZeroCorrectsAllCoresFromChannelZero) {
    const std::array<uint8_t, 8> calibrated{60, 60, 60, 60, 0, 0, 0, 0};
    const std::array<double, 2> factors{1.0 + 10.0 / 16384.0, 1.0};
    ASSERT_TRUE(adc.setGain(0, 32, fineWords(calibrated), &factors));
    const uint8_t minus16 = encodeFineTrimVK7(-16);
    // 60 - 16 = 44 for the first four cores and 0 - 16 = -16 for the rest, although channel 1's
    // own factor is 1.0.
    EXPECT_EQ(sentFineBytes(), (std::array<uint8_t, 8>{44, 44, 44, 44, minus16, minus16, minus16, minus16}));
    EXPECT_EQ(sentCoarse(), 31);
}

TEST_F(AdcVK7Test, ModeThreeTrimsOnlyItsFourCores) {
    // Cores 0, 1, 4 and 5 move by five steps, to 5 and 15. The other four sit at the limits, 63
    // and -63, and a correction applied to them would show as a changed byte.
    const std::array<uint8_t, 8> calibrated{10, 10, 63, 63, 10, 10, 64, 64};
    const std::array<double, 2> factors{1.0 - 5.0 / 16384.0, 1.0 + 5.0 / 16384.0};
    ASSERT_TRUE(adc.setGain(3, 32, fineWords(calibrated), &factors));
    EXPECT_EQ(sentFineBytes(), (std::array<uint8_t, 8>{5, 5, 63, 63, 15, 15, 64, 64}));
}

TEST_F(AdcVK7Test, CoarseByteStaysWithinItsRange) {
    // Here both channels run out of range, -60 - 10 = -70, which calls for a coarse step up. The
    // coarse byte is already at 63 and must stay there.
    const std::array<uint8_t, 8> low{encodeFineTrimVK7(-60), 0, 0, 0, encodeFineTrimVK7(-60), 0, 0, 0};
    const std::array<double, 2> lower{1.0 - 10.0 / 16384.0, 1.0 - 10.0 / 16384.0};
    ASSERT_TRUE(adc.setGain(1, 63, fineWords(low), &lower));
    EXPECT_EQ(sentCoarse(), 63);
    // The opposite end: 60 + 10 = 70 calls for a coarse step down from 0, which must not wrap
    // below zero.
    const std::array<uint8_t, 8> high{60, 0, 0, 0, 60, 0, 0, 0};
    const std::array<double, 2> higher{1.0 + 10.0 / 16384.0, 1.0 + 10.0 / 16384.0};
    ASSERT_TRUE(adc.setGain(1, 0, fineWords(high), &higher));
    EXPECT_EQ(sentCoarse(), 0);
}

// Calibrated at 25 °C, running at 35 °C with a drift of 1e-4 per °C: every core in use is trimmed
// 16 steps lower and runs within one fine step of its nominal gain again.
TEST_F(AdcVK7Test, TemperatureCorrectionBringsTheCoresBackToNominalGain) {
    const auto& model = converter().model();
    // The calibrated trims and the gains checked at the end must use the same range, since the
    // model looks both up by it.
    const int range = 4;
    std::array<uint8_t, 8> calibrated{};
    for (int core = 0; core < 8; ++core)
        calibrated[core] = encodeFineTrimVK7(model.calibratedFine(core, range));
    bench.vk7->setTemperature(model.calibrationTemperature + 10.0);
    // Ten degrees at 1e-4 make a factor of 0.999, which is 16.384 fine steps and rounds to 16. The
    // remaining 0.384 of a step is why the gain is only expected to be within one step.
    const double factor = 1.0 - model.gainDriftPerDegree * 10.0;
    const std::array<double, 2> factors{factor, factor};
    for (const uint32_t mode : {0u, 1u, 3u}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(adc.setGain(mode, Emulator::kVk7CoarseCentre, fineWords(calibrated), &factors));
        EXPECT_EQ(sentCoarse(), Emulator::kVk7CoarseCentre);
        for (int core = 0; core < 8; ++core) {
            // Mode 3 uses cores 0, 1, 4 and 5. The others keep their calibrated trim and still
            // carry the drift, so their gain is not checked.
            const bool inUse = mode != 3 || core % 4 < 2;
            EXPECT_EQ(converter().fineTrim(core), model.calibratedFine(core, range) - (inUse ? 16 : 0)) << core;
            if (inUse) {
                EXPECT_LT(std::abs(converter().coreGain(core, range) - 1.0), 1.0 / 16384.0) << core;
            }
        }
    }
}

}  // namespace
}  // namespace Marlix::Testing
