/*
 * Assembles the constant description under which the VK1 is known to the library: its firmware,
 * FPGA images, USB product id and factory functions.
 */
#include "models/vk1/productvk1.h"

#include "models/vk1/devicefactoryvk1.h"
#include "usb/embeddedimages.h"
#include "usb/fx2firmware.h"
#include "usb/usbiosimpledriverfx2.h"

namespace Marlix {

// Built on first use: the images are defined in another unit.
const ProductInfo& productVK1() {
    // Static like the two objects below, since usb refers to this array and product to usb for the
    // rest of the run.
    static const ImageRecord* const fpgaImages[] = {&FpgaVK1f12, &vk1f8, &FpgaVK1f14, &FpgaVK1f16};
    static const USBProductInfo usb{
        .fx2Firmware = fx2FirmwareVK1,
        .requiredFirmwareVersion = productVersion(2, 2, 12, 0),
        .firmwareLoader = fx2FirmwareLoader,
        .usbProductId = 0x09,
        .recommendedDriverVersion = productVersion(7, 2, 1, 0),
        .createTransport = createUSBIOSimpleDriverFX2,
        .fpgaImages = fpgaImages,
        .createDevice = createDeviceVK1,
    };
    static const ProductInfo product{"Corvane VK1", "VK1", 13, 1, &usb};
    return product;
}

}  // namespace Marlix
