#include "models/vk2/devicefactoryvk2.h"

#include <chrono>
#include <thread>

#include "base/exceptions.h"
#include "models/fx2openingsteps.h"
#include "models/vk2/eepromvk2.h"
#include "models/vk2/hardwarei2chostvk2.h"
#include "models/vk2/hardwareoscilloscopevk2.h"
#include "usb/embeddedimages.h"
#include "usb/fx2.h"

namespace Marlix {
namespace {

constexpr auto kSettleTime = std::chrono::milliseconds(100);
constexpr std::uint16_t kReadyRegister = 12;
constexpr std::uint8_t kReadyValue = 0x5A;
// Reads compared with the ready value; the next read ends the wait whatever it returns.
constexpr int kReadyReadsCompared = 10001;

void awaitReady(FX2& controller) {
    for (int read = 0; read < kReadyReadsCompared; ++read) {
        std::uint8_t value = 0;
        if (!controller.readFpga8(kReadyRegister, &value))
            throw EInitializationFailed("FPGA magic value");
        if (value == kReadyValue)
            return;
    }
    // The instrument sees one read more than was compared.
    std::uint8_t last = 0;
    controller.readFpga8(kReadyRegister, &last);
    throw EInitializationFailed("FPGA magic value");
}

}  // namespace

void createDeviceVK2(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& /*generator*/,
                     ObjectRef<AbstractHardware>& i2cHost) {
    const ObjectRef<FX2> controller = openFx2Controller(product, transport);
    // The FPGA's configuration port needs the time after the firmware check.
    std::this_thread::sleep_for(kSettleTime);
    if (!controller->loadFpgaImage(FpgaVK2i))
        throw EInitializationFailed("FPGA configuration");
    awaitReady(*controller);
    const ObjectRef<EepromVK2> eeprom = readEepromVK2(*controller);
    if (!eeprom || eeprom->root() == nullptr)
        throw EInvalidEeprom("Eeprom read");
    enableEvents(*controller);

    oscilloscope.exchange(ObjectRef<AbstractHardware>(new HardwareOscilloscopeVK2(controller, *eeprom)));
    i2cHost.exchange(ObjectRef<AbstractHardware>(new HardwareI2CHostVK2(controller, *eeprom)));
}

}  // namespace Marlix
