/*
 * Feeds rows of request, mode and sample frequency to one query of a verify object and compares
 * the answers with the expected values. The two wrappers differ only in the member pointer they
 * hand to the shared loop, so another query of the same signature needs just another wrapper.
 */
#pragma once
// Table rows for the trigger delay and time-out questions, which share their arguments.
#include "hardware/hardwareoscilloscopeverify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Marlix::ModelTests {

struct TimingCase {
    double request;
    std::uint32_t mode;
    double sampleFrequency;
    double expected;
};

using TimingQuery = double (AbstractHardwareOscilloscopeVerify::*)(double, std::uint32_t, double) const;

inline void expectTimings(const AbstractHardwareOscilloscopeVerify& verify, TimingQuery query,
                          const std::vector<TimingCase>& cases) {
    for (const auto& c : cases) {
        // Equal means within four units in the last place; a failing row is reported and the loop
        // goes on.
        EXPECT_DOUBLE_EQ((verify.*query)(c.request, c.mode, c.sampleFrequency), c.expected)
            << c.request << " s in mode " << c.mode << " at " << c.sampleFrequency;
    }
}

inline void expectTimeOuts(const AbstractHardwareOscilloscopeVerify& verify, const std::vector<TimingCase>& cases) {
    expectTimings(verify, &AbstractHardwareOscilloscopeVerify::verifyTriggerTimeOut, cases);
}

inline void expectDelays(const AbstractHardwareOscilloscopeVerify& verify, const std::vector<TimingCase>& cases) {
    expectTimings(verify, &AbstractHardwareOscilloscopeVerify::verifyTriggerDelay, cases);
}

}  // namespace Marlix::ModelTests
