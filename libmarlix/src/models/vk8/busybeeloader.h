#pragma once
// Puts a firmware image into one board unit's flash: erases it, writes every data record in image
// order and the unit's I2C address byte into its address cell, then restarts the unit on it.
// Runs past the controller's mutex: only inside the device factory.
#include <cstdint>
#include <span>
#include <vector>

#include "base/objectref.h"
#include "models/vk8/busybeebus.h"
#include "usb/fx3.h"

namespace Marlix {

constexpr std::uint16_t kBusyBeeAddressCell = 0xFA00;
// The versions the units must run, as readBusyBeeVersion gives them.
constexpr std::uint64_t busyBeeVersion(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return std::uint64_t{b3} << 48 | std::uint64_t{b2} << 32 | std::uint64_t{b1} << 16 | b0;
}
constexpr std::uint64_t kRequiredChannelUnitVersion = busyBeeVersion(0, 2, 0, 2);
constexpr std::uint64_t kRequiredMainUnitVersion = busyBeeVersion(0, 2, 0, 1);

struct BusyBeeRecord {
    std::uint16_t address = 0;
    std::vector<std::uint8_t> data;
};

// The data records with data, in image order, up to the end record; the walk stays within the image
// and stops at a record that claims more than 16 bytes.
std::vector<BusyBeeRecord> parseBusyBeeImage(std::span<const std::uint8_t> image);

class BusyBeeLoader {
  public:
    // Programs the unit (1 to 5) before it returns; the unit's answers are not looked at.
    BusyBeeLoader(BusyBeeBus bus, std::span<const std::uint8_t> image, std::uint16_t flashAddressCell,
                  std::uint8_t addressByte, std::uint32_t unit);

    std::uint8_t deviceId() const { return deviceId_; }
    std::uint8_t revision() const { return revision_; }

  private:
    BusyBeeBus bus_;
    std::vector<BusyBeeRecord> records_;
    std::uint8_t deviceId_ = 0;
    std::uint8_t revision_ = 0;
};

struct BusyBeeImages {
    std::span<const std::uint8_t> channel;
    std::span<const std::uint8_t> main;
};
// The images the library carries.
BusyBeeImages builtInBusyBeeImages();

// Programs each unit whose running version does not fit the required one: the channel units at
// 0x30 to 0x33 with the channel image, then the main unit at 0x34 with its own.
void updateBusyBees(const ObjectRef<FX3>& controller, const BusyBeeImages& images = builtInBusyBeeImages());

}  // namespace Marlix
