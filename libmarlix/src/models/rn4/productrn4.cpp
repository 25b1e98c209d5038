/*
 * Builds the RN4's product entry on the first call and returns the same object on each later one.
 * The three statics are chained, the image list into the USB entry and that entry's address into
 * the product, so they need static lifetime and this order.
 */
#include "models/rn4/productrn4.h"

#include "models/rn4/devicefactoryrn4.h"
#include "usb/embeddedimages.h"
#include "usb/fx2firmware.h"
#include "usb/usbiosimpledriverfx2.h"

namespace Marlix {

// Built on first use: the images are defined in another unit.
const ProductInfo& productRN4() {
    static const ImageRecord* const fpgaImages[] = {&FpgaRN4};
    static const USBProductInfo usb{
        .fx2Firmware = fx2FirmwareRN4,
        .requiredFirmwareVersion = productVersion(2, 2, 16, 0),
        .firmwareLoader = fx2FirmwareLoader,
        .usbProductId = 0x13,
        .recommendedDriverVersion = productVersion(7, 2, 1, 0),
        .createTransport = createUSBIOSimpleDriverFX2,
        .fpgaImages = fpgaImages,
        .createDevice = createDeviceRN4,
    };
    static const ProductInfo product{"Corvetta RN4", "RN4", 18, 1, &usb};
    return product;
}

}  // namespace Marlix
