#pragma once
// The images the library carries; their content is generated at build time.
#include <cstdint>
#include <span>

#include "usb/fx2hexrecord.h"
#include "usb/imagerecord.h"

namespace Marlix {

// FPGA images: four for the VK1 (8, 12, 14 and 16 bits), two for the VK2, one each for the others.
extern const ImageRecord vk1f8;
extern const ImageRecord FpgaVK1f12;
extern const ImageRecord FpgaVK1f14;
extern const ImageRecord FpgaVK1f16;
extern const ImageRecord FpgaVK2i;
extern const ImageRecord FpgaVK2e;
extern const ImageRecord FpgaRN4;
extern const ImageRecord FpgaVK7;
extern const ImageRecord FpgaVK8;
extern const ImageRecord FpgaLQ930;

// The EZ-USB loader that takes external memory writes, and the firmware of each FX2 product.
extern const Fx2Image fx2LoaderImage;
extern const Fx2Image fx2FirmwareRN4;
extern const Fx2Image fx2FirmwareVK1;
extern const Fx2Image fx2FirmwareVK2;  // the VK2 and the VK2D
extern const Fx2Image fx2FirmwareVK7;
extern const Fx2Image fx2FirmwareLQ930;

// The firmware of every FX3 product: a boot image.
extern const ImageRecord fx3FirmwareImage;

// The firmware of the VK8's board units in 22-byte records: the channel units' and the main unit's.
extern const std::span<const uint8_t> busyBeeChannelImage;
extern const std::span<const uint8_t> busyBeeMainImage;

}  // namespace Marlix
