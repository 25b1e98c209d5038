#pragma once
// Giving an FX2 controller its firmware: the EZ-USB loader first, then the product's image, each
// written into the controller's RAM while its 8051 is held in reset. The instrument then restarts
// with the firmware running and arrives again as a new device.
#include "base/objectref.h"
#include "usb/fx2hexrecord.h"
#include "usb/usbio.h"
#include "usb/usbproductinfo.h"

namespace Marlix {

inline constexpr uint8_t FX2_REQ_FIRMWARE_LOAD = 0xA0;
inline constexpr uint8_t FX2_REQ_FIRMWARE_LOAD_EXTERNAL = 0xA3;
inline constexpr uint16_t FX2_CPUCS = 0xE600;
// Addresses above this one are external memory, which only the running loader can write.
inline constexpr uint16_t kFx2InternalTop = 0x2FFF;

// Holds (true) or releases (false) the 8051.
bool setFx2Cpu(AbstractUSBIO& transport, bool hold);
// External records first, then the CPU held, then the internal records; false on the first failed
// request, or on a record longer than 16 bytes.
bool downloadEzUsbImage(AbstractUSBIO& transport, Fx2Image image);
// All seven steps run; the result is the AND of theirs.
bool loadFx2Firmware(AbstractUSBIO& transport, Fx2Image image);
bool fx2FirmwareLoader(const ObjectRef<AbstractUSBIO>& transport, const USBProductInfo& product);

}  // namespace Marlix
