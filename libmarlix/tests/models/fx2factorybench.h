#pragma once
// A model's device factory on one emulated FX2 instrument reached through the driver port: the three
// slots of the item the factory fills, and the request log that tells the order it brought the
// instrument up in.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/objectref.h"
#include "emulator/bus.h"
#include "emulator/drivertableadapter.h"
#include "emulator/eepromimage.h"
#include "emulator/emulatedfx2.h"
#include "hardware/hardware.h"
#include "platform/driverioctl.h"
#include "platform/driverport.h"
#include "usb/usbbench.h"
#include "usb/usbiosimpledriverfx2.h"
#include "usb/usbproductinfo.h"

namespace Marlix::Testing {

class Fx2FactoryBench {
  public:
    using Factory = void (*)(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                             ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& generator,
                             ObjectRef<AbstractHardware>& i2cHost);
    struct Instrument {
        Factory factory;
        const ProductInfo& product;
        std::shared_ptr<Emulator::InstrumentBehind> behind;
        Emulator::EepromContent content;
        uint64_t firmware;
        Emulator::InstrumentConfig usb = instrument();
        // Wires what the instrument keeps behind the controller before it is plugged.
        std::function<void(Emulator::EmulatedFx2&)> beforePlug = {};
        // A model's own EEPROM image, in place of the one made of the content.
        std::vector<uint8_t> rawEeprom = {};
    };

    explicit Fx2FactoryBench(const Instrument& plugged) : factory_(plugged.factory), product_(plugged.product) {
        driverUseTable(Emulator::driverTableFor(bus));
        Emulator::Fx2Setup setup;
        setup.firmware = plugged.firmware;
        setup.eeprom = plugged.rawEeprom.empty() ? Emulator::fx2EepromImage(plugged.content) : plugged.rawEeprom;
        controller = std::make_shared<Emulator::EmulatedFx2>(std::move(setup), plugged.behind);
        if (plugged.beforePlug)
            plugged.beforePlug(*controller);
        device = Emulator::EmulatedFx2::plug(*bus, plugged.usb, controller);
        path = bus->pathOf(*device);
    }
    ~Fx2FactoryBench() {
        if (transport)
            transport->markRemoved();
        oscilloscope = nullptr;
        generator = nullptr;
        i2cHost = nullptr;
        releaseTransport(transport);
        driverUseTable(MarlixDriverTable{});
    }
    Fx2FactoryBench(const Fx2FactoryBench&) = delete;
    Fx2FactoryBench& operator=(const Fx2FactoryBench&) = delete;

    void create() {
        transport = createUSBIOSimpleDriverFX2(driverOpen(path));
        // As the device list's item does before it calls the factory.
        transport->setLibraryProductId(product_.productId);
        factory_(product_, transport, oscilloscope, generator, i2cHost);
    }
    // The message of the exception the factory threw, "" when it threw none of this type.
    template <class E>
    std::string failure() {
        try {
            create();
        } catch (const E& thrown) {
            return thrown.what();
        }
        return "";
    }
    int commandsSent(uint8_t code) const {
        const auto log = device->requestLog();
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Emulator::LoggedRequest& r) {
            return r.code == IOCTL_USBIO_FX2_COMMAND && !r.input.empty() && r.input[0] == code;
        }));
    }

    std::shared_ptr<Emulator::Bus> bus = std::make_shared<Emulator::Bus>();
    std::shared_ptr<Emulator::EmulatedFx2> controller;
    std::shared_ptr<Emulator::EmulatedDevice> device;
    std::string path;
    ObjectRef<AbstractUSBIO> transport;
    ObjectRef<AbstractHardware> oscilloscope;
    ObjectRef<AbstractHardware> generator;
    ObjectRef<AbstractHardware> i2cHost;

  private:
    Factory factory_;
    const ProductInfo& product_;
};

}  // namespace Marlix::Testing
