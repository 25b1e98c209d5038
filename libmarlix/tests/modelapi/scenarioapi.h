#pragma once
// A shipped scenario's one emulated instrument reached only through the exported functions: the bus
// served in-process (emulatedscenario.h), the library finding the instrument with its own device
// source and product table, and the test holding the emulator's side to read its inputs and turn
// its knobs while it measures. Every emulated model measures through it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataready.h"
#include "emulatedscenario.h"
#include "libmarlix.h"

namespace modelapi {

namespace Emulator = Marlix::Emulator;

// The exported functions take enumerations as single-bit masks.
constexpr uint32_t kStream = 1u << 0;
constexpr uint32_t kBlock = 1u << 1;
constexpr uint64_t kDcVolts = 1u << 0;

class ScenarioApi : public testing::Test {
  protected:
    void TearDown() override { unplug(); }

    // Closes what is open, ends the library and takes the scenario's bus away.
    void unplug() {
        if (scope != 0)
            ObjClose(scope);
        scope = 0;
        while (LibIsInitialized() != 0)
            LibExit();
        served.reset();
    }

    // Plugs the scenario and lets the library find its one instrument, of the model expected.
    template <class Model>
    std::shared_ptr<Model> plug(const Emulator::Scenario& scenario) {
        served = std::make_unique<Marlix::Testing::ServedScenario>(scenario);
        auto model = served->only<Model>();
        LibInit();
        LstUpdate();
        EXPECT_EQ(LstGetCount(), 1u);
        return model;
    }

    uint32_t openOscilloscope() {
        scope = LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0);
        EXPECT_NE(scope, 0u) << LibGetLastStatusStr();
        return scope;
    }

    std::string deviceName() {
        char name[64] = {};
        LstDevGetName(MARLIX_IDKIND_INDEX, 0, name, sizeof name);
        return name;
    }

    // Starts and waits for the data; false when the start fails or the data do not come within the
    // (wide) limit.
    bool measure(std::chrono::seconds limit = std::chrono::seconds(60)) {
        return ScpStart(scope) != 0 && Marlix::Testing::waitForData(scope, limit);
    }

    // A stream of one sample per record at the highest rate, which no instrument can scale to two USB
    // packets: the start is refused plainly and nothing runs.
    void startRefusedForAShortStream() {
        ASSERT_EQ(ScpSetMeasureMode(scope, kStream), kStream);
        ScpSetSampleFrequency(scope, ScpGetSampleFrequencyMax(scope));
        ASSERT_EQ(ScpSetRecordLength(scope, 1), 1u);
        ASSERT_EQ(ScpStart(scope), 0);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
        EXPECT_EQ(ScpIsRunning(scope), 0);
    }

    // The first channel's record.
    std::vector<float> fetch(uint64_t length) {
        std::vector<float> data(length);
        float* buffers[] = {data.data()};
        EXPECT_EQ(ScpGetData(scope, buffers, 1, 0, length), length) << LibGetLastStatusStr();
        return data;
    }

    std::unique_ptr<Marlix::Testing::ServedScenario> served;
    uint32_t scope = 0;
};

}  // namespace modelapi
