#pragma once
// Whether an oscilloscope and a generator of one VK7 are linked: the oscilloscope's starts relock
// the clock chip the two share, and only a linked generator gets its DAC clock back.
#include <gtest/gtest.h>

#include "emulator/vk7/vk7instrument.h"
#include "models/vk7/hardwaregeneratorvk7.h"
#include "models/vk7/hardwareoscilloscopevk7.h"
#include "models/vk7generatorbench.h"
#include "models/vk7startsettings.h"

namespace Marlix::Testing {

// Plays a sine, then starts the oscilloscope in clock modes 3 and 1: true when the generator's clock
// runs after each start.
inline bool generatorKeepsItsClock(HardwareOscilloscopeVK7& scope, HardwareGeneratorVK7& generator,
                                   Emulator::EmulatedVk7& vk7) {
    GeneratorSettings sine = sineSettings();
    generator.onOutputOnChanged(&sine);
    generator.start(&sine);
    Vk7Start mode3(16, 6.25e6 / 31, 10080, 3);
    Vk7Start mode1(12, 2e8, 1500, 3);
    bool kept = true;
    for (Vk7Start* start : {&mode3, &mode1}) {
        EXPECT_TRUE(scope.start(&start->settings, false));
        kept = kept && vk7.clockChip().generatorClock().has_value();
    }
    return kept;
}

}  // namespace Marlix::Testing
