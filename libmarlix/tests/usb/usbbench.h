#pragma once
// An emulated bus served to the driver port in-process, with one scripted controller behind every
// instrument plugged into it. The port goes back to "none" when the bench ends.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "base/objectref.h"
#include "emulator/bus.h"
#include "emulator/drivertableadapter.h"
#include "emulator/i2cbus.h"
#include "emulator/scripted_controller.h"
#include "platform/driverport.h"
#include "usb/usbio.h"
#include "watchdog.h"

namespace Marlix::Testing {

constexpr uint64_t versionOf(uint16_t major, uint16_t minor, uint16_t revision, uint16_t build) {
    return uint64_t{major} << 48 | uint64_t{minor} << 32 | uint64_t{revision} << 16 | build;
}

inline Emulator::InstrumentConfig instrument(uint64_t driverVersion = versionOf(8, 1, 0, 0), uint16_t packetSize = 512,
                                             uint16_t productId = 0x1B) {
    Emulator::InstrumentConfig config;
    config.productId = productId;
    config.serialNumber = "27000001";
    config.driverVersion = driverVersion;
    config.packetSize = packetSize;
    return config;
}

// The device that arrived on the bus after the given one left, or none within the limit.
inline std::shared_ptr<Emulator::EmulatedDevice> arrivalAfter(const Emulator::Bus& bus,
                                                              const std::shared_ptr<Emulator::EmulatedDevice>& left,
                                                              std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& device : bus.devices()) {
            if (device != left)
                return device;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

// An I2C register device holding 0xA1 in register 1 and 0xB2 in register 2, plugged at the address.
inline std::shared_ptr<Emulator::I2cRegisterDevice> plugRegisterDevice(Emulator::I2cBus& i2c, uint16_t address) {
    auto registers = std::make_shared<Emulator::I2cRegisterDevice>();
    registers->set(1, 0xA1);
    registers->set(2, 0xB2);
    i2c.plug(address, registers);
    return registers;
}

// Lets go of the bench's transport and waits until it is gone. Its event thread may hold it for a
// delivery and destroy it later: closing its handle on the port's back end of that moment, which may
// be the next bench's bus, whose handles count from the same number.
inline void releaseTransport(ObjectRef<AbstractUSBIO>& transport) {
    if (!transport)
        return;
    struct Gone {
        std::mutex mutex;
        std::condition_variable changed;
        bool gone = false;
    } gone;
    transport->destroyCallbacks().add(
        [](void* data, AbstractRefCountObject*) {
            auto* transportGone = static_cast<Gone*>(data);
            std::lock_guard lock(transportGone->mutex);
            transportGone->gone = true;
            transportGone->changed.notify_all();
        },
        static_cast<void*>(&gone));
    transport = nullptr;
    std::unique_lock lock(gone.mutex);
    if (!gone.changed.wait_for(lock, kHangLimit, [&] { return gone.gone; })) {
        // Its destruction would still reach this frame: fail the whole run.
        std::fprintf(stderr, "a bench's transport was not destroyed within %d s\n",
                     static_cast<int>(kHangLimit.count()));
        std::abort();
    }
}

struct UsbBench {
    UsbBench() { driverUseTable(Emulator::driverTableFor(bus)); }
    ~UsbBench() { driverUseTable(MarlixDriverTable{}); }
    UsbBench(const UsbBench&) = delete;
    UsbBench& operator=(const UsbBench&) = delete;

    std::shared_ptr<Emulator::EmulatedDevice> plug(const Emulator::InstrumentConfig& config = instrument()) {
        return bus->plug(config, controller);
    }
    DriverHandle open(const Emulator::EmulatedDevice& device) { return driverOpen(bus->pathOf(device)); }

    static std::vector<uint32_t> codes(const Emulator::EmulatedDevice& device) {
        std::vector<uint32_t> codes;
        for (const auto& request : device.requestLog())
            codes.push_back(request.code);
        return codes;
    }

    std::shared_ptr<Emulator::Bus> bus = std::make_shared<Emulator::Bus>();
    std::shared_ptr<Emulator::ScriptedController> controller = std::make_shared<Emulator::ScriptedController>();
};

}  // namespace Marlix::Testing
