// The emulated LQ930 of the shipped lq930.ini measured through the C interface: a stream-only
// instrument that the interface opens on the block mode emulated over its stream. Its input sits at
// the node of an RC low-pass driven by a 1 kHz sine of 1.5 V behind 50 Ohm; the emulated converter
// has gain and offset errors of its own per range set and clock, which only the calibration words
// of that set and clock cancel, so an amplitude within 0.2 % shows the library read the right ones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include "lq930scenario.h"
#include "sinefit.h"
#include "watchdog.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace modelapi::lq930api {
namespace {

constexpr uint64_t kLength = 10000;

// The node of 1 kOhm into 159.155 nF, loaded by the input's 1 MOhm, behind 50 Ohm.
double lowPassAmplitude(double sourceVolts, double hertz) {
    const double omega = 2.0 * std::numbers::pi * hertz;
    const std::complex<double> capacitor(0.0, -1.0 / (omega * 159.155e-9));
    const std::complex<double> shunt = capacitor * 1e6 / (capacitor + 1e6);
    return sourceVolts * std::abs(shunt / (50.0 + 1000.0 + shunt));
}

class Lq930Api : public Lq930Scenario {
  protected:
    // One stream record at the rate and range: its samples, and the stream stopped.
    std::vector<float> streamRecord(double rate, double range) {
        setUp(kStream, rate, range, kLength);
        EXPECT_NE(ScpStart(scope), 0) << LibGetLastStatusStr();
        std::vector<float> record = nextStreamRecord(kLength);
        EXPECT_EQ(record.size(), kLength);
        ScpStop(scope);
        return record;
    }
};

TEST_F(Lq930Api, FoundAsTheShippedListHoldsItAndOpenedWithBlockMode) {
    plugLq930();
    EXPECT_EQ(deviceName(), "LQ930");
    EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_INDEX, 0), 19u);
    EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, 0), 19001u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(ScpGetMeasureModes(scope), kStream | kBlock) << "the wrapper adds block mode";
    uint32_t type = 0;
    uint32_t length = sizeof type;
    ASSERT_EQ(ObjIO(scope, 79, nullptr, 0, &type, &length), 1) << LibGetLastStatusStr();
    // The block-mode wrapper passes device requests on to the LQ930 itself.
    EXPECT_EQ(type, 0x1007u);
}

TEST_F(Lq930Api, CapabilitiesFollowTheEeprom) {
    const struct {
        const char* name;
        double maxSampleFrequency;
        uint32_t recordLengthMax;
        std::optional<uint32_t> vendorId;
        uint64_t triggerKinds;
        uint32_t windowConditions;
        double bandwidth;
        uint64_t blockLengthMax;
        uint32_t vendor;
    } cases[] = {
        {"as shipped", 250e3, 0x100000, 7, 0xF, 5, 200e3, 0x100000, 7},
        {"slow converter", 2e5, 0x100000, 7, 3, 0, 25e3, 0x100000, 7},
        {"short memory", 250e3, 0xFFFFF, 7, 3, 0, 200e3, 0xFFFFF, 7},
        {"long memory", 250e3, 0x200000, 7, 3, 0, 200e3, 0x100000, 7},
        {"no vendor", 250e3, 0x100000, std::nullopt, 0xF, 5, 200e3, 0x100000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Emulator::Lq930CalibrationOptions options;
        options.maxSampleFrequency = c.maxSampleFrequency;
        options.recordLengthMax = c.recordLengthMax;
        options.vendorId = c.vendorId;
        plugLq930(options);
        EXPECT_EQ(ScpChTrGetKindsEx(scope, 0, kBlock), c.triggerKinds);
        for (const uint64_t kind : {1ull << 0, 1ull << 2, 1ull << 3})
            EXPECT_EQ(ScpChTrGetConditionsEx(scope, 0, kBlock, kind), kind > 2 ? c.windowConditions : 0u) << kind;
        std::vector<double> bandwidths(4);
        ASSERT_EQ(ScpChGetBandwidths(scope, 0, bandwidths.data(), 4), 1u);
        EXPECT_EQ(bandwidths[0], c.bandwidth);
        EXPECT_EQ(ScpGetRecordLengthMaxEx(scope, kBlock, 16), c.blockLengthMax);
        EXPECT_EQ(DevGetVendorId(scope), c.vendor);
        unplug();
    }
}

TEST_F(Lq930Api, CalibrationErrorsRefuseTheInstrument) {
    using Emulator::Lq930CalibrationVariant;
    for (const Lq930CalibrationVariant variant :
         {Lq930CalibrationVariant::NoScope, Lq930CalibrationVariant::ChannelNumberOne,
          Lq930CalibrationVariant::ShortDataMax}) {
        SCOPED_TRACE(static_cast<int>(variant));
        Emulator::Lq930CalibrationOptions options;
        options.variant = variant;
        served = std::make_unique<Marlix::Testing::ServedScenario>(
            Marlix::Testing::shippedScenario("lq930.ini", [&options](Emulator::Scenario& scenario) {
                Emulator::EepromContent& eeprom = *scenario.instruments.at(0).eeprom;
                eeprom.modelChunks.clear();
                Emulator::addLq930Calibration(eeprom, Emulator::Lq930BoardModel::standard(), options);
            }));
        LibInit();
        LstUpdate();
        ASSERT_EQ(LstGetCount(), 1u);
        EXPECT_EQ(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0), 0u);
        unplug();
    }
}

TEST_F(Lq930Api, StreamAtEitherClockMeetsTheLowPassClosedForm) {
    plugLq930();
    EXPECT_NEAR(lowPassAmplitude(1.5, 1000.0), 1.03397, 1e-5);
    withWatchdog("LQ930 streams", std::chrono::seconds(120), [&] {
        for (const auto& [rate, clock] : {std::pair{100e3, 1}, std::pair{125e3, 0}}) {
            SCOPED_TRACE(rate);
            const SineFit fit = leastSquaresSine(streamRecord(rate, 2.0), rate);
            EXPECT_NEAR(fit.amplitude / lowPassAmplitude(1.5, 1000.0), 1.0, 2e-3) << fit.amplitude;
            EXPECT_NEAR(fit.hertz / 1000.0, 1.0, 1e-5);
            const auto log = lq930->setUpLog();
            ASSERT_TRUE(log.back().reading) << log.back().refusal;
            EXPECT_EQ(log.back().reading->clockSelect, clock);
            EXPECT_EQ(log.back().reading->rangeSet, 0);
            EXPECT_EQ(log.back().reading->sampleFrequency, rate);
        }

        // 300 V at 50 Hz on the 400 V range: the second range set.
        Emulator::ScenarioSource mains;
        mains.amplitude = 300.0;
        mains.frequencyHz = 50.0;
        lq930->path().setSource(mains);
        const SineFit fit = leastSquaresSine(streamRecord(100e3, 400.0), 100e3);
        EXPECT_NEAR(lowPassAmplitude(300.0, 50.0), 299.27, 5e-3);
        EXPECT_NEAR(fit.amplitude / lowPassAmplitude(300.0, 50.0), 1.0, 1e-3) << fit.amplitude;
        EXPECT_EQ(lq930->setUpLog().back().reading->rangeSet, 1);
    });
}

// Without "ECHN" the nominal full-scale codes stand in: the sine reads about as calibrated, not
// as a flat 0 V.
TEST_F(Lq930Api, WithoutChannelCalibrationTheStreamStillReadsTheSine) {
    Emulator::Lq930CalibrationOptions options;
    options.variant = Emulator::Lq930CalibrationVariant::NoChannel;
    plugLq930(options);
    withWatchdog("LQ930 uncalibrated stream", std::chrono::seconds(120), [&] {
        const std::vector<float> record = streamRecord(100e3, 2.0);
        EXPECT_EQ(ScpChGetDataRawValueMin(scope, 0), -819);
        EXPECT_EQ(ScpChGetDataRawValueMax(scope, 0), 819);
        const SineFit fit = leastSquaresSine(record, 100e3);
        EXPECT_NEAR(fit.amplitude, 1.0, 0.1) << "the converter's own gain error is left";
    });
}

TEST_F(Lq930Api, BlockModeOverTheStreamTriggersAtTheCrossing) {
    plugLq930();
    withWatchdog("LQ930 block over stream", std::chrono::seconds(120), [&] {
        // The raw limits the wrapper reads are those of the range and clock once a stream ran.
        streamRecord(100e3, 2.0);
        setUp(kBlock, 100e3, 2.0, kLength);
        // Half the record before the trigger, all of it hold-off, so the whole record is valid.
        ScpSetPreSampleRatio(scope, 0.5);
        ScpSetTriggerHoldOffCount(scope, kLength / 2);
        ScpChTrSetEnabled(scope, 0, 1);
        ScpChTrSetKind(scope, 0, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, 0, 0, 0.5);
        ScpChTrSetHysteresis(scope, 0, 0, 0.05);
        std::atomic<int> dataReady{0};
        ScpSetCallbackDataReady(
            scope, [](void* count) { static_cast<std::atomic<int>*>(count)->fetch_add(1); }, &dataReady);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        const std::vector<float> record = fetch(kLength);
        // The wrapper stops the stream at the record's end: nothing more comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ScpSetCallbackDataReady(scope, nullptr, nullptr);
        EXPECT_EQ(dataReady.load(), 1);
        EXPECT_EQ(ScpGetValidPreSampleCount(scope), kLength / 2);
        EXPECT_NEAR(leastSquaresSine(record, 100e3).amplitude / lowPassAmplitude(1.5, 1000.0), 1.0, 2e-3);
        const std::optional<double> crossing = crossingNear(record, kLength / 2);
        ASSERT_TRUE(crossing);
        EXPECT_NEAR(*crossing, 5000.0, 1.0) << "the trigger point";
    });
}

}  // namespace
}  // namespace modelapi::lq930api
