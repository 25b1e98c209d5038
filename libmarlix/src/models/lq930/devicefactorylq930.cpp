#include "models/lq930/devicefactorylq930.h"

#include <stdexcept>
#include <utility>

#include "base/exceptions.h"
#include "models/lq930/hardwareoscilloscopelq930.h"
#include "usb/eepromblock.h"
#include "usb/fx2.h"
#include "usb/usbiofx2.h"

namespace Marlix {

void createDeviceLQ930(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                       ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& /*generator*/,
                       ObjectRef<AbstractHardware>& /*i2cHost*/) {
    ObjectRef<AbstractUSBIOFX2> io(dynamic_cast<AbstractUSBIOFX2*>(transport.get()));
    // The controller cannot be built on nothing; only a product table error leads here.
    if (!io)
        throw std::invalid_argument("Not an FX2 transport");
    const ObjectRef<FX2> controller(new FX2(std::move(io)));
    controller->checkFirmwareVersion(product.usb->requiredFirmwareVersion);
    if (product.usb->fpgaImages.empty() || !controller->loadFpgaImage(*product.usb->fpgaImages.front()))
        throw EInitializationFailed("FPGA configuration");
    const ObjectRef<EepromIFF> eeprom = readEepromIff(*controller);
    if (!eeprom || eeprom->root() == nullptr)
        throw EInvalidEeprom("Eeprom read");
    if (!controller->enableEventPipe())
        throw EInitializationFailed("Event pipe enable");

    oscilloscope.exchange(ObjectRef<AbstractHardware>(new HardwareOscilloscopeLQ930(controller, *eeprom)));
}

}  // namespace Marlix
