// The emulated VK2 and VK2D of the shipped vk2.ini, vk2d.ini and vk2-ohm.ini measured through the C
// interface: four inputs along a ladder of three RC low-pass sections driven by a 1 kHz sine, and
// resistors on the inputs for the resistance ranges and the connection test. The ratios of the
// channels cross three ranges, so each range's own calibration entries must be used; the ladder's
// closed form, with the inputs' impedance, gives what they must be.
#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <numeric>
#include <vector>

#include "emulator/vk2/scenariovk2.h"
#include "scenarioapi.h"
#include "stressrounds.h"
#include "watchdog.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace modelapi::vk2api {
namespace {

using namespace std::chrono_literals;

constexpr double kRate = 195312.5;  // the highest at 16 bits
constexpr uint64_t kLength = 12500;  // 64 periods of 1 kHz
constexpr uint64_t kOhmsCoupling = 1u << 4;

// The ladder's node voltages over the terminal's, at 1 kHz, each node loaded by an input.
std::vector<std::complex<double>> ladderRatios(double inputOhms) {
    const double omega = 2.0 * std::numbers::pi * 1000.0;
    const std::complex<double> capacitor(0.0, -1.0 / (omega * 159.155e-9));
    const auto parallel = [](std::complex<double> a, std::complex<double> b) { return a * b / (a + b); };
    const std::complex<double> z3 = parallel(capacitor, inputOhms);
    const std::complex<double> z2 = parallel(parallel(capacitor, inputOhms), 1000.0 + z3);
    const std::complex<double> z1 = parallel(parallel(capacitor, inputOhms), 1000.0 + z2);
    const std::complex<double> r1 = z1 / (1000.0 + z1);
    const std::complex<double> r2 = r1 * z2 / (1000.0 + z2);
    return {r1, r2, r2 * z3 / (1000.0 + z3)};
}

double decibels(std::complex<double> ratio) { return 20.0 * std::log10(std::abs(ratio)); }
double degrees(std::complex<double> ratio) { return std::arg(ratio) * 180.0 / std::numbers::pi; }

// The 1 kHz component of a record of whole periods.
std::complex<double> phasor(const std::vector<float>& x) {
    std::complex<double> sum;
    for (std::size_t k = 0; k < x.size(); ++k)
        sum += static_cast<double>(x[k]) * std::polar(1.0, -2.0 * std::numbers::pi * 1000.0 * k / kRate);
    return 2.0 * sum / static_cast<double>(x.size());
}

class Vk2Api : public ScenarioApi {
  protected:
    void plugVk2(const char* file, const std::function<void(Emulator::Vk2ScenarioKnobs&)>& adjust = {}) {
        vk2 = plug<Emulator::ScenarioVk2>(Marlix::Testing::shippedScenario(file, [&adjust](Emulator::Scenario& s) {
            if (adjust)
                Marlix::Testing::adjustKeys(s, adjust);
        }));
        ASSERT_NE(vk2, nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
    }

    // 16 bits, block mode, every channel DC on its range, channel 0 rising at 0 V.
    void setUpLadder() {
        ScpSetMeasureMode(scope, kBlock);
        EXPECT_EQ(ScpSetResolution(scope, 16), 16);
        EXPECT_EQ(ScpSetSampleFrequency(scope, kRate), kRate);
        EXPECT_EQ(ScpSetRecordLength(scope, kLength), kLength);
        const double ranges[] = {2.0, 0.8, 0.4, 0.4};
        for (uint16_t ch = 0; ch < 4; ++ch) {
            ScpChSetEnabled(scope, ch, 1);
            ScpChSetCoupling(scope, ch, kDcVolts);
            EXPECT_EQ(ScpChSetRange(scope, ch, ranges[ch]), ranges[ch]);
        }
        ScpSetPreSampleRatio(scope, 0.0);
        ScpSetTriggerHoldOffCount(scope, UINT64_MAX);
        ScpSetTriggerTimeOut(scope, 0.1);
        ScpChTrSetEnabled(scope, 0, 1);
        ScpChTrSetKind(scope, 0, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, 0, 0, 0.5);
        ScpChTrSetHysteresis(scope, 0, 0, 0.05);
    }

    std::vector<std::vector<float>> fetchAll(uint64_t length) {
        std::vector<std::vector<float>> data(4, std::vector<float>(length));
        float* buffers[] = {data[0].data(), data[1].data(), data[2].data(), data[3].data()};
        EXPECT_EQ(ScpGetData(scope, buffers, 4, 0, length), length) << LibGetLastStatusStr();
        return data;
    }

    void expectLadder(double inputOhms, const double (&published)[3][2]) {
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        const auto log = vk2->setUpLog();
        ASSERT_FALSE(log.empty());
        ASSERT_TRUE(log.back().reading) << log.back().refusal;
        EXPECT_DOUBLE_EQ(log.back().reading->sampleFrequency, kRate);
        EXPECT_EQ(log.back().reading->resolutionBits, 16);
        const auto data = fetchAll(kLength);
        const std::complex<double> terminal = phasor(data[0]);
        EXPECT_NEAR(std::abs(terminal) / 1.4537, 1.0, 1e-3) << std::abs(terminal);
        const std::vector<std::complex<double>> expected = ladderRatios(inputOhms);
        for (std::size_t i = 0; i < 3; ++i) {
            const std::complex<double> ratio = phasor(data[i + 1]) / terminal;
            EXPECT_NEAR(decibels(ratio), decibels(expected[i]), 0.01) << "channel " << i + 1;
            EXPECT_NEAR(degrees(ratio), degrees(expected[i]), 0.05) << "channel " << i + 1;
            EXPECT_NEAR(decibels(expected[i]), published[i][0], 1e-4);
            EXPECT_NEAR(degrees(expected[i]), published[i][1], 1e-3);
        }
    }

    std::shared_ptr<Emulator::ScenarioVk2> vk2;
};

TEST_F(Vk2Api, FoundWithItsNamesAndObjects) {
    struct Case {
        const char* file;
        const char* name;  // with the suffix
        uint32_t productId;
        uint32_t serial;
    };
    for (const Case& c : {Case{"vk2.ini", "Corvane VK2-50", 15, 15001}, Case{"vk2d.ini", "NTR2104D", 20, 20001}}) {
        SCOPED_TRACE(c.file);
        plugVk2(c.file);
        EXPECT_EQ(deviceName(), c.name);
        EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_INDEX, 0), c.productId);
        EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, 0), c.serial);
        EXPECT_NE(LstDevGetTypes(MARLIX_IDKIND_INDEX, 0) & MARLIX_DEVICETYPE_I2CHOST, 0u);
        EXPECT_EQ(LstDevGetTypes(MARLIX_IDKIND_INDEX, 0) & MARLIX_DEVICETYPE_GENERATOR, 0u);
        char shortName[64] = {};
        const uint32_t length = DevGetNameShort(scope, shortName, sizeof shortName);
        EXPECT_EQ(std::string(shortName, length), c.productId == 15 ? "VK2-50" : "NTR2104D");
        uint32_t type = 0;
        uint32_t size = sizeof type;
        ASSERT_EQ(ObjIO(scope, 79, nullptr, 0, &type, &size), 1) << LibGetLastStatusStr();
        EXPECT_EQ(type, 0x1005u) << "the VK2's verification";
        const uint32_t host = LstOpenI2CHost(MARLIX_IDKIND_INDEX, 0);
        ASSERT_NE(host, 0u) << LibGetLastStatusStr();
        size = sizeof type;
        ASSERT_EQ(ObjIO(host, 79, nullptr, 0, &type, &size), 1) << LibGetLastStatusStr();
        EXPECT_EQ(type, 0x3000u) << "the I2C host's verification";
        ObjClose(host);
        unplug();
    }
}

TEST_F(Vk2Api, LadderRatiosAcrossThreeRanges) {
    const double published[3][2] = {{-6.5877, -38.640}, {-13.1213, -83.612}, {-16.1359, -128.583}};
    plugVk2("vk2.ini");
    withWatchdog("VK2 ladder", 180s, [&] {
        setUpLadder();
        expectLadder(1e6, published);
    });
}

TEST_F(Vk2Api, DifferentialInputsLoadTheLadderLess) {
    const double published[3][2] = {{-6.5865, -38.650}, {-13.1194, -83.636}, {-16.1319, -128.621}};
    plugVk2("vk2d.ini");
    withWatchdog("VK2D ladder", 180s, [&] {
        setUpLadder();
        expectLadder(2e6, published);
    });
}

TEST_F(Vk2Api, ExternalClockImageMeasuresTheSame) {
    const double published[3][2] = {{-6.5877, -38.640}, {-13.1213, -83.612}, {-16.1359, -128.583}};
    plugVk2("vk2.ini");
    withWatchdog("VK2 external clock", 180s, [&] {
        setUpLadder();
        ScpSetClockSource(scope, MARLIX_CLOCKSOURCE_EXTERNAL);
        expectLadder(1e6, published);
        EXPECT_EQ(vk2->image(), "VK2e");
    });
}

// Two of the four channels in stream mode: each sample's words come in the lanes the set-up lists.
TEST_F(Vk2Api, StreamOfTwoChannelsKeepsTheirRatio) {
    plugVk2("vk2.ini");
    withWatchdog("VK2 stream", 180s, [&] {
        setUpLadder();
        ScpSetMeasureMode(scope, kStream);
        ScpChSetEnabled(scope, 1, 0);
        ScpChSetEnabled(scope, 3, 0);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        const auto log = vk2->setUpLog();
        ASSERT_TRUE(log.back().reading) << log.back().refusal;
        EXPECT_TRUE(log.back().reading->stream);
        EXPECT_EQ(log.back().reading->laneCount, 4);
        EXPECT_EQ(log.back().reading->lanes[0], 0x10);
        EXPECT_EQ(log.back().reading->lanes[1], 0x54);
        std::vector<float> terminal(kLength);
        std::vector<float> second(kLength);
        float* buffers[] = {terminal.data(), nullptr, second.data(), nullptr};
        ASSERT_EQ(ScpGetData(scope, buffers, 4, 0, kLength), kLength) << LibGetLastStatusStr();
        const std::complex<double> ratio = phasor(second) / phasor(terminal);
        const std::complex<double> expected = ladderRatios(1e6)[1];
        EXPECT_NEAR(decibels(ratio), decibels(expected), 0.01);
        EXPECT_NEAR(degrees(ratio), degrees(expected), 0.05);
        ScpStop(scope);
    });
}

class Vk2OhmApi : public Vk2Api {
  protected:
    // Free running, 16 bits, the channels on resistance ranges (none: off).
    std::vector<std::vector<float>> measureOhms(const std::vector<std::optional<double>>& ranges) {
        ScpSetMeasureMode(scope, kBlock);
        ScpSetResolution(scope, 16);
        ScpSetSampleFrequency(scope, kRate);
        ScpSetRecordLength(scope, 1000);
        ScpSetTriggerTimeOut(scope, 0.0);
        for (uint16_t ch = 0; ch < 4; ++ch) {
            ScpChSetEnabled(scope, ch, ranges[ch] ? 1 : 0);
            if (ranges[ch]) {
                ScpChSetCoupling(scope, ch, kOhmsCoupling);
                EXPECT_EQ(ScpChSetRange(scope, ch, *ranges[ch]), *ranges[ch]);
            }
        }
        EXPECT_TRUE(measure()) << LibGetLastStatusStr();
        return fetchAll(1000);
    }
};

double mean(const std::vector<float>& x) {
    return std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
}

TEST_F(Vk2OhmApi, ResistorsReadOnTheirRanges) {
    plugVk2("vk2-ohm.ini");
    withWatchdog("VK2 resistance", 120s, [&] {
        const auto data = measureOhms({200000.0, 2000.0, 1000.0, std::nullopt});
        EXPECT_NEAR(mean(data[0]) / 100000.0, 1.0, 0.01) << mean(data[0]);
        EXPECT_NEAR(mean(data[1]) / 1000.0, 1.0, 0.01) << mean(data[1]);
        // An open input lies beyond the range's end, where the conversion stops.
        EXPECT_NEAR(mean(data[2]) / 1000.0, 1.0, 1e-3) << mean(data[2]);
        const auto again = measureOhms({100000.0, 1000.0, std::nullopt, std::nullopt});
        EXPECT_NEAR(mean(again[0]) / 100000.0, 1.0, 1e-3) << "a range equal to the resistor";
        EXPECT_NEAR(mean(again[1]) / 1000.0, 1.0, 1e-2);
    });
}

TEST_F(Vk2OhmApi, ConnectionTestRunsChannelByChannel) {
    plugVk2("vk2-ohm.ini");
    withWatchdog("VK2 connection test", 120s, [&] {
        // Blocking: the notification may follow the completion flag by a moment.
        const int event = eventfd(0, 0);
        ASSERT_GT(event, 0);
        ScpSetEventConnectionTestCompleted(scope, event);
        for (uint16_t ch = 0; ch < 4; ++ch)
            ScpChSetEnabled(scope, ch, ch == 1 || ch == 3 ? 1 : 0);
        const std::size_t before = vk2->setUpLog().size();
        ASSERT_EQ(ScpStartConnectionTest(scope), 1) << LibGetLastStatusStr();
        while (ScpIsConnectionTestCompleted(scope) == 0)
            std::this_thread::sleep_for(1ms);
        uint8_t results[4] = {9, 9, 9, 9};
        ASSERT_EQ(ScpGetConnectionTestData(scope, results, 4), 4) << LibGetLastStatusStr();
        EXPECT_EQ(std::vector<uint8_t>(results, results + 4), (std::vector<uint8_t>{0, 2, 0, 1}));
        const auto log = vk2->setUpLog();
        EXPECT_EQ(log.size() - before, 2u) << "a set-up for each tested channel";
        uint64_t raised = 0;
        EXPECT_EQ(read(event, &raised, sizeof raised), static_cast<ssize_t>(sizeof raised));
        EXPECT_EQ(raised, 1u) << "one notification for the whole test";
        ScpSetEventConnectionTestCompleted(scope, 0);
        close(event);
    });
}

// Mended: a pass that does not start ends the test with what it measured, reported once.
TEST_F(Vk2OhmApi, ConnectionTestWhosePassIsRefusedEnds) {
    plugVk2("vk2-ohm.ini");
    withWatchdog("VK2 refused pass", 120s, [&] {
        // Blocking: the notification may follow the completion flag by a moment.
        const int event = eventfd(0, 0);
        ASSERT_GT(event, 0);
        ScpSetEventConnectionTestCompleted(scope, event);
        for (uint16_t ch = 0; ch < 4; ++ch)
            ScpChSetEnabled(scope, ch, ch == 1 || ch == 3 ? 1 : 0);
        vk2->refuseSetUp(vk2->setUpLog().size() + 1);
        ASSERT_EQ(ScpStartConnectionTest(scope), 1) << LibGetLastStatusStr();
        while (ScpIsConnectionTestCompleted(scope) == 0)
            std::this_thread::sleep_for(1ms);
        uint8_t results[4] = {9, 9, 9, 9};
        ASSERT_EQ(ScpGetConnectionTestData(scope, results, 4), 4) << LibGetLastStatusStr();
        EXPECT_EQ(std::vector<uint8_t>(results, results + 4), (std::vector<uint8_t>{0, 2, 0, 0}));
        EXPECT_FALSE(vk2->setUpLog().back().accepted);
        uint64_t raised = 0;
        EXPECT_EQ(read(event, &raised, sizeof raised), static_cast<ssize_t>(sizeof raised));
        EXPECT_EQ(raised, 1u);
        ScpSetEventConnectionTestCompleted(scope, 0);
        close(event);
    });
}

// Stops from the caller meet the event thread starting the next channel's pass, and what a stop cut
// short may still be reported while the next test starts: each test that completes must give its own
// verdicts, the sequence's copy of the settings stays alive for the pass that uses it (asan) and
// nothing races (tsan).
class Vk2Race : public Vk2OhmApi {};

TEST_F(Vk2Race, StopsMeetTheChannelChangesOfConnectionTests) {
    plugVk2("vk2-ohm.ini");
    withWatchdog("VK2 connection test race", 240s, [&] {
        for (uint16_t ch = 0; ch < 4; ++ch)
            ScpChSetEnabled(scope, ch, 1);
        const std::vector<uint8_t> connected{2, 2, 1, 1};
        const int rounds = stressRounds(40);
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(ScpStartConnectionTest(scope), 1) << LibGetLastStatusStr();
            for (int i = 0; i < round % 13 * 20; ++i)
                std::this_thread::yield();
            ScpStop(scope);
            // A pass the event thread was restarting must not outlive the stop.
            EXPECT_FALSE(vk2->isPending());
            ASSERT_EQ(ScpStartConnectionTest(scope), 1) << LibGetLastStatusStr();
            ASSERT_TRUE(waitUntil([&] { return ScpIsConnectionTestCompleted(scope) != 0; }, 30s));
            uint8_t results[4] = {9, 9, 9, 9};
            ASSERT_EQ(ScpGetConnectionTestData(scope, results, 4), 4) << LibGetLastStatusStr();
            EXPECT_EQ(std::vector<uint8_t>(results, results + 4), connected);
        }
    });
}

}  // namespace
}  // namespace modelapi::vk2api
