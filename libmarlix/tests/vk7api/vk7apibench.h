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
#include <vector>

#include "dataready.h"
#include "emulatedscenario.h"
#include "emulator/vk7/scenariovk7.h"
#include "libmarlix.h"
#include "sinefit.h"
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
    return Marlix::Testing::shippedScenario(file, [&adjust](Emulator::Scenario& scenario) {
        if (adjust)
            Marlix::Testing::adjustKeys(scenario, adjust);
    });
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
        served.reset();
    }

    // Plugs the scenario's one VK7 and opens its oscilloscope and generator.
    void plug(const Emulator::Scenario& scenario) {
        served = std::make_unique<Marlix::Testing::ServedScenario>(scenario);
        vk7 = served->only<Emulator::ScenarioVk7>();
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
        return ScpStart(scope) != 0 && Marlix::Testing::waitForData(scope, limit);
    }

    std::array<std::vector<float>, 2> fetch(uint64_t length) {
        std::array<std::vector<float>, 2> data{std::vector<float>(length), std::vector<float>(length)};
        EXPECT_EQ(ScpGetData2Ch(scope, data[0].data(), data[1].data(), 0, length), length);
        return data;
    }

    std::unique_ptr<Marlix::Testing::ServedScenario> served;
    std::shared_ptr<Emulator::ScenarioVk7> vk7;
    uint32_t scope = 0;
    uint32_t generator = 0;
};

}  // namespace vk7api
