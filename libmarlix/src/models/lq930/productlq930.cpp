/*
 * Ties the LQ930's firmware, FPGA image, transport and device factory into one product entry,
 * built at the first call and shared by later ones.
 */
#include "models/lq930/productlq930.h"

#include "models/lq930/devicefactorylq930.h"
#include "usb/embeddedimages.h"
#include "usb/fx2firmware.h"
#include "usb/usbiosimpledriverfx2.h"

namespace Marlix {

// Built on first use: the images are defined in another unit.
const ProductInfo& productLQ930() {
    static const ImageRecord* const fpgaImages[] = {&FpgaLQ930};
    // The product entry keeps a pointer to this record, so the record has to be static as well; a
    // local one would dangle after the return.
    static const USBProductInfo usb{
        .fx2Firmware = fx2FirmwareLQ930,
        .requiredFirmwareVersion = productVersion(2, 2, 16, 0),
        .firmwareLoader = fx2FirmwareLoader,
        .usbProductId = 0x40,
        .recommendedDriverVersion = productVersion(7, 2, 0, 0),
        .createTransport = createUSBIOSimpleDriverFX2,
        .fpgaImages = fpgaImages,
        .createDevice = createDeviceLQ930,
    };
    static const ProductInfo product{"LQ930", "LQ930", 19, 1, &usb};
    return product;
}

}  // namespace Marlix
