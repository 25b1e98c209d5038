/*
 * Drives the flash programming of the selected unit through short request and answer exchanges.
 * Register access, status polls and reads all pass through one exchange that sends a command and
 * fetches a single byte. Erase and block write share a common opening: select the flash data
 * register, write the command, wait until it is taken, wait for the answer and read it. The caller
 * must have selected the unit on the bus and enabled programming before either of them. Nothing
 * here reports a failed transfer or an expired wait to the caller.
 */
#include "models/vk8/busybeeunit.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

namespace Marlix {
namespace {

constexpr std::uint32_t kAnswerPollPauseMicroseconds = 100;
constexpr std::uint32_t kStatusPollMicroseconds = 1000;
constexpr std::uint8_t kInBusy = 0x02;
constexpr std::uint8_t kOutReady = 0x01;
constexpr std::uint8_t kEraseCommand = 3;
constexpr std::uint8_t kBlockWriteCommand = 7;
constexpr std::uint8_t kEnableSequence[] = {2, 4, 1};
constexpr auto kEnablePause = std::chrono::milliseconds(20);
// The units of this device id take three more register writes before their flash can be programmed.
constexpr std::uint8_t kDeviceIdWithExtraSetup = 0x30;

}  // namespace

// The results of send and receive are dropped. A unit that stays busy through the polling leaves
// the answer at its initial 0.
std::uint8_t BusyBeeUnit::exchange(const BusyBeeCommand& command) {
    std::array<std::uint8_t, 1> answer{};
    bus_.send(command);
    bus_.receive(answer, kAnswerPollPauseMicroseconds);
    return answer[0];
}

// The start item leads the same packet as the register selection and the read, so the id is asked
// for right after the reset.
std::uint8_t BusyBeeUnit::identify() {
    return exchange(BusyBeeCommand().start().setValue(kBusyBeeDeviceIdRegister).read(1));
}

std::uint8_t BusyBeeUnit::readValue(std::uint8_t reg) {
    return exchange(BusyBeeCommand().setValue(reg).read(1));
}

std::uint8_t BusyBeeUnit::status() {
    return exchange(BusyBeeCommand().statusRequest());
}

// Polls until the bit equals set. Only the sleeps count towards the limit, not the time of the
// exchanges: a limit of 10,000 allows ten sleeps and eleven status polls.
void BusyBeeUnit::waitFor(std::uint8_t bit, bool set, std::uint32_t limitMicroseconds) {
    try {
        std::uint64_t waited = 0;
        while (((status() & bit) != 0) != set) {
            if (waited >= limitMicroseconds)
                throw std::runtime_error(std::string("c2 inBusy() failed: ") + std::strerror(errno));
            std::this_thread::sleep_for(std::chrono::microseconds(kStatusPollMicroseconds));
            waited += kStatusPollMicroseconds;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "libmarlix: %s\n", failure.what());
    }
}

void BusyBeeUnit::waitNotBusy(std::uint32_t limitMicroseconds) {
    waitFor(kInBusy, false, limitMicroseconds);
}

void BusyBeeUnit::waitReady(std::uint32_t limitMicroseconds) {
    waitFor(kOutReady, true, limitMicroseconds);
}

void BusyBeeUnit::write(std::span<const std::uint8_t> bytes) {
    bus_.send(BusyBeeCommand().write(bytes));
}

std::uint8_t BusyBeeUnit::read() {
    return exchange(BusyBeeCommand().read(1));
}

// Later writes and reads address the register selected last, so this has to run before a command
// byte is written.
void BusyBeeUnit::prepare() {
    bus_.send(BusyBeeCommand().setValue(kBusyBeeFlashDataRegister));
}

void BusyBeeUnit::writeRegister(std::uint8_t reg, std::uint8_t value) {
    bus_.send(BusyBeeCommand().setValue(reg).write(std::span(&value, 1)));
}

// Start, register selection and the three control writes travel as one packet of 1 + 2 + 3 * 3 =
// 12 bytes, so no other transfer falls between them.
void BusyBeeUnit::enableProgramming(std::uint8_t deviceId) {
    BusyBeeCommand enable;
    enable.start().setValue(kBusyBeeControlRegister);
    // Each step is a write item of its own, because the register has to take the values 2, 4 and 1
    // one after another.
    for (const std::uint8_t step : kEnableSequence)
        enable.write(std::span(&step, 1));
    bus_.send(enable);
    std::this_thread::sleep_for(kEnablePause);
    if (deviceId != kDeviceIdWithExtraSetup)
        return;
    writeRegister(255, 128);
    std::this_thread::sleep_for(kEnablePause);
    writeRegister(239, 2);
    writeRegister(169, 0);
}

// Waits first for the command byte to be taken, then for the answer to be ready; reading earlier
// would not give the answer to this command.
std::uint8_t BusyBeeUnit::startCommand(std::uint8_t command) {
    prepare();
    write(command);
    waitNotBusy(kBusyBeeWaitLimit);
    waitReady(kBusyBeeWaitLimit);
    return read();
}

// The command alone erases nothing: the arming bytes must follow it in order. The answer to the
// command is dropped, and the one read after the erase is returned.
std::uint8_t BusyBeeUnit::erase() {
    startCommand(kEraseCommand);
    for (std::size_t i = 0; i < std::size(kBusyBeeEraseArming); ++i) {
        write(kBusyBeeEraseArming[i]);
        // The last byte starts the erase itself, which may take seconds.
        if (i + 1 < std::size(kBusyBeeEraseArming))
            waitNotBusy(kBusyBeeWaitLimit);
    }
    // Both waits get the long limit of 20 seconds, since the erase is running by now.
    waitNotBusy(kBusyBeeEraseWaitLimit);
    waitReady(kBusyBeeEraseWaitLimit);
    return read();
}

// The header is the high address byte, the low one and the count, so one byte for 0xFA00 goes out
// as 0xFA, 0x00, 0x01 and then the data. The count is a single byte, so data must not exceed 256
// bytes.
std::uint8_t BusyBeeUnit::writeBlock(std::uint16_t address, std::span<const std::uint8_t> data) {
    startCommand(kBlockWriteCommand);
    // A count of 256 travels as 0.
    for (const std::uint8_t header : {static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
                                      static_cast<std::uint8_t>(data.size())}) {
        write(header);
        waitNotBusy(kBusyBeeWaitLimit);
    }
    for (const std::uint8_t byte : data) {
        write(byte);
        // Each byte has to be taken before the next is written.
        waitNotBusy(kBusyBeeWaitLimit);
    }
    waitReady(kBusyBeeWaitLimit);
    return read();
}

}  // namespace Marlix
