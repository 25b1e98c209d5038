/*
 * Describes the two products as tables, each with the firmware, FPGA images and factory functions
 * its USB side uses. Both share all of these and differ in names and ids. The tables are
 * function-local statics, so the returned references stay valid after the call.
 */
#include "models/vk2/productvk2.h"

#include "models/vk2/devicefactoryvk2.h"
#include "usb/embeddedimages.h"
#include "usb/fx2firmware.h"
#include "usb/usbiosimpledriverfx2.h"

namespace Marlix {

// Built on first use: the images are defined in another unit.
const ProductInfo& productVK2() {
    static const ImageRecord* const fpgaImages[] = {&FpgaVK2i, &FpgaVK2e};
    static const USBProductInfo usb{
        .fx2Firmware = fx2FirmwareVK2,
        .requiredFirmwareVersion = productVersion(2, 2, 12, 0),
        .firmwareLoader = fx2FirmwareLoader,
        .usbProductId = 0x0B,
        .recommendedDriverVersion = productVersion(7, 2, 1, 0),
        .createTransport = createUSBIOSimpleDriverFX2,
        .fpgaImages = fpgaImages,
        .createDevice = createDeviceVK2,
    };
    // The entry is given the address of usb, which therefore has to be static too.
    static const ProductInfo product{"Corvane VK2", "VK2", 15, 1, &usb};
    return product;
}

const ProductInfo& productVK2D() {
    static const ImageRecord* const fpgaImages[] = {&FpgaVK2i, &FpgaVK2e};
    static const USBProductInfo usb{
        .fx2Firmware = fx2FirmwareVK2,
        .requiredFirmwareVersion = productVersion(2, 2, 12, 0),
        .firmwareLoader = fx2FirmwareLoader,
        .usbProductId = 0x0F,
        .recommendedDriverVersion = productVersion(7, 2, 1, 0),
        .createTransport = createUSBIOSimpleDriverFX2,
        .fpgaImages = fpgaImages,
        .createDevice = createDeviceVK2,
    };
    static const ProductInfo product{"Corvane VK2 DIFF", "VK2D", 20, 1, &usb};
    return product;
}

}  // namespace Marlix
