#pragma once
// What an emulated instrument shows the driver: its USB identity and the driver's view of it.
#include <array>
#include <cstdint>
#include <string>

namespace Marlix::Emulator {

// Our own vendor id: nothing the emulator presents belongs to a real product.
inline constexpr uint16_t kEmulatedVendorId = 0xCAFE;

struct InstrumentConfig {
    uint16_t vendorId = kEmulatedVendorId;
    uint16_t productId = 0;
    uint16_t usbVersion = 0x0200;
    uint8_t deviceClass = 0;  // an FX2 controller with its firmware running reports 0
    uint16_t bcdDevice = 0;   // an FX3 controller with its firmware running reports 0
    std::string serialNumber;
    uint32_t interfaceClass = 0;                   // index into usbInterfaceGuids
    uint64_t driverVersion = 0x0008000100000000;   // words major.minor.revision.build, major highest
    uint16_t packetSize = 512;
};

// \\?\usb#vid_VVVV&pid_PPPP#SERIAL#{GUID}, lower case unless asked otherwise.
std::string devicePath(const InstrumentConfig& instrument, bool upperCase);

inline constexpr std::size_t kDriverInformationLength = 36;
std::array<uint8_t, kDriverInformationLength> driverInformation(const InstrumentConfig& instrument);

}  // namespace Marlix::Emulator
