/*
 * Brings up a VK7 on an open transport and fills the three device slots. Controller, FPGA image,
 * EEPROM contents and events are prepared in that order, and then the oscilloscope, generator and
 * I2C host are built on the same controller and EEPROM data.
 */
#include "models/vk7/devicefactoryvk7.h"

#include <utility>

#include "models/fx2openingsteps.h"
#include "models/vk7/hardwaregeneratorvk7.h"
#include "models/vk7/hardwarei2chostvk7.h"
#include "models/vk7/hardwareoscilloscopevk7.h"

namespace Marlix {
namespace {

constexpr uint16_t kEepromPageSize = 4;

// Leaves a slot alone if it already holds this very object.
void store(ObjectRef<AbstractHardware>& slot, ObjectRef<AbstractHardware> made) {
    if (slot.get() != made.get())
        slot.exchange(std::move(made));
}

}  // namespace

void createDeviceVK7(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope,
                     ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost) {
    const ObjectRef<FX2> controller = openFx2Controller(product, transport);
    // Set before the EEPROM is accessed below.
    controller->setEepromPageSize(kEepromPageSize);
    loadFirstFpgaImage(*controller, product);
    const ObjectRef<EepromIFF> eeprom = readCheckedEepromIff(*controller);
    enableEvents(*controller);

    store(oscilloscope, ObjectRef<AbstractHardware>(new HardwareOscilloscopeVK7(controller, *eeprom)));
    store(generator, ObjectRef<AbstractHardware>(new HardwareGeneratorVK7(controller, *eeprom)));
    store(i2cHost, ObjectRef<AbstractHardware>(new HardwareI2CHostVK7(controller, *eeprom)));

    // The slots hold the base type, so the casts recover the models; the link needs both objects
    // in place.
    auto* scope = dynamic_cast<HardwareOscilloscopeVK7*>(oscilloscope.get());
    auto* linked = dynamic_cast<HardwareGeneratorVK7*>(generator.get());
    if (scope != nullptr && linked != nullptr)
        scope->setLinkedGenerator(linked);
}

}  // namespace Marlix
