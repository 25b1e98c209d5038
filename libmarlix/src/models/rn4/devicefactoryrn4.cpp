/*
 * Brings an RN4 up from its transport and hands out the finished oscilloscope; the generator and
 * I2C host slots are left untouched.
 */
#include "models/rn4/devicefactoryrn4.h"

#include "models/fx2openingsteps.h"
#include "models/rn4/hardwareoscilloscopern4.h"

namespace Marlix {

void createDeviceRN4(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& /*generator*/,
                     ObjectRef<AbstractHardware>& /*i2cHost*/) {
    const ObjectRef<FX2> controller = openFx2Controller(product, transport);
    // Has to come before the oscilloscope is built, because its constructor reads the version
    // register of the FPGA.
    loadFirstFpgaImage(*controller, product);
    const ObjectRef<EepromIFF> eeprom = readCheckedEepromIff(*controller);
    enableEvents(*controller);

    oscilloscope.exchange(ObjectRef<AbstractHardware>(new HardwareOscilloscopeRN4(controller, *eeprom)));
}

}  // namespace Marlix
