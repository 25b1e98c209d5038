#pragma once
// Giving an FX3 controller its firmware: the boot loader takes the sections of a boot image into
// memory and starts the entry point, after which the instrument arrives again as a new device.
#include <cstdint>

#include "base/objectref.h"
#include "usb/usbio.h"
#include "usb/usbproductinfo.h"

namespace Marlix {

inline constexpr uint8_t FX3_REQ_FIRMWARE_LOAD = 0xA0;
inline constexpr uint32_t kFx3MemoryChunk = 2048;

bool writeFx3Memory(AbstractUSBIO& transport, uint32_t address, const uint8_t* data, uint32_t length);
// False, before anything beyond the image is read or sent, when a section or the checksum word does
// not fit in the image; false also for a wrong checksum, after the sections were written.
bool downloadFx3Image(AbstractUSBIO& transport, const uint8_t* image, uint32_t size);
bool fx3FirmwareLoader(const ObjectRef<AbstractUSBIO>& transport, const USBProductInfo& product);

}  // namespace Marlix
