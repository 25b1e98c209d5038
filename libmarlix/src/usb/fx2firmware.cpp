/*
 * Sends firmware to an FX2 as vendor requests, one for each data record. Loading has two stages,
 * the embedded loader image and then the product's image, with the 8051 held and released around
 * them by writes to one register. Each image is walked twice, first for records above the internal
 * range and then for those inside it, so no record goes out in both passes.
 */
#include "usb/fx2firmware.h"

#include <algorithm>

#include "usb/embeddedimages.h"

namespace Marlix {
namespace {

enum class Pass { External, Internal };

// Walks the data records up to the first other one, never past the image's end.
bool downloadPass(AbstractUSBIO& transport, Fx2Image image, Pass pass) {
    for (const Fx2HexRecord& record : image) {
        if (record.type != kFx2DataRecord)
            break;
        if (record.length > kFx2RecordDataMax)
            return false;
        // The start address alone decides the class: 0x2FFF goes out as internal, 0x3000 as
        // external.
        const bool external = record.address > kFx2InternalTop;
        if (external != (pass == Pass::External))
            continue;
        uint8_t data[kFx2RecordDataMax];
        std::copy_n(record.data, record.length, data);
        const uint8_t request = external ? FX2_REQ_FIRMWARE_LOAD_EXTERNAL : FX2_REQ_FIRMWARE_LOAD;
        if (!transport.vendorRequestOut(request, record.address, 0, data, record.length))
            return false;
    }
    return true;
}

}  // namespace

bool setFx2Cpu(AbstractUSBIO& transport, bool hold) {
    uint8_t value = hold ? 1 : 0;
    return transport.vendorRequestOut(FX2_REQ_FIRMWARE_LOAD, FX2_CPUCS, 0, &value, 1);
}

bool downloadEzUsbImage(AbstractUSBIO& transport, Fx2Image image) {
    if (!downloadPass(transport, image, Pass::External))
        return false;
    setFx2Cpu(transport, true);
    return downloadPass(transport, image, Pass::Internal);
}

bool loadFx2Firmware(AbstractUSBIO& transport, Fx2Image image) {
    // The call stands before "&& ok" in each step below, so an early failure does not
    // short-circuit the later ones.
    bool ok = setFx2Cpu(transport, true);
    ok = downloadEzUsbImage(transport, fx2LoaderImage) && ok;
    ok = setFx2Cpu(transport, false) && ok;
    ok = setFx2Cpu(transport, true) && ok;
    ok = downloadEzUsbImage(transport, image) && ok;
    ok = setFx2Cpu(transport, true) && ok;
    ok = setFx2Cpu(transport, false) && ok;
    return ok;
}

bool fx2FirmwareLoader(const ObjectRef<AbstractUSBIO>& transport, const USBProductInfo& product) {
    return transport && loadFx2Firmware(*transport, product.fx2Firmware);
}

}  // namespace Marlix
