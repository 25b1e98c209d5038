#pragma once
// A shipped VK7 scenario served in-process (emulatedscenario.h), found by the library's discovery
// with the product table as shipped, and its oscilloscope and generator opened as front objects the way
// the device list hands them out.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/devicelist.h"
#include "core/generator.h"
#include "core/oscilloscope.h"
#include "discovery/productlist.h"
#include "discovery/usbdiscovery.h"
#include "emulator/vk7/scenariovk7.h"
#include "emulatedscenario.h"

namespace Marlix::Testing {

class DiscoveredVk7 {
  public:
    explicit DiscoveredVk7(const Emulator::Scenario& scenario)
        : served(scenario), vk7(served.only<Emulator::ScenarioVk7>()) {
        if (discovery.scanUsbDevices() != 0)
            throw std::runtime_error("the VK7 was not found");
        std::lock_guard lock(list.mutex());
        if (list.items().size() != 1)
            throw std::runtime_error("one item expected");
        item = list.items()[0];
    }
    ~DiscoveredVk7() {
        if (generator && generator->getOutputOn())
            generator->setOutputOn(false);
        closeFrontObjects();
        item = nullptr;
        list.removeAll();
    }
    DiscoveredVk7(const DiscoveredVk7&) = delete;
    DiscoveredVk7& operator=(const DiscoveredVk7&) = delete;

    ObjectRef<Oscilloscope> openOscilloscope() {
        const auto hardware = item->openOscilloscope(false);
        if (!hardware)
            throw std::runtime_error("no oscilloscope");
        scope = ObjectRef<Oscilloscope>(new Oscilloscope(hardware, false));
        return scope;
    }
    ObjectRef<Generator> openGenerator() {
        generatorHardware = item->openGenerator();
        if (!generatorHardware)
            throw std::runtime_error("no generator");
        generator = ObjectRef<Generator>(new Generator(generatorHardware));
        return generator;
    }
    // The event thread may still hold an object a moment after delivering its last event.
    void closeFrontObjects() {
        for (int wait = 0; wait < 5000 && scope && scope->refCount() > 1; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        scope = nullptr;
        generator = nullptr;
        generatorHardware = nullptr;
    }

    // Until the oscilloscope has data ready or the limit has passed.
    bool waitForData(std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!scope->isDataReady()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    ServedScenario served;
    const std::shared_ptr<Emulator::Bus> bus = served.bus;
    std::shared_ptr<Emulator::ScenarioVk7> vk7;
    DeviceList list;
    UsbDiscovery discovery{productTable(), list};
    ObjectRef<AbstractDeviceListItem> item;
    ObjectRef<Oscilloscope> scope;
    ObjectRef<Generator> generator;
    ObjectRef<AbstractHardwareGenerator> generatorHardware;
};

}  // namespace Marlix::Testing
