#include "models/vk8/productvk8.h"

#include "models/vk8/devicefactoryvk8.h"
#include "usb/embeddedimages.h"
#include "usb/fx3firmware.h"
#include "usb/usbiosimpledriverfx3.h"

namespace Marlix {
namespace {

// The VK8 board sold under its own name and two others: one firmware, one driver, the FPGA image.
USBProductInfo fx3Product(uint16_t usbProductId) {
    static const ImageRecord* const fpgaImages[] = {&FpgaVK8};
    return USBProductInfo{
        .fx3Firmware = &fx3FirmwareImage,
        .requiredFirmwareVersion = productVersion(1, 1, 3, 0),
        .firmwareLoader = fx3FirmwareLoader,
        .usbProductId = usbProductId,
        .recommendedDriverVersion = productVersion(8, 1, 0, 0),
        .createTransport = createUSBIOSimpleDriverFX3,
        .fpgaImages = fpgaImages,
        .createDevice = createDeviceVK8,
    };
}

}  // namespace

// Built on first use: the images are defined in another unit.
const ProductInfo& productVK8D() {
    static const USBProductInfo usb = fx3Product(0x21);
    static const ProductInfo product{"Corvane VK8 DIFF", "VK8D", 25, 1, &usb};
    return product;
}

const ProductInfo& productNTR304104D() {
    static const USBProductInfo usb = fx3Product(0x23);
    static const ProductInfo product{"NTR304104D", "NTR304104D", 31, 1, &usb};
    return product;
}

const ProductInfo& productNTR302104D() {
    static const USBProductInfo usb = fx3Product(0x24);
    static const ProductInfo product{"NTR302104D", "NTR302104D", 32, 1, &usb};
    return product;
}

}  // namespace Marlix
