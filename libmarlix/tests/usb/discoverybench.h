#pragma once
// Discovery over an emulated bus served in-process: the real product table with the test
// instrument's factories in place of the models', a device list, and instruments plugged by kind.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/messagepump.h"
#include "core/devicelist.h"
#include "discovery/devicelistitemusb.h"
#include "discovery/productlist.h"
#include "discovery/usbdiscovery.h"
#include "discovery/usbhotplug.h"
#include "emulator/drivertableadapter.h"
#include "emulator/eepromimage.h"
#include "emulator/emulatedfx2.h"
#include "emulator/emulatedfx3.h"
#include "testinstrument/testinstrument.h"
#include "usb/fx3bench.h"
#include "usb/instrumentbench.h"
#include "usb/usbiosimpledriverfx3.h"

namespace Marlix::Testing {

inline constexpr uint16_t kVk7UsbId = 0x1B;
inline constexpr uint16_t kVk8dUsbId = 0x21;

// A test instrument's factory in the place of a model's, which the entry does not concern.
template <InstrumentFactory createDevice>
void forEntry(const ProductInfo&, const ObjectRef<AbstractUSBIO>& transport,
              ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& generator,
              ObjectRef<AbstractHardware>& i2cHost) {
    createDevice(transport, oscilloscope, generator, i2cHost);
}

// The product table with every factory column set to the test instrument of the entry's family,
// or to the given factory.
struct TestProductTable {
    explicit TestProductTable(std::optional<DeviceFactory> factory = std::nullopt) {
        for (std::size_t i = 0; i < kProductCount; ++i) {
            usb[i] = *productTable()[i].usb;
            const bool fx3 = usb[i].createTransport == createUSBIOSimpleDriverFX3;
            usb[i].createDevice =
                factory ? *factory : fx3 ? forEntry<createTestDeviceFX3> : forEntry<createTestDeviceFX2>;
            products[i] = productTable()[i];
            products[i].usb = &usb[i];
        }
    }
    TestProductTable(const TestProductTable&) = delete;
    TestProductTable& operator=(const TestProductTable&) = delete;

    std::array<USBProductInfo, kProductCount> usb;
    std::array<ProductInfo, kProductCount> products;
};

// The transports, controllers and hardware objects the counting factory saw made, removed and
// destroyed. A controller is seen through the I2C host it serves, so one whose factory failed before
// is not counted; it holds its transport, whose death then says it is gone too.
struct Census {
    struct Kind {
        std::atomic<int> made{0};
        std::atomic<int> removed{0};
        std::atomic<int> destroyed{0};

        void follow(AbstractRefCountObject& object) {
            made.fetch_add(1);
            object.removedCallbacks().add(countCall, static_cast<void*>(&removed));
            object.destroyCallbacks().add(countCall, static_cast<void*>(&destroyed));
        }
        void reset() {
            made = 0;
            removed = 0;
            destroyed = 0;
        }
        bool allDestroyed() const { return made == destroyed; }
    };
    static void countCall(void* count, AbstractRefCountObject*) { static_cast<std::atomic<int>*>(count)->fetch_add(1); }

    Kind transports;
    Kind controllers;
    Kind hardware;

    void reset() {
        transports.reset();
        controllers.reset();
        hardware.reset();
    }
    bool allDestroyed() const {
        return transports.allDestroyed() && controllers.allDestroyed() && hardware.allDestroyed();
    }
    // The device-list worker may hold an item a moment after reporting it.
    bool waitAllDestroyed() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!allDestroyed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return allDestroyed();
    }
};
inline Census census;

inline AbstractRefCountObject* controllerOf(const ObjectRef<AbstractHardware>& i2cHost) {
    if (auto* fx2 = dynamic_cast<TestI2CHostFX2*>(i2cHost.get()))
        return &fx2->controller();
    if (auto* fx3 = dynamic_cast<TestI2CHostFX3*>(i2cHost.get()))
        return &fx3->controller();
    return nullptr;
}

// A test instrument's factory whose transports, controllers and hardware are counted in the census.
template <InstrumentFactory createDevice>
void countingFactory(const ProductInfo&, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& generator,
                     ObjectRef<AbstractHardware>& i2cHost) {
    census.transports.follow(*transport);
    createDevice(transport, oscilloscope, generator, i2cHost);
    if (AbstractRefCountObject* controller = controllerOf(i2cHost))
        census.controllers.follow(*controller);
    for (const auto* made : {&oscilloscope, &generator, &i2cHost}) {
        if (*made)
            census.hardware.follow(**made);
    }
}
inline constexpr DeviceFactory countingFx2 = countingFactory<createTestDeviceFX2>;
inline constexpr DeviceFactory countingFx3 = countingFactory<createTestDeviceFX3>;

// An arrival may be listed before or after the scan that caused it returns, so wait for the list to
// hold the items rather than for arrivals after the call (DeviceList::waitForArrivals). False at the
// deadline.
inline bool waitForListed(DeviceList& list, std::size_t count,
                          std::chrono::steady_clock::duration timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(list.mutex());
            if (list.items().size() >= count)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct Fx2Plug {
    std::optional<uint64_t> firmware = kVk7Firmware;
    uint16_t usbProductId = kVk7UsbId;
    uint64_t driver = versionOf(8, 1, 0, 0);
    std::string model = "VK7";
    std::string serial = "27000001";
    Emulator::EepromVariant eeprom = Emulator::EepromVariant::Valid;
};

struct Fx3Plug {
    uint64_t firmware = kFx3Firmware;  // 0: only the boot loader
    std::string serial = "27000002";
};

// An emulated bus served to the driver port in-process, with instruments plugged by kind. The port
// goes back to "none" once everything built on it is gone.
struct InstrumentBus {
    InstrumentBus() { driverUseTable(Emulator::driverTableFor(bus)); }
    ~InstrumentBus() { driverUseTable(MarlixDriverTable{}); }
    InstrumentBus(const InstrumentBus&) = delete;
    InstrumentBus& operator=(const InstrumentBus&) = delete;

    std::shared_ptr<Emulator::EmulatedDevice> plug(const Fx2Plug& wanted) {
        Emulator::Fx2Setup setup;
        setup.firmware = wanted.firmware;
        Emulator::EepromContent content = instrumentEeprom();
        content.variant = wanted.eeprom;
        setup.eeprom = Emulator::fx2EepromImage(content);
        auto controller =
            std::make_shared<Emulator::EmulatedFx2>(std::move(setup), std::make_shared<Emulator::PlainInstrument>(wanted.model));
        fx2.push_back(controller);
        Emulator::InstrumentConfig config = instrument(wanted.driver, 512, wanted.usbProductId);
        config.serialNumber = wanted.serial;
        return Emulator::EmulatedFx2::plug(*bus, config, controller);
    }
    std::shared_ptr<Emulator::EmulatedDevice> plug(const Fx3Plug& wanted) {
        Emulator::Fx3Setup setup;
        setup.firmware = wanted.firmware;
        setup.eeprom = Emulator::fx3EepromImage(instrumentEeprom());
        auto controller =
            std::make_shared<Emulator::EmulatedFx3>(std::move(setup), std::make_shared<Emulator::PlainInstrument>("VK8"));
        fx3.push_back(controller);
        Emulator::InstrumentConfig config = instrument(versionOf(8, 1, 0, 0), 1024, kVk8dUsbId);
        config.serialNumber = wanted.serial;
        return Emulator::EmulatedFx3::plug(*bus, config, controller);
    }

    std::shared_ptr<Emulator::Bus> bus = std::make_shared<Emulator::Bus>();
    std::vector<std::shared_ptr<Emulator::EmulatedFx2>> fx2;
    std::vector<std::shared_ptr<Emulator::EmulatedFx3>> fx3;
    // Knob: generic instruments plugged from now on have no combination port expander, and so no
    // combination lines.
    bool genericCombiExpander = true;
};

struct DiscoveryBench : InstrumentBus {
    // A message of our own behind the notices: the pump handles its queue in order.
    static constexpr uint32_t kDrainMessage = 0x8001;
    struct Drain {
        std::mutex mutex;
        std::condition_variable handled;
        uintptr_t posted = 0;
        uintptr_t reached = 0;
    };
    static Drain& drain() {
        static Drain state;
        return state;
    }
    static void drained(MessageWindow*, uint32_t, uintptr_t marker, intptr_t) {
        {
            std::lock_guard lock(drain().mutex);
            drain().reached = marker;
        }
        drain().handled.notify_all();
    }

    explicit DiscoveryBench(std::optional<DeviceFactory> factory = std::nullopt) : table(factory) {}
    ~DiscoveryBench() {
        stopHotPlug();
        list.removeAll();
    }
    DiscoveryBench(const DiscoveryBench&) = delete;
    DiscoveryBench& operator=(const DiscoveryBench&) = delete;

    // Notices reach the discovery through the message pump, as in the library. Returns once the
    // registrations, made on the pump thread, are in place.
    void startHotPlug() {
        registerMessageHandler(kDrainMessage, drained);
        installUsbHotPlug(discovery);
        startMessagePump();
        hotPlug = true;
        ASSERT_TRUE(drainNotices());
    }
    void stopHotPlug() {
        if (!hotPlug)
            return;
        removeUsbDeviceNotifications();
        stopMessagePump();
        unregisterMessageHandler(kDrainMessage, drained);
        hotPlug = false;
    }

    // Returns once the pump has handled every notice posted before the call.
    bool drainNotices() {
        const auto window = getMessagePumpWindow();
        if (!window)
            return false;
        std::unique_lock lock(drain().mutex);
        const uintptr_t marker = ++drain().posted;
        window->post(kDrainMessage, marker, 0);
        return drain().handled.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::seconds(60),
                                          [&] { return drain().reached >= marker; });
    }

    std::vector<ObjectRef<AbstractDeviceListItem>> items() {
        std::lock_guard lock(list.mutex());
        return list.items();
    }
    const DeviceListItemSimpleDriver& only() {
        const auto listed = items();
        EXPECT_EQ(listed.size(), 1u);
        return dynamic_cast<const DeviceListItemSimpleDriver&>(*listed.at(0));
    }

    TestProductTable table;
    DeviceList list;
    UsbDiscovery discovery{table.products, list};
    bool hotPlug = false;
};

}  // namespace Marlix::Testing
