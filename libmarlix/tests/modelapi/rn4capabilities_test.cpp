// The RN4's capabilities and identity through the C interface, over each of the emulated EEPROM's
// variants: the maxima from "ESFB" and "ESFS" (100 MHz and 10 MHz when absent or short, both 0
// without "ESCP"), the identity from "EIDT" alone (none from a record too short for its fields), and
// the fixed records of the model.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "emulator/rn4/scenariorn4.h"
#include "scenarioapi.h"

namespace modelapi {
namespace {

// Each test rebuilds the EEPROM through plugVariant and then queries the opened oscilloscope. A
// failed opening is no fatal failure there and leaves scope at 0, so the tests assert it before
// going on.
class Rn4Capabilities : public ScenarioApi {
  protected:
    void plugVariant(Emulator::Rn4EepromVariant variant) {
        const auto scenario = Marlix::Testing::shippedScenario("rn4.ini", [variant](Emulator::Scenario& s) {
            Emulator::EepromContent& eeprom = *s.instruments.at(0).eeprom;
            // Emptied first, so that no chunk of the shipped scenario stays beside those the
            // variant writes.
            eeprom.modelChunks.clear();
            Emulator::addRn4Calibration(eeprom, Emulator::Rn4BoardModel::standard(), variant);
        });
        plug<Emulator::ScenarioRn4>(scenario);
        openOscilloscope();
    }
    // The mode goes in as an argument, so the answer does not depend on the measure mode set on
    // the oscilloscope.
    double verified(double hertz, uint32_t mode) {
        const uint8_t enabled = 1;
        return ScpVerifySampleFrequencyEx(scope, hertz, mode, 10, &enabled, 1);
    }
};

TEST_F(Rn4Capabilities, MaximaAndIdentityFollowTheEepromVariant) {
    using Emulator::Rn4EepromVariant;
    // Rates and identity vary independently: a short block maximum moves only the block rate to
    // 100 MHz, and a missing scope record leaves the serial number readable.
    const struct {
        Rn4EepromVariant variant;
        double block;
        double stream;
        uint32_t serial;
    } cases[] = {
        {Rn4EepromVariant::Valid, 50e6, 5e6, 18001},
        {Rn4EepromVariant::ShortBlockMaximum, 100e6, 5e6, 18001},
        {Rn4EepromVariant::NoScope, 0.0, 0.0, 18001},
        {Rn4EepromVariant::NoIdentity, 50e6, 5e6, 0},
        {Rn4EepromVariant::ShortIdentity, 50e6, 5e6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        plugVariant(c.variant);
        ASSERT_NE(scope, 0u);
        if (c.block > 0.0) {
            // A request far above every maximum comes back as the maximum itself, 50 MHz for the
            // valid EEPROM.
            EXPECT_EQ(verified(1e12, kBlock), c.block);
            EXPECT_EQ(verified(1e12, kStream), c.stream);
            // The lowest rate is 100 MHz / 2^30, exact in a double, whichever maximum the EEPROM
            // gives.
            for (const uint32_t mode : {kBlock, kStream})
                EXPECT_EQ(verified(1e-6, mode), 0.09313225746154785) << mode;
        } else {
            // The getter answers for the mode in effect, so each mode is set before its maximum is
            // read.
            ScpSetMeasureMode(scope, kBlock);
            EXPECT_EQ(ScpGetSampleFrequencyMax(scope), 0.0);
            ScpSetMeasureMode(scope, kStream);
            EXPECT_EQ(ScpGetSampleFrequencyMax(scope), 0.0);
        }
        EXPECT_EQ(DevGetSerialNumber(scope), c.serial);
        if (c.serial == 0) {
            EXPECT_EQ(DevGetVendorId(scope), 0u);
            EXPECT_EQ(DevGetCalibrationDate(scope), 0u);
        }
        // The next plug needs the library ended and the old bus gone; after a fatal failure
        // TearDown does this instead.
        unplug();
    }
}

TEST_F(Rn4Capabilities, OneDifferentialChannelOfTwelveRanges) {
    plugVariant(Emulator::Rn4EepromVariant::Valid);
    ASSERT_NE(scope, 0u);
    EXPECT_EQ(ScpGetChannelCount(scope), 1u);
    EXPECT_EQ(ScpGetRecordLengthMaxEx(scope, kBlock, 10), 1048576u);
    const uint64_t stream = ScpGetRecordLengthMaxEx(scope, kStream, 10);
    EXPECT_GT(stream, 0u);
    EXPECT_NE(stream, 1048576u) << "the driver's stream buffer sets it";
    EXPECT_EQ(ScpGetTriggerHoldOffCountMaxEx(scope, kBlock), 4194303u);
    EXPECT_EQ(ScpChGetConnectorType(scope, 0), 2u);
    EXPECT_EQ(ScpChIsDifferential(scope, 0), 1);
    EXPECT_EQ(ScpChGetImpedance(scope, 0), 2.1e6);
    std::vector<double> bandwidths(4);
    ASSERT_EQ(ScpChGetBandwidths(scope, 0, bandwidths.data(), 4), 1u);
    EXPECT_EQ(bandwidths[0], 50e6);
    std::vector<double> ranges(16);
    // Room for 16, so a surplus range would show in the count; the unused tail is cut before
    // comparing.
    ASSERT_EQ(ScpChGetRanges(scope, 0, ranges.data(), 16), 12u);
    ranges.resize(12);
    EXPECT_EQ(ranges, (std::vector<double>{0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80, 200, 400, 800}));
    EXPECT_EQ(ScpChTrGetKindsEx(scope, 0, kBlock), 0xFu);
    EXPECT_EQ(ScpChGetDataRawValueMin(scope, 0), 0);
    // 1023 is 2^10 - 1, the top of an unsigned 10-bit code.
    EXPECT_EQ(ScpChGetDataRawValueMax(scope, 0), 1023);
}

}  // namespace
}  // namespace modelapi
