#include "models/vk7/devicefactoryvk7.h"

#include <stdexcept>
#include <utility>

#include "base/exceptions.h"
#include "models/vk7/hardwaregeneratorvk7.h"
#include "models/vk7/hardwarei2chostvk7.h"
#include "models/vk7/hardwareoscilloscopevk7.h"
#include "usb/eepromblock.h"
#include "usb/fx2.h"
#include "usb/usbiofx2.h"

namespace Marlix {
namespace {

constexpr uint16_t kEepromPageSize = 4;

void store(ObjectRef<AbstractHardware>& slot, ObjectRef<AbstractHardware> made) {
    if (slot.get() != made.get())
        slot.exchange(std::move(made));
}

}  // namespace

void createDeviceVK7(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope,
                     ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost) {
    ObjectRef<AbstractUSBIOFX2> io(dynamic_cast<AbstractUSBIOFX2*>(transport.get()));
    // The controller cannot be built on nothing; only a product table error leads here.
    if (!io)
        throw std::invalid_argument("Not an FX2 transport");
    const ObjectRef<FX2> controller(new FX2(std::move(io)));
    controller->checkFirmwareVersion(product.usb->requiredFirmwareVersion);
    controller->setEepromPageSize(kEepromPageSize);
    if (product.usb->fpgaImages.empty() || !controller->loadFpgaImage(*product.usb->fpgaImages.front()))
        throw EInitializationFailed("FPGA configuration");
    const ObjectRef<EepromIFF> eeprom = readEepromIff(*controller);
    if (!eeprom || eeprom->root() == nullptr)
        throw EInvalidEeprom("Eeprom read");
    if (!controller->enableEventPipe())
        throw EInitializationFailed("Event pipe enable");

    store(oscilloscope, ObjectRef<AbstractHardware>(new HardwareOscilloscopeVK7(controller, *eeprom)));
    store(generator, ObjectRef<AbstractHardware>(new HardwareGeneratorVK7(controller, *eeprom)));
    store(i2cHost, ObjectRef<AbstractHardware>(new HardwareI2CHostVK7(controller, *eeprom)));

    auto* scope = dynamic_cast<HardwareOscilloscopeVK7*>(oscilloscope.get());
    auto* linked = dynamic_cast<HardwareGeneratorVK7*>(generator.get());
    if (scope != nullptr && linked != nullptr)
        scope->setLinkedGenerator(linked);
}

}  // namespace Marlix
