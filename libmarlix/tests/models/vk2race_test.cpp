// Two VK2 EEPROM readers deciphering at once: the cipher keeps its state per call.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "emulator/vk2/vk2board.h"
#include "models/vk2/calibrationvk2.h"
#include "models/vk2/eepromvk2.h"
#include "stressrounds.h"
#include "usb/memoryeeprom.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

// Two threads read and decipher their own EEPROM image over and over at the same time. State
// shared between the calls would show as a block that fails to read or as a wrong serial number.
TEST(Vk2Race, TwoEepromReadersDecipherAtOnce) {
    withWatchdog("two VK2 EEPROM readers", std::chrono::seconds(120), [] {
        std::vector<std::uint8_t> images[2];
        for (int i = 0; i < 2; ++i) {
            Emulator::Vk2EepromContent content;
            // 15001 and 15002: the serials differ, so a mix-up between the two readers is noticed.
            content.serialNumber = 15001 + i;
            images[i] = Emulator::vk2EepromImage(Emulator::Vk2BoardModel::standard(2), content);
        }
        const int rounds = stressRounds(100);
        // Each thread writes only its own count, and the counts are read after both joins, so they
        // need no lock.
        int failures[2] = {0, 0};
        std::vector<std::thread> readers;
        for (int i = 0; i < 2; ++i) {
            // The index is copied because the loop goes on changing it.
            readers.emplace_back([&, i] {
                for (int round = 0; round < rounds; ++round) {
                    ObjectRef<MemoryEepromFX> fx(new MemoryEepromFX(images[i]));
                    const ObjectRef<EepromVK2> eeprom = readEepromVK2(*fx);
                    if (!eeprom || readCalibrationVK2(*eeprom).identity.serialNumber != 15001u + i)
                        ++failures[i];
                }
            });
        }
        for (std::thread& reader : readers)
            reader.join();
        EXPECT_EQ(failures[0], 0);
        EXPECT_EQ(failures[1], 0);
    });
}

}  // namespace
}  // namespace Marlix::Testing
