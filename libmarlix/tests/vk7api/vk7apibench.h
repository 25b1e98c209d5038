#pragma once
// A shipped VK7 scenario on an emulated bus served in-process, reached only through the exported
// functions: the library finds it with its own product table and opens its oscilloscope and
// generator by index.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "emulator/bus.h"
#include "emulator/drivertableadapter.h"
#include "emulator/scenario.h"
#include "emulator/vk7/scenariovk7.h"
#include "libmarlix.h"
#include "periodfit.h"
#include "platform/driverport.h"
#include "watchdog.h"

namespace vk7api {

namespace Emulator = Marlix::Emulator;

// The exported functions take enumerations as single-bit masks.
constexpr uint32_t kStream = 1u << 0;
constexpr uint32_t kBlock = 1u << 1;
constexpr uint32_t kSine = 1u << 0;
constexpr uint64_t kDcVolts = 1u << 0;

inline Emulator::Scenario shippedScenario(const char* file,
                                          const std::function<void(Emulator::Vk7ScenarioKnobs&)>& adjust = {}) {
    std::string error;
    auto scenario = Emulator::loadScenario(std::string(MARLIX_SCENARIO_DIR) + "/" + file, error);
    if (!scenario)
        throw std::runtime_error(error);
    if (adjust) {
        Emulator::ScenarioInstrument& vk7 = scenario->instruments.at(0);
        auto knobs = std::make_shared<Emulator::Vk7ScenarioKnobs>(*vk7.keys<Emulator::Vk7ScenarioKnobs>());
        adjust(*knobs);
        vk7.modelKeys = std::move(knobs);
    }
    return *scenario;
}

class Vk7Api : public testing::Test {
  protected:
    void TearDown() override {
        if (generator != 0 && GenGetOutputOn(generator) != 0)
            GenSetOutputOn(generator, 0);
        for (const uint32_t handle : {scope, generator})
            if (handle != 0)
                ObjClose(handle);
        while (LibIsInitialized() != 0)
            LibExit();
        vk7 = nullptr;
        Marlix::driverUseTable(MarlixDriverTable{});
    }

    // Plugs the scenario's one VK7 and opens its oscilloscope and generator.
    void plug(const Emulator::Scenario& scenario) {
        auto bus = std::make_shared<Emulator::Bus>();
        Marlix::driverUseTable(Emulator::driverTableFor(bus));
        const auto plugged = Emulator::applyScenario(*bus, scenario);
        ASSERT_EQ(plugged.size(), 1u);
        vk7 = std::dynamic_pointer_cast<Emulator::ScenarioVk7>(plugged[0]);
        ASSERT_NE(vk7, nullptr);
        LibInit();
        LstUpdate();
        ASSERT_EQ(LstGetCount(), 1u);
        scope = LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0);
        generator = LstOpenGenerator(MARLIX_IDKIND_INDEX, 0);
        ASSERT_NE(scope, 0u);
        ASSERT_NE(generator, 0u);
    }

    void play(double amplitude, double hertz) {
        GenSetSignalType(generator, kSine);
        GenSetAmplitude(generator, amplitude);
        GenSetFrequency(generator, hertz);
        GenSetOutputOn(generator, 1);
        ASSERT_EQ(GenStart(generator), 1);
    }

    // Both channels (or the given ones) at 4 V DC, no trigger but the time-out.
    void setUp(uint32_t mode, uint8_t bits, double hertz, uint64_t length, std::array<bool, 2> enabled = {true, true}) {
        ScpSetMeasureMode(scope, mode);
        for (uint16_t ch = 0; ch < 2; ++ch) {
            ScpChSetEnabled(scope, ch, enabled[ch] ? 1 : 0);
            ScpChSetCoupling(scope, ch, kDcVolts);
            ScpChSetRange(scope, ch, 4.0);
            ScpChTrSetEnabled(scope, ch, 0);
        }
        ScpSetResolution(scope, bits);
        ScpSetSampleFrequency(scope, hertz);
        ScpSetRecordLength(scope, length);
        ScpSetPreSampleRatio(scope, 0.0);
        if (mode == kBlock)
            ScpSetTriggerTimeOut(scope, 0.01);
    }

    // Starts and waits for the data; false when it does not come within the (wide) limit.
    bool measure(std::chrono::seconds limit = std::chrono::seconds(60)) {
        if (ScpStart(scope) == 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (ScpIsDataReady(scope) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::array<std::vector<float>, 2> fetch(uint64_t length) {
        std::array<std::vector<float>, 2> data{std::vector<float>(length), std::vector<float>(length)};
        EXPECT_EQ(ScpGetData2Ch(scope, data[0].data(), data[1].data(), 0, length), length);
        return data;
    }

    std::shared_ptr<Emulator::ScenarioVk7> vk7;
    uint32_t scope = 0;
    uint32_t generator = 0;
};

struct SineFit {
    double amplitude = 0.0;  // peak
    double hertz = 0.0;
};

// The sine in the record: the frequency from a least-squares line through its rising zero
// crossings (interpolated), the amplitude as the peak of the component at that frequency over whole
// periods. Noise of a few LSB moves neither beyond the tolerances the tests use.
inline SineFit fitSine(const std::vector<float>& x, double rate) {
    std::vector<double> crossings;
    bool armed = false;
    for (std::size_t k = 1; k < x.size(); ++k) {
        if (x[k] < -0.05f)
            armed = true;
        if (armed && x[k - 1] < 0.0f && x[k] >= 0.0f) {
            crossings.push_back(static_cast<double>(k - 1) + x[k - 1] / (x[k - 1] - x[k]));
            armed = false;
        }
    }
    SineFit fit;
    if (crossings.size() < 3)
        return fit;
    const double period = periodThroughCrossings(crossings);
    fit.hertz = rate / period;
    const auto first = static_cast<std::size_t>(std::ceil(crossings.front()));
    const auto last = static_cast<std::size_t>(std::floor(crossings.back()));
    double re = 0.0, im = 0.0;
    for (std::size_t k = first; k < last; ++k) {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(k) / period;
        re += x[k] * std::cos(phase);
        im += x[k] * std::sin(phase);
    }
    fit.amplitude = 2.0 * std::hypot(re, im) / static_cast<double>(last - first);
    return fit;
}

}  // namespace vk7api
