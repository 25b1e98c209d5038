#pragma once
// Holds an emulated test instrument as a device item does: its transport and its three hardware
// references, made by one of the test device factories.
#include <utility>

#include "core/objectref.h"
#include "emulator/bus.h"
#include "hardware/hardware.h"
#include "platform/driverport.h"
#include "usb/usbio.h"

namespace Marlix::Testing {

using TransportFactory = ObjectRef<AbstractUSBIO> (*)(DriverHandle device);
using DeviceFactory = void (*)(const ObjectRef<AbstractUSBIO>& transport,
                               ObjectRef<AbstractHardware>& oscilloscope,
                               ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost);

struct InstrumentItem {
    InstrumentItem(const Emulator::Bus& bus, const Emulator::EmulatedDevice& device,
                   TransportFactory createTransport, DeviceFactory createDevice)
        : transport(createTransport(driverOpen(bus.pathOf(device)))) {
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
