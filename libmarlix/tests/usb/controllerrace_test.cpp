// Several threads on one controller while the event thread delivers events: every exchange stays
// whole on the bus and every read returns what is stored.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "usb/fx2bench.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

constexpr int kRounds = 400;
constexpr uint16_t kRegisterDevice = 0x20;
// Only the writer thread uses this device, so the values that the readers expect from the other
// one stay fixed.
constexpr uint16_t kOtherDevice = 0x22;

// A write without stop must be followed directly by its read; every request must have succeeded.
void expectWholeExchanges(const Emulator::EmulatedDevice& device) {
    // Keeps the log's order but drops other request codes, so neighbours here are neighbours among
    // the controller commands.
    std::vector<Bytes> commands;
    for (const auto& request : device.requestLog()) {
        EXPECT_TRUE(request.result) << "request 0x" << std::hex << request.code << " failed";
        if (request.code == IOCTL_USBIO_FX2_COMMAND && !request.input.empty())
            commands.push_back(request.input);
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Bytes& command = commands[i];
        // Byte 3 must have bit 0x02 set and bit 0x04 clear: 0x02 is looked at, 0x06 is skipped.
        // The entry after it must have 0x04 set and repeat bytes 1 and 2, which ties the read to
        // its own address write.
        if (command[0] != 0x20 || (command[3] & 0x06) != 0x02)
            continue;
        ASSERT_LT(i + 1, commands.size());
        const Bytes& next = commands[i + 1];
        EXPECT_TRUE(next[0] == 0x20 && (next[3] & 0x04) != 0 && next[1] == command[1] && next[2] == command[2])
            << "an exchange came between an EEPROM address write and its read";
    }
}

TEST(ControllerRace, ExchangesStayWholeAndReadsReturnWhatIsStored) {
    withWatchdog("controller race", kHangLimit, [] {
        Fx2Bench bench;
        FX2& fx2 = bench.controllerObject();
        plugRegisterDevice(bench.controller->i2c(), kRegisterDevice);
        bench.controller->i2c().plug(kOtherDevice, std::make_shared<Emulator::I2cRegisterDevice>());
        std::atomic<int> events{0};
        // Named so that remove() at the end gets the same function and pointer as add().
        const AbstractUSBIO::Listeners::Function count = [](void* user, uint8_t) {
            ++*static_cast<std::atomic<int>*>(user);
        };
        bench.transport->listeners().add(count, &events);
        ASSERT_TRUE(fx2.enableEventPipe());
        // Requests made during setup would otherwise be judged along with those of the threads.
        bench.device->clearRequestLog();

        std::atomic<int> failures{0};
        const auto check = [&](bool ok) {
            if (!ok)
                ++failures;
        };
        const auto eepromReader = [&](uint16_t address, uint8_t reg, uint8_t expected) {
            const Bytes stored = bench.eepromAt(address, 40);
            for (int round = 0; round < kRounds; ++round) {
                std::this_thread::yield();
                // A fresh zeroed buffer each round keeps bytes of an earlier round from passing as
                // a new read.
                Bytes data(40);
                check(fx2.readEeprom(address, data.data(), 40) && data == stored);
                uint8_t value = 0;
                check(fx2.i2cReadRegister8(kRegisterDevice, reg, &value) == 0 && value == expected);
            }
        };
        std::vector<std::thread> threads;
        threads.emplace_back(eepromReader, 100, 1, 0xA1);
        threads.emplace_back(eepromReader, 2000, 2, 0xB2);
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
                check(fx2.writeFpga16(0x40, static_cast<uint16_t>(round)) && fx2.writeFpga8(0x50, 0x5A));
        });
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
                check(fx2.i2cWriteRegister8(kOtherDevice, 3, static_cast<uint8_t>(round)) == 0);
        });
        for (int round = 0; round < kRounds; ++round)
            bench.instrument->raiseEvent(4);
        // The request log and the failure count are read only after the threads have ended.
        for (std::thread& thread : threads)
            thread.join();

        EXPECT_EQ(failures.load(), 0);
        EXPECT_EQ(bench.instrument->registerAt(0x50), 0x5A);
        expectWholeExchanges(*bench.device);
        // events is declared after bench and so is destroyed first; a listener left behind would
        // point to a dead counter.
        bench.transport->listeners().remove(count, &events);
    });
}

}  // namespace
