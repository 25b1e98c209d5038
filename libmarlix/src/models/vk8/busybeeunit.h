#pragma once
// One selected board unit seen through its programming interface: its identity and registers, its
// flash programming interface's status bits, device erase and block write. Each operation is one
// packet on the bus, and the unit's answer polled back with a short pause.
#include <cstdint>
#include <span>

#include "models/vk8/busybeebus.h"

namespace Marlix {

// The programming interface's registers and the bytes its device erase waits for after its command.
constexpr std::uint8_t kBusyBeeDeviceIdRegister = 0x00;
constexpr std::uint8_t kBusyBeeRevisionRegister = 0x01;
constexpr std::uint8_t kBusyBeeControlRegister = 0x02;
constexpr std::uint8_t kBusyBeeFlashDataRegister = 0xB4;
constexpr std::uint8_t kBusyBeeEraseArming[] = {0xDE, 0xAD, 0xA5};

// Wait limits in microseconds of waiting, one status poll a millisecond.
constexpr std::uint32_t kBusyBeeWaitLimit = 10'000;
constexpr std::uint32_t kBusyBeeEraseWaitLimit = 20'000'000;

class BusyBeeUnit {
  public:
    explicit BusyBeeUnit(BusyBeeBus& bus) : bus_(bus) {}

    // The device id after a reset of the unit.
    std::uint8_t identify();
    std::uint8_t readValue(std::uint8_t reg);
    std::uint8_t status();
    // A wait whose limit runs out leaves its text in the library's log and returns: the caller
    // goes on with its next step.
    void waitNotBusy(std::uint32_t limitMicroseconds);
    void waitReady(std::uint32_t limitMicroseconds);
    // 1 to 4 bytes to the selected register.
    void write(std::span<const std::uint8_t> bytes);
    void write(std::uint8_t byte) { write(std::span(&byte, 1)); }
    std::uint8_t read();
    // Selects the flash programming data register.
    void prepare();
    void writeRegister(std::uint8_t reg, std::uint8_t value);
    void enableProgramming(std::uint8_t deviceId);
    // The unit's answer byte to the command.
    std::uint8_t erase();
    std::uint8_t writeBlock(std::uint16_t address, std::span<const std::uint8_t> data);

  private:
    std::uint8_t exchange(const BusyBeeCommand& command);
    void waitFor(std::uint8_t bit, bool set, std::uint32_t limitMicroseconds);
    // The command's answer after its command byte.
    std::uint8_t startCommand(std::uint8_t command);

    BusyBeeBus& bus_;
};

}  // namespace Marlix
