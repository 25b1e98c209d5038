/*
 * Describes the instruments the library can open and what opening each one needs. One helper per
 * controller family fills the USB part of an entry, and Table links every product to its USB part
 * by pointer. The table is built by the first productTable() call and then stays until the program
 * ends, so pointers into it may be kept.
 */
#include "usb/producttable.h"

#include "models/vk7/devicefactoryvk7.h"
#include "usb/embeddedimages.h"
#include "usb/fx2firmware.h"
#include "usb/fx3firmware.h"
#include "usb/usbiosimpledriverfx2.h"
#include "usb/usbiosimpledriverfx3.h"

namespace Marlix {
namespace {

// Major is on top, so a plain integer comparison orders versions: version(2, 2, 16, 0) is
// 0x0002000200100000 and lies above version(2, 2, 12, 0). The shifted parts are widened first, as
// an int cannot be shifted by 48.
constexpr uint64_t version(uint16_t major, uint16_t minor, uint16_t revision, uint16_t build) {
    return uint64_t{major} << 48 | uint64_t{minor} << 32 | uint64_t{revision} << 16 | build;
}

USBProductInfo fx2Product(Fx2Image firmware, uint64_t requiredFirmware, uint16_t usbProductId,
                          uint64_t recommendedDriver, DeviceFactory createDevice = nullptr) {
    USBProductInfo product;
    product.fx2Firmware = firmware;
    product.requiredFirmwareVersion = requiredFirmware;
    product.firmwareLoader = fx2FirmwareLoader;
    product.usbProductId = usbProductId;
    product.recommendedDriverVersion = recommendedDriver;
    product.createTransport = createUSBIOSimpleDriverFX2;
    product.createDevice = createDevice;
    return product;
}

USBProductInfo fx3Product(uint16_t usbProductId) {
    USBProductInfo product;
    product.fx3Firmware = &fx3FirmwareImage;
    product.requiredFirmwareVersion = version(1, 1, 3, 0);
    product.firmwareLoader = fx3FirmwareLoader;
    product.usbProductId = usbProductId;
    product.recommendedDriverVersion = version(8, 1, 0, 0);
    product.createTransport = createUSBIOSimpleDriverFX3;
    return product;
}

// Built on first use: the images are defined in another unit.
struct Table {
    // Must stay declared before products, whose entries take the addresses of these elements. A
    // copied Table would still point into the one it was copied from.
    std::array<USBProductInfo, kProductCount> usb{
        fx2Product(fx2FirmwareRN4, version(2, 2, 16, 0), 0x13, version(7, 2, 1, 0)),
        fx2Product(fx2FirmwareVK1, version(2, 2, 12, 0), 0x09, version(7, 2, 1, 0)),
        fx2Product(fx2FirmwareVK2, version(2, 2, 12, 0), 0x0B, version(7, 2, 1, 0)),
        fx2Product(fx2FirmwareVK2, version(2, 2, 12, 0), 0x0F, version(7, 2, 1, 0)),
        fx2Product(fx2FirmwareVK7, version(2, 2, 12, 0), 0x1B, version(7, 2, 1, 0), createDeviceVK7),
        fx3Product(0x21),
        fx2Product(fx2FirmwareLQ930, version(2, 2, 16, 0), 0x40, version(7, 2, 0, 0)),
        fx3Product(0x23),
        fx3Product(0x24),
    };
    // Entry i points to usb[i], so a product is inserted at the same place in both lists.
    std::array<ProductInfo, kProductCount> products{{
        {"Corvetta RN4", "RN4", 18, 1, &usb[0]},
        {"Corvane VK1", "VK1", 13, 1, &usb[1]},
        {"Corvane VK2", "VK2", 15, 1, &usb[2]},
        {"Corvane VK2 DIFF", "VK2D", 20, 1, &usb[3]},
        {"Corvane VK7", "VK7", 22, 1, &usb[4]},
        {"Corvane VK8 DIFF", "VK8D", 25, 1, &usb[5]},
        {"LQ930", "LQ930", 19, 1, &usb[6]},
        {"NTR304104D", "NTR304104D", 31, 1, &usb[7]},
        {"NTR302104D", "NTR302104D", 32, 1, &usb[8]},
    }};
};

}  // namespace

const std::array<ProductInfo, kProductCount>& productTable() {
    static const Table table;
    return table.products;
}

// Entries without a USB part are skipped and the first match wins: 0x1B finds the VK7 entry, an id
// not listed gives nullptr.
const ProductInfo* findProduct(ProductTable table, uint16_t usbProductId) {
    for (const ProductInfo& product : table) {
        if (product.usb != nullptr && product.usb->usbProductId == usbProductId)
            return &product;
    }
    return nullptr;
}

}  // namespace Marlix
