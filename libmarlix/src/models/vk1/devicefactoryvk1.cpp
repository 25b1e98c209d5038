#include "models/vk1/devicefactoryvk1.h"

#include "base/exceptions.h"
#include "models/fx2openingsteps.h"
#include "models/vk1/eepromvk1.h"
#include "models/vk1/hardwaregeneratorvk1.h"
#include "models/vk1/hardwarei2chostvk1.h"
#include "models/vk1/hardwareoscilloscopevk1.h"
#include "usb/embeddedimages.h"
#include "usb/fx2.h"

namespace Marlix {

void createDeviceVK1(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& generator,
                     ObjectRef<AbstractHardware>& i2cHost) {
    const ObjectRef<FX2> controller = openFx2Controller(product, transport);
    if (!controller->loadFpgaImage(FpgaVK1f12))
        throw EInitializationFailed("FPGA configuration");
    const ObjectRef<EepromVK1> eeprom = readEepromVK1(*controller);
    if (!eeprom || eeprom->image() == nullptr)
        throw EInvalidEeprom("Eeprom read");
    enableEvents(*controller);

    const ObjectRef<HardwareOscilloscopeVK1> scope(new HardwareOscilloscopeVK1(controller, *eeprom));
    oscilloscope.exchange(ObjectRef<AbstractHardware>(scope));
    ObjectRef<HardwareGeneratorVK1> ownGenerator;
    if (eeprom->hasGenerator()) {
        ownGenerator = ObjectRef<HardwareGeneratorVK1>(new HardwareGeneratorVK1(controller, *eeprom));
        generator.exchange(ObjectRef<AbstractHardware>(ownGenerator));
    }
    i2cHost.exchange(ObjectRef<AbstractHardware>(new HardwareI2CHostVK1(controller, *eeprom)));
    // The generator lives in the FPGA that the oscilloscope reloads per resolution.
    if (ownGenerator)
        scope->setLinkedGenerator(ownGenerator.get());
}

}  // namespace Marlix
