/*
 * Takes a VK8 from a bare transport to a finished oscilloscope in a fixed order: firmware check,
 * FPGA image, clock register, board unit reset and update, EEPROM, construction. Each stage talks
 * through the same controller object, and a failure leaves by exception, so later stages can rely
 * on the earlier ones.
 */
#include "models/vk8/devicefactoryvk8.h"

#include <stdexcept>
#include <utility>

#include "base/exceptions.h"
#include "models/fx2openingsteps.h"
#include "models/vk8/busybeebus.h"
#include "models/vk8/busybeeloader.h"
#include "models/vk8/hardwareoscilloscopevk8.h"
#include "usb/fx3.h"
#include "usb/usbiofx3.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kClockRegister = 13;
constexpr std::uint16_t kClockSetting = 0x3000;

}  // namespace

void createDeviceVK8(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& /*generator*/,
                     ObjectRef<AbstractHardware>& /*i2cHost*/) {
    ObjectRef<AbstractUSBIOFX3> io(dynamic_cast<AbstractUSBIOFX3*>(transport.get()));
    // The controller cannot be built on nothing; only a product table error leads here.
    if (!io)
        throw std::invalid_argument("Not an FX3 transport");
    const ObjectRef<FX3> controller(new FX3(std::move(io)));
    try {
        controller->checkFirmwareVersion(product.usb->requiredFirmwareVersion);
    } catch (const EInvalidFirmwareVersion&) {
        // Back in its boot loader the instrument arrives again and is given the firmware it needs.
        controller->resetDevice();
        // Replaces the version exception, so the caller sees ENoFirmware after the reset has been
        // requested.
        throw ENoFirmware("Old firmware!");
    }
    loadFirstFpgaImage(*controller, product);
    controller->writeFpga16(kClockRegister, kClockSetting);
    if (!resetBusyBees(controller))
        throw EInitializationFailed("Failed to reset BusyBees!");
    updateBusyBees(controller);
    const ObjectRef<EepromIFF> eeprom = controller->readSignedEepromIff();
    if (!eeprom || eeprom->root() == nullptr)
        throw EInvalidEeprom("Eeprom read");

    // The EEPROM contents are needed for construction, hence the check just before.
    oscilloscope.exchange(ObjectRef<AbstractHardware>(new HardwareOscilloscopeVK8(controller, *eeprom)));
    const DeviceInfo& info = oscilloscope->getDeviceInfo();
    // The board version is read from the built oscilloscope, so this check can only come last, and
    // on board 1.0 the slot stays filled when the exception leaves.
    if (info.pcbVersionMajor == 1 && info.pcbVersionMinor == 0)
        throw EInitializationFailed("Invalid PCB version!");
}

}  // namespace Marlix
