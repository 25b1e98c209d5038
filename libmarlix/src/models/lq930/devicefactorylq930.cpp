/*
 * Opens the LQ930 step by step and builds its oscilloscope from the controller and EEPROM once
 * these are ready.
 */
#include "models/lq930/devicefactorylq930.h"

#include "models/fx2openingsteps.h"
#include "models/lq930/hardwareoscilloscopelq930.h"

namespace Marlix {

void createDeviceLQ930(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                       ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& /*generator*/,
                       ObjectRef<AbstractHardware>& /*i2cHost*/) {
    const ObjectRef<FX2> controller = openFx2Controller(product, transport);
    // Must precede the constructor below, which reads version registers from the FPGA.
    loadFirstFpgaImage(*controller, product);
    const ObjectRef<EepromIFF> eeprom = readCheckedEepromIff(*controller);
    enableEvents(*controller);

    // The object is complete before the exchange, so a throw from any step leaves the slot as it
    // was.
    oscilloscope.exchange(ObjectRef<AbstractHardware>(new HardwareOscilloscopeLQ930(controller, *eeprom)));
}

}  // namespace Marlix
