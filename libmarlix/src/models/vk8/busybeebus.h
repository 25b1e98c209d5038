#pragma once
// The VK8's five board units (four channel units and the main unit) reached through the FPGA's
// byte channel: register 3 selects units, bulk packets carry programming-interface items to them,
// registers 20 and 21 give back what they answer.
#include <cstdint>
#include <span>
#include <vector>

#include "base/objectref.h"
#include "usb/fx3.h"

namespace Marlix {

constexpr std::uint16_t kChannelUnitAddressVK8 = 0x30;  // + channel index
constexpr std::uint16_t kMainUnitAddressVK8 = 0x34;
constexpr std::uint32_t kBusyBeeUnits = 5;              // 1 to 4 the channels, 5 the main unit
constexpr std::uint32_t kBusyBeeDataMax = 247;

// The items of one packet, each an instruction of the units' programming interface.
class BusyBeeCommand {
  public:
    BusyBeeCommand() { bytes_.reserve(10); }

    BusyBeeCommand& start();
    BusyBeeCommand& statusRequest();
    BusyBeeCommand& setValue(std::uint8_t value);
    // Throws std::invalid_argument unless 1 to 4 bytes.
    BusyBeeCommand& write(std::span<const std::uint8_t> data);
    BusyBeeCommand& read(std::uint8_t count);

    std::span<const std::uint8_t> bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Its packets go straight to the transport, past the controller's mutex: only the device factory
// uses it, before anything else can reach the instrument.
class BusyBeeBus {
  public:
    explicit BusyBeeBus(const ObjectRef<FX3>& controller);

    // Units 1 to 5; others write nothing and fail.
    bool select(std::uint32_t unit);
    bool deselect();
    // Fails without sending for more than 247 bytes.
    bool send(std::span<const std::uint8_t> data);
    bool send(const BusyBeeCommand& command) { return send(command.bytes()); }
    // Each byte after the unit has cleared its busy bit, waiting the pause before each poll.
    bool receive(std::span<std::uint8_t> out, std::uint32_t pauseMicroseconds);

  private:
    ObjectRef<FX3> controller_;
};

// Sends the start item to each unit in turn; the first refused step ends it with false.
bool resetBusyBees(const ObjectRef<FX3>& controller);

// The unit's four version words from its register 16, bytes 0 to 3 as words 0 to 3 (w0 lowest);
// 0 when the read fails.
std::uint64_t readBusyBeeVersion(AbstractFX& controller, std::uint16_t address);

}  // namespace Marlix
