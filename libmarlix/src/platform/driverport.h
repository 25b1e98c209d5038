#pragma once
// The only place where the library meets a kernel driver: listing device interfaces, opening a
// device path, I/O control requests with the driver's exact codes and byte layouts, arrival and
// removal notices, and the stream ring.
//
// The back end is chosen once per process. "none", the default, lists nothing, opens nothing and
// sends no notice. When LIBMARLIX_EMULATOR names a scenario file, the port loads
// libmarlix_emulator.so from the folder of the binary that holds the port and serves every call
// from it; a module or scenario that cannot be loaded leaves "none" with one line on stderr.
//
// Two records differ from the Windows driver's, because Linux has no event handles and a 64-bit
// process cannot carry an address in 32 bits:
// - The event handle of the event registration (IOCTL_USBIO_SET_EVENT, uint32 at offset 2) is an
//   eventfd descriptor, never 0 (0 unregisters); the driver writes to it while event bytes wait.
// - The uint32 at offset 2 of the IOCTL_USBIO_LOCK_STREAM_BLOCK reply is the block's byte offset in
//   the device's stream ring, whose base driverStreamRingBase() gives. The reply stays 10 bytes.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/drivertable.h"

namespace Marlix {

class MessageWindow;

using InterfaceClassGuid = std::array<uint8_t, 16>;
using DriverHandle = int64_t;
inline constexpr DriverHandle kInvalidDriverHandle = MARLIX_DRIVER_INVALID_HANDLE;

inline constexpr uint32_t WM_DEVICECHANGE = 0x219;
inline constexpr uint32_t DBT_DEVICEARRIVAL = 0x8000;
inline constexpr uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;

// The payload of a WM_DEVICECHANGE notice; lParam points at it while the message is handled.
struct DeviceInterfaceBroadcast {
    uint32_t deviceType = DBT_DEVTYP_DEVICEINTERFACE;
    InterfaceClassGuid classGuid{};
    std::string name;  // the device interface path
};

struct DeviceNotificationRegistration;
using DeviceNotification = DeviceNotificationRegistration*;

std::vector<std::string> driverListInterfaces(const InterfaceClassGuid& classGuid);
// kInvalidDriverHandle when the path does not open.
DriverHandle driverOpen(const std::string& path);
// True when the request succeeded; returned receives the bytes written to the output. A back end
// that reports more bytes than the output holds fails the request, and returned is 0.
bool driverIoControl(DriverHandle handle, uint32_t code, const void* input, uint32_t inputLength, void* output,
                     uint32_t outputLength, uint32_t* returned);
void driverClose(DriverHandle handle);
// Arrivals and removals of one class reach the window as WM_DEVICECHANGE notices. Null on failure.
DeviceNotification driverRegisterNotification(MessageWindow* window, const InterfaceClassGuid& classGuid);
// Returns only when no notice is being posted to the registration's window.
void driverUnregisterNotification(DeviceNotification registration);
uint8_t* driverStreamRingBase(DriverHandle handle);

// For tests that link a driver back end in-process: serves every later call from this table, ending
// the back end that served before. Handles and registrations of that one must be gone.
void driverUseTable(const MarlixDriverTable& table);

// Ends the back end when the library is unloaded after its last LibExit, so that a scenario's bus
// does not outlive the library that holds it. Calls still running keep it until they return; later
// calls find "none".
void driverReleaseBackend();

}  // namespace Marlix
