// The emulated VK1 of the shipped scenarios measured through the C interface. In vk1-generator.ini
// its own generator drives the same circuit in place of the source. In vk1.ini channel
// index 0 sits at the node of an RC low-pass and channel index 1 at the terminal, driven by a 1 kHz
// sine of 2 V behind 50 Ohm; both inputs load the circuit with 1 MOhm. Both channels are sampled
// together and the emulated trims leave each within 0.02 % of its gain, so the ratio of their
// fitted sines meets the circuit's closed form within 0.01 dB and 0.05 degrees. In vk1-ohm1.ini and
// vk1-ohm2.ini a 1 kOhm resistor sits on channel index 0 and channel index 1 is open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/emulatedfx2.h"
#include "emulator/vk1/scenariovk1.h"
#include "platform/driverioctl.h"
#include "scenarioapi.h"
#include "sinefit.h"
#include "watchdog.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace modelapi::vk1api {
namespace {

constexpr double kRate = 1e6;
constexpr uint64_t kLength = 10000;
constexpr double kFrequency = 1000.0;
constexpr double kInputOhms = 1e6;
constexpr uint8_t kI2cCommand = 0x20;

using Complex = std::complex<double>;

Complex parallel(Complex a, Complex b) {
    return a * b / (a + b);
}

// The volts at the terminal (channel index 1) and at the node (channel index 0) per volt of the
// open-circuit source, both inputs loading the circuit.
struct Circuit {
    Complex terminal;
    Complex node;
};
Circuit circuitAt(double hertz) {
    const double omega = 2.0 * std::numbers::pi * hertz;
    const Complex capacitor = hertz > 0 ? Complex(0.0, -1.0 / (omega * 159.155e-9)) : Complex(1e300, 0);
    const Complex shunt = parallel(capacitor, kInputOhms);
    const Complex load = parallel(kInputOhms, 1000.0 + shunt);
    const Complex terminal = load / (50.0 + load);
    return {terminal, terminal * shunt / (1000.0 + shunt)};
}

double decibels(Complex ratio) {
    return 20.0 * std::log10(std::abs(ratio));
}
double degrees(Complex ratio) {
    return std::arg(ratio) * 180.0 / std::numbers::pi;
}

// The rising crossing of 0 V nearest the sample, interpolated; nothing when there is none.
std::optional<double> crossingNear(const std::vector<float>& x, std::size_t sample) {
    std::optional<double> best;
    for (std::size_t k = 1; k < x.size(); ++k) {
        if (x[k - 1] < 0.0f && x[k] >= 0.0f) {
            const double at = static_cast<double>(k - 1) + x[k - 1] / (x[k - 1] - x[k]);
            if (!best || std::abs(at - static_cast<double>(sample)) < std::abs(*best - static_cast<double>(sample)))
                best = at;
        }
    }
    return best;
}

double mean(const std::vector<float>& x) {
    double sum = 0;
    for (const float v : x)
        sum += v;
    return sum / static_cast<double>(x.size());
}

class Vk1Api : public ScenarioApi {
  protected:
    void plugVk1(const char* file, const std::function<void(Emulator::Vk1ScenarioKnobs&)>& adjust = {}) {
        vk1 = plug<Emulator::ScenarioVk1>(Marlix::Testing::shippedScenario(file, [&adjust](Emulator::Scenario& s) {
            if (adjust)
                Marlix::Testing::adjustKeys(s, adjust);
        }));
        ASSERT_NE(vk1, nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
    }

    // Block mode, both channels DC on the range, channel 1 rising at 0.5, time-out 0.1 s.
    void setUp(double rate, double range = 2.0) {
        ScpSetMeasureMode(scope, kBlock);
        for (uint16_t ch = 0; ch < 2; ++ch) {
            ScpChSetEnabled(scope, ch, 1);
            ScpChSetCoupling(scope, ch, kDcVolts);
            EXPECT_EQ(ScpChSetRange(scope, ch, range), range);
            ScpChTrSetEnabled(scope, ch, ch == 1 ? 1 : 0);
        }
        ScpSetSampleFrequency(scope, rate);
        EXPECT_EQ(ScpSetRecordLength(scope, kLength), kLength);
        ScpSetPreSampleRatio(scope, 0.0);
        ScpSetTriggerTimeOut(scope, 0.1);
        ScpChTrSetKind(scope, 1, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, 1, 0, 0.5);
        ScpChTrSetHysteresis(scope, 1, 0, 0.05);
    }

    // Channel index 0, then channel index 1.
    std::vector<std::vector<float>> fetchBoth() {
        std::vector<std::vector<float>> data(2, std::vector<float>(kLength));
        float* buffers[] = {data[0].data(), data[1].data()};
        EXPECT_EQ(ScpGetData(scope, buffers, 2, 0, kLength), kLength) << LibGetLastStatusStr();
        return data;
    }

    // The node over the terminal as measured and as the circuit gives it at the frequency the
    // source plays, which the record shows; the closed form's own values for a check of it.
    static void expectLowPassRatio(const std::vector<std::vector<float>>& data, double rate, double played = kFrequency,
                                   double closedFormDb = -3.0146, double closedFormDegrees = -44.971) {
        EXPECT_NEAR(leastSquaresSine(data[1], rate).hertz / played, 1.0, 1e-5);
        const Complex measured = phasorOf(data[0], played, rate) / phasorOf(data[1], played, rate);
        const Circuit circuit = circuitAt(played);
        const Complex expected = circuit.node / circuit.terminal;
        EXPECT_NEAR(decibels(expected), closedFormDb, 1e-4);
        EXPECT_NEAR(degrees(expected), closedFormDegrees, 1e-3);
        EXPECT_NEAR(decibels(measured), decibels(expected), 0.01);
        EXPECT_NEAR(degrees(measured), degrees(expected), 0.05);
    }

    std::shared_ptr<Emulator::ScenarioVk1> vk1;
};

TEST_F(Vk1Api, FoundWithItsOscilloscopeGeneratorAndI2CHost) {
    plugVk1("vk1.ini");
    char shortName[32] = {};
    LstDevGetNameShort(MARLIX_IDKIND_INDEX, 0, shortName, sizeof shortName);
    EXPECT_EQ(deviceName(), "Corvane VK1-50");
    EXPECT_STREQ(shortName, "VK1-50");
    EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_INDEX, 0), 13u);
    EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, 0), 13001u);
    EXPECT_EQ(LstDevGetTypes(MARLIX_IDKIND_INDEX, 0), 7u) << "an oscilloscope, a generator and an I2C host";
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    uint32_t type = 0;
    uint32_t length = sizeof type;
    ASSERT_EQ(ObjIO(scope, 79, nullptr, 0, &type, &length), 1) << LibGetLastStatusStr();
    EXPECT_EQ(type, 0x1004u) << "the VK1's verification";

    const uint32_t host = LstOpenI2CHost(MARLIX_IDKIND_INDEX, 0);
    ASSERT_NE(host, 0u) << LibGetLastStatusStr();
    length = sizeof type;
    ASSERT_EQ(ObjIO(host, 79, nullptr, 0, &type, &length), 1) << LibGetLastStatusStr();
    EXPECT_EQ(type, 0x3000u);
    const auto device = served->bus->devices().at(0);
    const auto i2cTransfers = [&] {
        int count = 0;
        for (const auto& request : device->requestLog())
            count += request.code == Marlix::IOCTL_USBIO_FX2_COMMAND && !request.input.empty() && request.input[0] == kI2cCommand;
        return count;
    };
    const uint8_t bytes[] = {0x00, 0x10};
    device->clearRequestLog();
    EXPECT_EQ(I2CWrite(host, 0x51, bytes, sizeof bytes, 1), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INTERNAL_ADDRESS);
    EXPECT_EQ(i2cTransfers(), 0) << "the EEPROM is kept from callers";
    I2CWrite(host, 0x50, bytes, sizeof bytes, 1);
    EXPECT_EQ(i2cTransfers(), 1) << "another address reaches the bus";
    ObjClose(host);
}

TEST_F(Vk1Api, TypeElevenIsListedUnderItsOwnName) {
    plugVk1("vk1-plk.ini");
    EXPECT_EQ(deviceName(), "PLK2200");
    EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, 0), 13240u);
    EXPECT_EQ(LstDevGetTypes(MARLIX_IDKIND_INDEX, 0), 5u);
    EXPECT_EQ(LstOpenGenerator(MARLIX_IDKIND_INDEX, 0), 0u) << "type 11 has no generator";
}

TEST_F(Vk1Api, BlockMeasurementMeetsTheLowPassClosedForm) {
    plugVk1("vk1.ini");
    withWatchdog("VK1 block measurement", std::chrono::seconds(120), [&] {
        setUp(kRate);
        EXPECT_EQ(ScpGetSampleFrequency(scope), kRate);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        const auto log = vk1->setUpLog();
        ASSERT_FALSE(log.empty());
        ASSERT_TRUE(log.back().reading) << log.back().refusal;
        EXPECT_DOUBLE_EQ(log.back().reading->sampleFrequency, kRate);
        EXPECT_EQ(log.back().resolutionBits, 12);
        const auto data = fetchBoth();
        expectLowPassRatio(data, kRate);
        const double terminal = std::abs(circuitAt(kFrequency).terminal) * 2.0;
        EXPECT_NEAR(terminal, 1.9505, 1e-4);
        EXPECT_NEAR(leastSquaresSine(data[1], kRate).amplitude / terminal, 1.0, 1e-3);

        ScpSetPreSampleRatio(scope, 0.5);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        const std::optional<double> crossing = crossingNear(fetchBoth()[1], kLength / 2);
        ASSERT_TRUE(crossing);
        EXPECT_NEAR(*crossing, 5000.0, 1.0) << "the trigger point";
    });
}

// The time-out, in the instrument's steps of 10 ms, takes the record a few thousand samples into
// the memory's second and third lap, its pre-samples reaching back into the lap before: every one
// was measured and counts, and the record is one stretch of the source.
TEST_F(Vk1Api, AfterItsMemoryWentRoundEveryPreSampleCounts) {
    constexpr uint64_t kLong = 100000;
    constexpr uint64_t kPre = 90000;
    plugVk1("vk1.ini");
    withWatchdog("VK1 pre-samples after laps", std::chrono::seconds(120), [&] {
        setUp(kRate, 4.0);
        ScpChTrSetLevel(scope, 1, 0, 0.99);  // above the source's top
        ASSERT_EQ(ScpSetRecordLength(scope, kLong), kLong);
        ScpSetPreSampleRatio(scope, 0.9);
        for (const uint8_t bits : {8, 12}) {
            ASSERT_EQ(ScpSetResolution(scope, bits), bits);
            const uint64_t memory = bits == 8 ? 0x40000 : 0x20000;
            for (const uint64_t laps : {1, 2}) {
                SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(laps) + " laps");
                ScpSetTriggerTimeOut(scope, static_cast<double>(laps * memory + 10000) / kRate);
                ASSERT_TRUE(measure()) << LibGetLastStatusStr();
                EXPECT_EQ(ScpIsTimeOutTriggered(scope), 1);
                EXPECT_EQ(ScpGetValidPreSampleCount(scope), kPre);
                std::vector<float> terminal(kLong);
                float* buffers[] = {nullptr, terminal.data()};
                ASSERT_EQ(ScpGetData(scope, buffers, 2, 0, kLong), kLong) << LibGetLastStatusStr();
                std::optional<double> last;
                for (std::size_t k = 1; k < terminal.size(); ++k) {
                    if (terminal[k - 1] >= 0.0f || terminal[k] < 0.0f)
                        continue;
                    const double at = static_cast<double>(k - 1) + terminal[k - 1] / (terminal[k - 1] - terminal[k]);
                    if (last) {
                        EXPECT_NEAR(at - *last, kRate / kFrequency, 1.0) << "a rising crossing at " << at;
                    }
                    last = at;
                }
            }
        }
    });
}

TEST_F(Vk1Api, SixteenBitsLoadTheirImageAndKeepTheRatio) {
    plugVk1("vk1.ini");
    withWatchdog("VK1 16-bit measurement", std::chrono::seconds(120), [&] {
        setUp(kRate);
        ASSERT_EQ(ScpSetResolution(scope, 16), 16);
        EXPECT_EQ(ScpSetSampleFrequency(scope, 100e3), 97656.25);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        EXPECT_EQ(vk1->resolutionBits(), 16);
        ASSERT_TRUE(vk1->setUpLog().back().reading);
        EXPECT_DOUBLE_EQ(vk1->setUpLog().back().reading->sampleFrequency, 97656.25);
        expectLowPassRatio(fetchBoth(), 97656.25);
    });
}

// Mended: a gain whose exchange failed used to count as sent, so no later start sent it and the
// channel kept the gain it had (here the untrimmed one, 0.07 % off on channel index 0).
TEST_F(Vk1Api, RefusedGainIsSentAgainAndTheAmplitudeIsRight) {
    plugVk1("vk1.ini");
    withWatchdog("VK1 refused gain", std::chrono::seconds(120), [&] {
        setUp(kRate);
        vk1->refuseRawCommands(0xF1, 1);  // the first is channel index 0's gain
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        EXPECT_FALSE(vk1->trims(0).gainWord) << "the refused exchange changed nothing";
        fetchBoth();
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        EXPECT_TRUE(vk1->trims(0).gainWord);
        const auto data = fetchBoth();
        const double node = std::abs(circuitAt(kFrequency).node) * 2.0;
        EXPECT_NEAR(leastSquaresSine(data[0], kRate).amplitude / node, 1.0, 3e-4);
        expectLowPassRatio(data, kRate);
    });
}

// Mended: a failed image load used to leave the index of the image asked for, so the next start
// loaded nothing and measured with the image the FPGA held.
TEST_F(Vk1Api, RefusedImageFailsTheStartAndTheNextStartLoadsIt) {
    plugVk1("vk1.ini");
    withWatchdog("VK1 refused image", std::chrono::seconds(120), [&] {
        setUp(kRate);
        ASSERT_EQ(ScpSetResolution(scope, 16), 16);
        ScpSetSampleFrequency(scope, 100e3);
        auto controller = std::dynamic_pointer_cast<Emulator::EmulatedFx2>(served->bus->devices().at(0)->controller());
        ASSERT_NE(controller, nullptr);
        controller->refuseNextImage("VK1f16");
        EXPECT_EQ(ScpStart(scope), 0);
        EXPECT_EQ(vk1->resolutionBits(), 12) << "the FPGA still holds the image it had";
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        EXPECT_EQ(vk1->resolutionBits(), 16);
        expectLowPassRatio(fetchBoth(), 97656.25);
    });
}

TEST_F(Vk1Api, DirectVoltageReadsThroughTheInputs) {
    plugVk1("vk1.ini");
    withWatchdog("VK1 DC measurement", std::chrono::seconds(120), [&] {
        Emulator::ScenarioSource dc;
        dc.wave = Emulator::ScenarioSource::Wave::Dc;
        dc.amplitude = -3.0;
        vk1->path().setSource(dc);
        setUp(kRate, 4.0);
        ScpChTrSetEnabled(scope, 1, 0);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        const auto data = fetchBoth();
        const Circuit circuit = circuitAt(0);
        EXPECT_NEAR(-3.0 * circuit.terminal.real(), -2.9997, 1e-4);
        EXPECT_NEAR(-3.0 * circuit.node.real(), -2.9967, 1e-4);
        EXPECT_NEAR(mean(data[1]) / -2.9997, 1.0, 2e-3);
        EXPECT_NEAR(mean(data[0]) / -2.9967, 1.0, 2e-3);
    });
}

// The instrument streams both channels whichever the caller enables; a channel enabled alone, on
// an instrument whose other front end was never set, streams and delivers its own input.
TEST_F(Vk1Api, EitherChannelStreamsAlone) {
    constexpr double kStreamRate = 10000.0;
    constexpr uint64_t kStreamLength = 1000;
    const Circuit circuit = circuitAt(kFrequency);
    const double volts[] = {std::abs(circuit.node) * 2.0, std::abs(circuit.terminal) * 2.0};
    for (uint16_t alone = 0; alone < 2; ++alone) {
        SCOPED_TRACE(alone == 0 ? "channel index 0 alone" : "channel index 1 alone");
        unplug();
        plugVk1("vk1.ini");
        withWatchdog("VK1 stream of one channel", std::chrono::seconds(120), [&] {
            ScpSetMeasureMode(scope, kStream);
            for (uint16_t ch = 0; ch < 2; ++ch)
                ScpChSetEnabled(scope, ch, ch == alone ? 1 : 0);
            ScpChSetCoupling(scope, alone, kDcVolts);
            EXPECT_EQ(ScpChSetRange(scope, alone, 2.0), 2.0);
            ScpSetSampleFrequency(scope, kStreamRate);
            ASSERT_EQ(ScpSetRecordLength(scope, kStreamLength), kStreamLength);
            ASSERT_TRUE(measure()) << LibGetLastStatusStr();
            std::vector<float> data(kStreamLength);
            float* buffers[2] = {};
            buffers[alone] = data.data();
            ASSERT_EQ(ScpGetData(scope, buffers, 2, 0, kStreamLength), kStreamLength) << LibGetLastStatusStr();
            ScpStop(scope);
            const SineFit fit = leastSquaresSine(data, kStreamRate);
            EXPECT_NEAR(fit.hertz / kFrequency, 1.0, 1e-4);
            EXPECT_NEAR(fit.amplitude / volts[alone], 1.0, 5e-3);
        });
    }
}

TEST_F(Vk1Api, ResistanceAndConnectionTestOfBothCircuits) {
    for (const char* file : {"vk1-ohm1.ini", "vk1-ohm2.ini"}) {
        SCOPED_TRACE(file);
        plugVk1(file);
        withWatchdog("VK1 resistance", std::chrono::seconds(120), [&] {
            ScpSetMeasureMode(scope, kBlock);
            ScpChSetEnabled(scope, 0, 1);
            ScpChSetEnabled(scope, 1, 0);
            ScpChSetCoupling(scope, 0, MARLIX_COUPLING_RESISTANCE);
            EXPECT_EQ(ScpChSetRange(scope, 0, 2000.0), 2000.0);
            ScpChTrSetEnabled(scope, 0, 0);
            ScpSetSampleFrequency(scope, kRate);
            ScpSetRecordLength(scope, 1000);
            ScpSetTriggerTimeOut(scope, 0.0);
            ASSERT_TRUE(measure()) << LibGetLastStatusStr();
            EXPECT_NEAR(mean(fetch(1000)) / 1000.0, 1.0, 0.01);

            ScpChSetEnabled(scope, 1, 1);
            ASSERT_EQ(ScpStartConnectionTest(scope), 1) << LibGetLastStatusStr();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (ScpIsConnectionTestCompleted(scope) == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            uint8_t results[2] = {};
            ASSERT_EQ(ScpGetConnectionTestData(scope, results, 2), 2);
            EXPECT_EQ(results[0], 2) << "the resistor";
            EXPECT_EQ(results[1], 1) << "the open input";
        });
        unplug();
    }
}

// The VK1 measuring its own generator through the circuit of vk1-generator.ini.
class Vk1GeneratorApi : public Vk1Api {
  protected:
    void TearDown() override {
        if (generator != 0)
            ObjClose(generator);
        generator = 0;
        Vk1Api::TearDown();
    }

    void plugGenerator() {
        plugVk1("vk1-generator.ini");
        generator = LstOpenGenerator(MARLIX_IDKIND_INDEX, 0);
        ASSERT_NE(generator, 0u) << LibGetLastStatusStr();
    }

    // A sine of 1 kHz and 2 V, output on, started.
    void playSine() {
        GenSetSignalType(generator, MARLIX_SIGNALTYPE_SINE);
        GenSetFrequency(generator, kFrequency);
        GenSetAmplitude(generator, 2.0);
        ASSERT_EQ(GenSetOutputOn(generator, 1), 1) << LibGetLastStatusStr();
        ASSERT_EQ(GenStart(generator), 1) << LibGetLastStatusStr();
    }

    // The ratio at the frequency the generator reports.
    void expectRatioAtThePlayedFrequency(const std::vector<std::vector<float>>& data, double rate) {
        expectLowPassRatio(data, rate, GenGetFrequency(generator), -3.0154, -44.976);
    }

    uint32_t generator = 0;
};

TEST_F(Vk1GeneratorApi, OpensWithItsVerification) {
    plugGenerator();
    uint32_t type = 0;
    uint32_t length = sizeof type;
    ASSERT_EQ(ObjIO(generator, 79, nullptr, 0, &type, &length), 1) << LibGetLastStatusStr();
    EXPECT_EQ(type, 0x2001u);
    EXPECT_EQ(GenGetSignalTypes(generator), 0x3Fu);
    EXPECT_EQ(GenGetImpedance(generator), 50.0);
}

TEST_F(Vk1GeneratorApi, SineThroughTheCircuitMeetsItsClosedFormAtBothResolutions) {
    plugGenerator();
    withWatchdog("VK1 generator sine", std::chrono::seconds(120), [&] {
        playSine();
        EXPECT_NEAR(GenGetFrequency(generator), 1000.16594, 1e-5);
        setUp(kRate);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        auto data = fetchBoth();
        expectRatioAtThePlayedFrequency(data, kRate);
        const double terminal = std::abs(circuitAt(GenGetFrequency(generator)).terminal) * 2.0;
        EXPECT_NEAR(terminal, 1.9505, 1e-4);
        EXPECT_NEAR(leastSquaresSine(data[1], kRate).amplitude / terminal, 1.0, 3e-3);

        // The 16-bit image is another FPGA load, which forgets the generator: it plays on only when
        // the library programs it again.
        ASSERT_EQ(ScpSetResolution(scope, 16), 16);
        EXPECT_EQ(ScpSetSampleFrequency(scope, 100e3), 97656.25);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        EXPECT_EQ(vk1->resolutionBits(), 16);
        expectRatioAtThePlayedFrequency(fetchBoth(), 97656.25);
    });
}

TEST_F(Vk1GeneratorApi, DirectVoltageOfTheGeneratorReadsThroughTheInputs) {
    plugGenerator();
    withWatchdog("VK1 generator DC", std::chrono::seconds(120), [&] {
        GenSetSignalType(generator, MARLIX_SIGNALTYPE_DC);
        GenSetOffset(generator, -3.0);
        ASSERT_EQ(GenSetOutputOn(generator, 1), 1) << LibGetLastStatusStr();
        ASSERT_EQ(GenStart(generator), 1) << LibGetLastStatusStr();
        setUp(kRate, 4.0);
        ScpChTrSetEnabled(scope, 1, 0);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        const auto data = fetchBoth();
        EXPECT_NEAR(mean(data[1]) / -2.9997, 1.0, 2e-3);
        EXPECT_NEAR(mean(data[0]) / -2.9967, 1.0, 2e-3);
    });
}

struct BurstEvents {
    static void record(void* data, uint32_t eventId, uint32_t) {
        if (eventId == EVENT_GEN_BURST_COMPLETED)
            static_cast<BurstEvents*>(data)->completed.fetch_add(1);
    }
    std::atomic<int> completed{0};
};

TEST_F(Vk1GeneratorApi, CountedBurstShowsItsPeriodsThenTheOffset) {
    plugGenerator();
    withWatchdog("VK1 generator burst", std::chrono::seconds(120), [&] {
        BurstEvents events;
        ObjSetEventCallback(generator, &BurstEvents::record, &events);
        GenSetSignalType(generator, MARLIX_SIGNALTYPE_SINE);
        GenSetFrequency(generator, kFrequency);
        GenSetAmplitude(generator, 2.0);
        ASSERT_EQ(GenSetMode(generator, MARLIX_GENERATORMODE_BURST_COUNT), MARLIX_GENERATORMODE_BURST_COUNT);
        ASSERT_EQ(GenSetBurstCount(generator, 3), 3u);
        ASSERT_EQ(GenSetOutputOn(generator, 1), 1) << LibGetLastStatusStr();

        setUp(kRate);
        ScpChTrSetEnabled(scope, 1, 0);
        ScpSetTriggerTimeOut(scope, 5.0);
        const uint16_t start = DevTrGetInputIndexById(scope, 0x200000);
        ASSERT_EQ(DevTrInSetEnabled(scope, start, 1), 1) << LibGetLastStatusStr();
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        ASSERT_EQ(GenStart(generator), 1) << LibGetLastStatusStr();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((ScpIsDataReady(scope) == 0 || events.completed.load() == 0) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(ScpIsDataReady(scope), 1);
        EXPECT_EQ(ScpTrInIsTriggered(scope, start), 1) << "triggered by the generator's start";
        const std::vector<float> terminal = fetchBoth()[1];

        // Each period of the sine passes 1 V once on the way up; after the third only the offset.
        int periods = 0;
        for (std::size_t k = 1; k < terminal.size(); ++k)
            periods += terminal[k - 1] < 1.0f && terminal[k] >= 1.0f;
        EXPECT_EQ(periods, 3);
        const auto burstEnd = static_cast<std::size_t>(3.0 / GenGetFrequency(generator) * kRate);
        for (std::size_t k = burstEnd + 50; k < terminal.size(); ++k)
            ASSERT_NEAR(terminal[k], 0.0, 0.02) << "sample " << k;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(events.completed.load(), 1);
        EXPECT_EQ(GenIsRunning(generator), 0);
        ObjSetEventCallback(generator, nullptr, nullptr);
    });
}

}  // namespace
}  // namespace modelapi::vk1api
