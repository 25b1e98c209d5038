#pragma once
// The emulated LQ930 of the shipped lq930.ini reached through the C interface, with its calibration
// as the options make it, and the stream records taken from it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "emulator/lq930/scenariolq930.h"
#include "scenarioapi.h"

namespace modelapi {

class Lq930Scenario : public ScenarioApi {
  protected:
    void plugLq930(const Emulator::Lq930CalibrationOptions& options = {}) {
        lq930 = plug<Emulator::ScenarioLq930>(
            Marlix::Testing::shippedScenario("lq930.ini", [&options](Emulator::Scenario& scenario) {
                Emulator::EepromContent& eeprom = *scenario.instruments.at(0).eeprom;
                eeprom.modelChunks.clear();
                Emulator::addLq930Calibration(eeprom, Emulator::Lq930BoardModel::standard(), options);
            }));
        ASSERT_NE(lq930, nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
    }

    void setUp(uint32_t mode, double rate, double range, uint64_t length) {
        ScpSetMeasureMode(scope, mode);
        ScpChSetEnabled(scope, 0, 1);
        ScpChSetCoupling(scope, 0, kDcVolts);
        EXPECT_EQ(ScpChSetRange(scope, 0, range), range);
        EXPECT_EQ(ScpSetSampleFrequency(scope, rate), rate);
        EXPECT_EQ(ScpSetRecordLength(scope, length), length);
    }

    // The next stream block of the running stream; empty when none comes within the (wide) limit.
    // A data ready of the stream before a stop may still be on its way after the next start: its
    // fetch finds no block, and the block of this stream comes after it.
    std::vector<float> nextStreamRecord(uint64_t length, std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::vector<float> record(length);
        float* buffers[] = {record.data()};
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ScpIsDataReady(scope) != 0 && ScpGetData(scope, buffers, 1, 0, length) == length)
                return record;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    }

    std::shared_ptr<Emulator::ScenarioLq930> lq930;
};

}  // namespace modelapi
