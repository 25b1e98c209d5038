/*
 * Opens the controller, loads the FPGA image, reads the EEPROM and enables events, and only then
 * builds the oscilloscope and the I2C host, which are given the same controller and EEPROM object.
 * A failure in the steps before leaves all slots untouched.
 */
#include "models/vk1/devicefactoryvk1.h"

#include "base/exceptions.h"
#include "models/fx2openingsteps.h"
#include "models/vk1/eepromvk1.h"
#include "models/vk1/hardwarei2chostvk1.h"
#include "models/vk1/hardwareoscilloscopevk1.h"
#include "usb/embeddedimages.h"
#include "usb/fx2.h"

namespace Marlix {

void createDeviceVK1(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& /*generator*/,
                     ObjectRef<AbstractHardware>& i2cHost) {
    const ObjectRef<FX2> controller = openFx2Controller(product, transport);
    if (!controller->loadFpgaImage(FpgaVK1f12))
        throw EInitializationFailed("FPGA configuration");
    const ObjectRef<EepromVK1> eeprom = readEepromVK1(*controller);
    // A missing object and one without an image both count as a failed read; the constructors
    // below take the dereferenced object.
    if (!eeprom || eeprom->image() == nullptr)
        throw EInvalidEeprom("Eeprom read");
    enableEvents(*controller);

    oscilloscope.exchange(ObjectRef<AbstractHardware>(new HardwareOscilloscopeVK1(controller, *eeprom)));
    i2cHost.exchange(ObjectRef<AbstractHardware>(new HardwareI2CHostVK1(controller, *eeprom)));
}

}  // namespace Marlix
