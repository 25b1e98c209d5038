#pragma once
// Holds an emulated test instrument as a device item does: its transport and its three hardware
// references, made by one of the test device factories.
#include <utility>

#include "base/objectref.h"
#include "discovery/productlist.h"
#include "emulator/bus.h"
#include "hardware/hardware.h"
#include "platform/driverport.h"
#include "usb/usbio.h"

namespace Marlix::Testing {

using TransportFactory = ObjectRef<AbstractUSBIO> (*)(DriverHandle device);
using InstrumentFactory = void (*)(const ObjectRef<AbstractUSBIO>& transport,
                                   ObjectRef<AbstractHardware>& oscilloscope,
                                   ObjectRef<AbstractHardware>& generator,
                                   ObjectRef<AbstractHardware>& i2cHost);

struct InstrumentItem {
    InstrumentItem(const Emulator::Bus& bus, const Emulator::EmulatedDevice& device,
                   TransportFactory createTransport, InstrumentFactory createDevice)
        : transport(createTransport(driverOpen(bus.pathOf(device)))) {
        // The product id a device item gives its transport from the entry it was found as.
        if (const ProductInfo* product = findProduct(productTable(), transport->productId()))
            transport->setLibraryProductId(product->productId);
        createDevice(transport, oscilloscope, generator, i2cHost);
    }
    ~InstrumentItem() { destroy(); }
    InstrumentItem(const InstrumentItem&) = delete;
    InstrumentItem& operator=(const InstrumentItem&) = delete;

    // What the item's destruction does: the transport marked removed, then everything released.
    void destroy() {
        if (transport)
            transport->markRemoved();
        transport = nullptr;
        oscilloscope = nullptr;
        generator = nullptr;
        i2cHost = nullptr;
    }

    ObjectRef<AbstractUSBIO> transport;
    ObjectRef<AbstractHardware> oscilloscope;
    ObjectRef<AbstractHardware> generator;
    ObjectRef<AbstractHardware> i2cHost;
};

}  // namespace Marlix::Testing
