/*
 * Builds the VK7's product entry as one static object whose USB half names the firmware, the FPGA
 * image and the functions that create transport and device.
 */
#include "models/vk7/productvk7.h"

#include "models/vk7/devicefactoryvk7.h"
#include "usb/embeddedimages.h"
#include "usb/fx2firmware.h"
#include "usb/usbiosimpledriverfx2.h"

namespace Marlix {

// Built on first use: the images are defined in another unit.
const ProductInfo& productVK7() {
    static const ImageRecord* const fpgaImages[] = {&FpgaVK7};
    static const USBProductInfo usb{
        .fx2Firmware = fx2FirmwareVK7,
        .requiredFirmwareVersion = productVersion(2, 2, 12, 0),
        .firmwareLoader = fx2FirmwareLoader,
        .usbProductId = 0x1B,
        .recommendedDriverVersion = productVersion(7, 2, 1, 0),
        .createTransport = createUSBIOSimpleDriverFX2,
        .fpgaImages = fpgaImages,
        .createDevice = createDeviceVK7,
    };
    // usb must be static too, since the returned entry keeps its address.
    static const ProductInfo product{"Corvane VK7", "VK7", 22, 1, &usb};
    return product;
}

}  // namespace Marlix
