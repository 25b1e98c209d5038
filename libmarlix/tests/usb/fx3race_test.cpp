// Several threads on one FX3 controller: register packets stay paired with their bulk reads, an I2C
// register read stays whole while other transfers run, and EEPROM writes read back what they wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "usb/fx3bench.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

constexpr int kFx3Rounds = 300;
constexpr uint16_t kRegisterDevice = 0x20;
constexpr uint16_t kOtherDevice = 0x22;

TEST(Fx3Race, RegistersI2cAndEepromFromFourThreads) {
    withWatchdog("FX3 race", kHangLimit, [] {
        Fx3Bench bench;
        FX3& fx3 = bench.controllerObject();
        plugRegisterDevice(bench.controller->i2c(), kRegisterDevice);
        auto other = std::make_shared<Emulator::I2cRegisterDevice>();
        bench.controller->i2c().plug(kOtherDevice, other);

        std::atomic<int> failures{0};
        // The threads merely count failures, and one check after the join reports them.
        const auto check = [&](bool ok) {
            if (!ok)
                ++failures;
        };
        const auto registerUser = [&](uint16_t fpgaRegister, uint8_t i2cRegister, uint8_t expected) {
            for (int round = 0; round < kFx3Rounds; ++round) {
                // The first and last bytes follow the round, 05 and FA in round 5, so data left
                // from the round before or mixed from two packets is noticed.
                const uint8_t written[6] = {static_cast<uint8_t>(round), expected, 1, 2, 3, static_cast<uint8_t>(~round)};
                uint8_t read[6] = {};
                check(fx3.writeFpga(fpgaRegister, written, sizeof written) &&
                      fx3.readFpga(fpgaRegister, read, sizeof read) && std::equal(read, read + 6, written));
                uint8_t value = 0;
                check(fx3.i2cReadRegister8(kRegisterDevice, i2cRegister, &value) == 0 && value == expected);
            }
        };
        std::vector<std::thread> threads;
        // The two users have separate FPGA registers but share one I2C device. If one selected its
        // register between the other's select and read, 0xA1 and 0xB2 would be swapped.
        threads.emplace_back(registerUser, 0x10, 1, 0xA1);
        threads.emplace_back(registerUser, 0x80, 2, 0xB2);
        threads.emplace_back([&] {
            for (int round = 0; round < kFx3Rounds; ++round) {
                const uint8_t bytes[2] = {3, static_cast<uint8_t>(round)};
                check(fx3.i2cWrite(kOtherDevice, bytes, sizeof bytes, false) == 0);
            }
        });
        threads.emplace_back([&] {
            // Fewer rounds, since one EEPROM write also changes the bus speed, reads the data back
            // and restores the speed, all while the other threads use the bus.
            for (int round = 0; round < kFx3Rounds / 10; ++round) {
                const Bytes data(300, static_cast<uint8_t>(round));
                check(fx3.writeEeprom(0x2000, data.data(), static_cast<uint32_t>(data.size())));
            }
        });
        for (std::thread& thread : threads)
            thread.join();

        EXPECT_EQ(failures.load(), 0);
        // The last round is 299, which is stored as 299 - 256 = 43.
        EXPECT_EQ(other->get(3), static_cast<uint8_t>(kFx3Rounds - 1));
        // The last of the 300 bytes holds the final EEPROM round, 29.
        EXPECT_EQ(bench.controller->eeprom().at(0x2000 + 299), kFx3Rounds / 10 - 1);
        EXPECT_EQ(bench.controller->i2cSpeed(), 1000000U);
        EXPECT_TRUE(bench.controller->messages().empty());
    });
}

}  // namespace
}  // namespace Marlix::Testing
