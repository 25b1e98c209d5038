/*
 * Opens an FX2 instrument in separate steps that throw on failure, so a factory can call them in a
 * row without checking results. The first yields the controller that the later ones work on.
 */
#include "models/fx2openingsteps.h"

#include <stdexcept>
#include <utility>

#include "base/exceptions.h"
#include "usb/usbiofx2.h"

namespace Marlix {

ObjectRef<FX2> openFx2Controller(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport) {
    ObjectRef<AbstractUSBIOFX2> io(dynamic_cast<AbstractUSBIOFX2*>(transport.get()));
    // The controller cannot be built on nothing; only a product table error leads here.
    if (!io)
        throw std::invalid_argument("Not an FX2 transport");
    ObjectRef<FX2> controller(new FX2(std::move(io)));
    controller->checkFirmwareVersion(product.usb->requiredFirmwareVersion);
    return controller;
}

void loadFirstFpgaImage(AbstractFX& controller, const ProductInfo& product) {
    // The empty test comes first because front() on an empty list is undefined.
    if (product.usb->fpgaImages.empty() || !controller.loadFpgaImage(*product.usb->fpgaImages.front()))
        throw EInitializationFailed("FPGA configuration");
}

ObjectRef<EepromIFF> readCheckedEepromIff(FX2& controller) {
    ObjectRef<EepromIFF> eeprom = readEepromIff(controller);
    // A block without a root record counts as a failed read too, so callers may dereference
    // root().
    if (!eeprom || eeprom->root() == nullptr)
        throw EInvalidEeprom("Eeprom read");
    return eeprom;
}

void enableEvents(FX2& controller) {
    if (!controller.enableEventPipe())
        throw EInitializationFailed("Event pipe enable");
}

}  // namespace Marlix
