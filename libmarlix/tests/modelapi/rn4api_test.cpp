// The emulated RN4 of the shipped rn4.ini measured through the C interface: its input at the node of
// an RC low-pass driven by a 1 kHz sine of 1.5 V behind 50 Ohm. The library takes 512 codes to full
// scale and the emulated trims leave the gain within 0.05 %, so the fitted amplitude meets the
// circuit's closed form within 0.1 %.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

#include "emulator/rn4/scenariorn4.h"
#include "scenarioapi.h"
#include "sinefit.h"
#include "watchdog.h"

namespace modelapi {
namespace {

constexpr double kRate = 1e6;
constexpr uint64_t kLength = 10000;

// The node of 1 kOhm into 159.155 nF, loaded by the input's 2.1 MOhm, behind 50 Ohm.
double lowPassAmplitude(double sourceVolts) {
    const double omega = 2.0 * std::numbers::pi * 1000.0;
    const std::complex<double> capacitor(0.0, -1.0 / (omega * 159.155e-9));
    const std::complex<double> shunt = capacitor * 2.1e6 / (capacitor + 2.1e6);
    return sourceVolts * std::abs(shunt / (50.0 + 1000.0 + shunt));
}

class Rn4Api : public ScenarioApi {
  protected:
    // The shipped rn4.ini, its keys turned by adjust.
    void plugRn4(const std::function<void(Emulator::Rn4ScenarioKnobs&)>& adjust = {}) {
        rn4 = plug<Emulator::ScenarioRn4>(
            Marlix::Testing::shippedScenario("rn4.ini", [&adjust](Emulator::Scenario& scenario) {
                if (adjust)
                    Marlix::Testing::adjustKeys(scenario, adjust);
            }));
        ASSERT_NE(rn4, nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
    }

    // 1 MHz, 10 000 samples, DC on the 2 V range.
    void setUp(uint32_t mode) {
        ScpSetMeasureMode(scope, mode);
        ScpChSetEnabled(scope, 0, 1);
        ScpChSetCoupling(scope, 0, kDcVolts);
        EXPECT_EQ(ScpChSetRange(scope, 0, 2.0), 2.0);
        EXPECT_EQ(ScpSetSampleFrequency(scope, kRate), kRate);
        EXPECT_EQ(ScpSetRecordLength(scope, kLength), kLength);
    }
    // Half the record before a rising trigger at 0 V with a hysteresis of 5 % of the range, all of
    // it hold-off, 0.1 s time-out.
    void triggerAtZero() {
        ScpSetPreSampleRatio(scope, 0.5);
        ScpSetTriggerHoldOffCount(scope, kLength / 2);
        ScpSetTriggerTimeOut(scope, 0.1);
        ScpChTrSetEnabled(scope, 0, 1);
        ScpChTrSetKind(scope, 0, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, 0, 0, 0.5);
        ScpChTrSetHysteresis(scope, 0, 0, 0.05);
    }

    std::shared_ptr<Emulator::ScenarioRn4> rn4;
};

TEST_F(Rn4Api, FoundAsTheShippedListHoldsIt) {
    plugRn4();
    EXPECT_EQ(deviceName(), "Corvetta RN4");
    EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_INDEX, 0), 18u);
    EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, 0), 18001u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    uint32_t type = 0;
    uint32_t length = sizeof type;
    ASSERT_EQ(ObjIO(scope, 79, nullptr, 0, &type, &length), 1) << LibGetLastStatusStr();
    EXPECT_EQ(type, 0x1003u) << "the RN4's verification";
}

// A common-mode voltage rides on both terminals of the differential input: the test interface reads
// it back, the measurement does not see it.
TEST_F(Rn4Api, BlockMeasurementMeetsTheLowPassClosedForm) {
    plugRn4([](Emulator::Rn4ScenarioKnobs& knobs) { knobs.commonModes = {0.5}; });
    EXPECT_EQ(rn4->path().commonMode(0), 0.5);
    withWatchdog("RN4 block measurement", std::chrono::seconds(120), [&] {
        setUp(kBlock);
        triggerAtZero();
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        const auto log = rn4->setUpLog();
        ASSERT_FALSE(log.empty());
        ASSERT_TRUE(log.back().reading) << log.back().refusal;
        EXPECT_DOUBLE_EQ(log.back().reading->sampleFrequency, kRate);
        EXPECT_EQ(log.back().reading->holdOff, kLength / 2);
        EXPECT_EQ(log.back().reading->postSamples, kLength / 2);

        const std::vector<float> record = fetch(kLength);
        const SineFit fit = leastSquaresSine(record, kRate);
        EXPECT_NEAR(fit.amplitude / lowPassAmplitude(1.5), 1.0, 1e-3) << fit.amplitude;
        EXPECT_NEAR(lowPassAmplitude(1.5), 1.03424, 1e-5);
        EXPECT_NEAR(fit.hertz / 1000.0, 1.0, 1e-5);
        const std::optional<double> crossing = crossingNear(record, kLength / 2);
        ASSERT_TRUE(crossing);
        EXPECT_NEAR(*crossing, 5000.0, 1.0) << "the trigger point";

        // The source turned at run time: half the amplitude at the input.
        Emulator::ScenarioSource half;
        half.amplitude = 0.75;
        half.frequencyHz = 1000.0;
        rn4->path().setSource(half);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        EXPECT_NEAR(leastSquaresSine(fetch(kLength), kRate).amplitude / lowPassAmplitude(0.75), 1.0, 1e-3);
    });
}

TEST_F(Rn4Api, StreamMeasurementMeetsTheSameAmplitude) {
    plugRn4();
    withWatchdog("RN4 stream measurement", std::chrono::seconds(120), [&] {
        setUp(kStream);
        ScpSetPreSampleRatio(scope, 0.0);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        const SineFit fit = leastSquaresSine(fetch(kLength), kRate);
        EXPECT_NEAR(fit.amplitude / lowPassAmplitude(1.5), 1.0, 1e-3) << fit.amplitude;
        EXPECT_NEAR(fit.hertz / 1000.0, 1.0, 1e-5);
        ASSERT_TRUE(rn4->setUpLog().back().reading);
        EXPECT_TRUE(rn4->setUpLog().back().reading->stream);
        ScpStop(scope);
    });
}

}  // namespace
}  // namespace modelapi
