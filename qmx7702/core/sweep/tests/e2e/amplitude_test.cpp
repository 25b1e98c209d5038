// The program's voltage is peak to peak from the set-up to the generator: through the library the
// emulated VK7 plays half of it as its peak, and a direct-wired measurement reads the same source
// voltage through the library as the simulated instrument gives.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/document/measurementdata.h"
#include "core/sweep/headlesssweep.h"
#include "core/sweep/libmarlix.h"
#include "core/sweep/tests/e2e/library_fixture.h"
#include "core/sweep/vk7hardware.h"

namespace {

// The generator straight at both inputs, without noise, each measurement as fast as it computes.
constexpr const char* kDirectWiring = R"([Instrument VK7]
ProductId=0x1B
SerialNumber=27001
FirmwareVersion=2.2.12.0
Model=VK7
EepromSerialNumber=27001
EepromVariant=Valid
Circuit=direct
Noise=0
TimeScale=0
)";

constexpr double kAmplitudeVolts = 10.0;
// The generator's 50 Ω into both inputs of 1 MΩ.
const double kDivider = 500e3 / (500e3 + 50.0);

class DirectWiredThroughTheLibrary : public TLibraryOnTheEmulator {
  protected:
    void SetUp() override {
        TLibraryOnTheEmulator::SetUp();
        UseScenario(kDirectWiring);
    }
};

TMeasurementData measuredWith(const THeadlessSweepOptions& options) {
    TMeasurementData measurement;
    measurement.Config.SetStages({{1000.0, 100000.0, 1, 3}});
    measurement.Config.Voltage = kAmplitudeVolts;
    const THeadlessSweepReport report = RunHeadlessSweep(measurement, options);
    EXPECT_EQ(report.Error, "");
    EXPECT_EQ(report.Result, kResultDone);
    return measurement;
}

TEST_F(DirectWiredThroughTheLibrary, TheGeneratorPlaysHalfTheVoltageAsItsPeak) {
    TVK7Hardware hardware;
    ASSERT_TRUE(hardware.Open());
    double volts = kAmplitudeVolts;
    ASSERT_TRUE(hardware.SetAmplitude(volts));
    EXPECT_DOUBLE_EQ(volts, kAmplitudeVolts);
    EXPECT_DOUBLE_EQ(LibMarlix.GenGetAmplitude(hardware.GetGeneratorHandle()), kAmplitudeVolts / 2);
    volts = 0.0;
    ASSERT_TRUE(hardware.GetAmplitude(volts));
    EXPECT_DOUBLE_EQ(volts, kAmplitudeVolts);
    hardware.Close();
}

TEST_F(DirectWiredThroughTheLibrary, TheSourceVoltageIsTheSimulatedInstrumentsWithinOnePercent) {
    THeadlessSweepOptions library;
    library.Instrument = [] { return std::make_unique<TVK7Hardware>(); };
    library.Timing = EmulatorTiming();
    const TMeasurementData measured = measuredWith(library);
    THeadlessSweepOptions simulated;
    simulated.Seed = 1;
    simulated.Timing = EmulatorTiming();
    const TMeasurementData reference = measuredWith(simulated);
    ASSERT_EQ(measured.GetPointCount(), 3);
    ASSERT_EQ(reference.GetPointCount(), 3);
    const double rms = kAmplitudeVolts / 2 / std::numbers::sqrt2;
    for (std::int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(measured.GetPoint(i)->Frequency);
        EXPECT_NEAR(measured.GetPoint(i)->U1, rms * kDivider, 0.01 * rms);
        EXPECT_NEAR(measured.GetPoint(i)->U1, reference.GetPoint(i)->U1, 0.01 * reference.GetPoint(i)->U1);
    }
}

}  // namespace
