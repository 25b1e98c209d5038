#pragma once
// One emulated FX3 instrument on a bus served to the driver port in-process, its transport and, once
// asked for, its controller; and the EEPROM header the controller reads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "emulator/drivertableadapter.h"
#include "emulator/emulatedfx3.h"
#include "platform/driverioctl.h"
#include "platform/driverport.h"
#include "usb/fx3.h"
#include "usb/usbbench.h"
#include "usb/usbiosimpledriverfx3.h"

namespace Marlix::Testing {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kFx3Firmware = versionOf(1, 1, 3, 0);

inline void putWord(Bytes& eeprom, std::size_t at, uint16_t value) {
    eeprom[at] = static_cast<uint8_t>(value);
    eeprom[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A header with a text area at 0x200 and a data area at 0x400.
inline Bytes eepromWith(uint16_t textLength = 32, uint16_t dataLength = 64, uint16_t dataAddress = 0x400) {
    Bytes eeprom(Emulator::kFx3EepromSize, 0xFF);
    putWord(eeprom, 128, 0x0001);
    putWord(eeprom, 128 + 8, dataAddress);
    putWord(eeprom, 128 + 10, dataLength);
    putWord(eeprom, 128 + 76, 0x200);
    putWord(eeprom, 128 + 78, textLength);
    return eeprom;
}

struct Fx3Bench {
    // Firmware 0: only the boot loader runs. Without an instrument a plain "VK8" stands behind.
    explicit Fx3Bench(Bytes eeprom = eepromWith(), uint64_t firmware = kFx3Firmware,
                      std::shared_ptr<Emulator::PlainInstrument> behind = nullptr) {
        driverUseTable(Emulator::driverTableFor(bus));
        Emulator::Fx3Setup setup;
        setup.firmware = firmware;
        setup.eeprom = std::move(eeprom);
        instrument = behind ? std::move(behind) : std::make_shared<Emulator::PlainInstrument>("VK8");
        controller = std::make_shared<Emulator::EmulatedFx3>(std::move(setup), instrument);
        device = Emulator::EmulatedFx3::plug(*bus, Testing::instrument(versionOf(8, 1, 0, 0), 1024, 0x30), controller);
    }
    ~Fx3Bench() {
        fx3 = nullptr;
        releaseTransport(transport);
        driverUseTable(MarlixDriverTable{});
    }
    Fx3Bench(const Fx3Bench&) = delete;
    Fx3Bench& operator=(const Fx3Bench&) = delete;

    ObjectRef<AbstractUSBIOFX3> open() {
        transport = createUSBIOSimpleDriverFX3(driverOpen(bus->pathOf(*device)));
        return ObjectRef<AbstractUSBIOFX3>(dynamic_cast<AbstractUSBIOFX3*>(transport.get()));
    }
    FX3& controllerObject() {
        fx3 = ObjectRef<FX3>(new FX3(open()));
        device->clearRequestLog();
        return *fx3;
    }
    // The request log without the event reads, which the transport's own thread makes at any time.
    std::vector<Emulator::LoggedRequest> controllerLog() const {
        std::vector<Emulator::LoggedRequest> log = device->requestLog();
        std::erase_if(log, [](const auto& request) { return request.code == IOCTL_USBIO_READ_EVENTS; });
        return log;
    }

    std::shared_ptr<Emulator::Bus> bus = std::make_shared<Emulator::Bus>();
    std::shared_ptr<Emulator::PlainInstrument> instrument;
    std::shared_ptr<Emulator::EmulatedFx3> controller;
    std::shared_ptr<Emulator::EmulatedDevice> device;
    ObjectRef<AbstractUSBIO> transport;
    ObjectRef<FX3> fx3;
};

// Counts the object's destruction.
inline void countDestruction(AbstractRefCountObject& object, std::atomic<int>& count) {
    object.destroyCallbacks().add(
        [](void* data, AbstractRefCountObject*) { static_cast<std::atomic<int>*>(data)->fetch_add(1); },
        static_cast<void*>(&count));
}

// Runs the call on a thread, unplugs the instrument once the held request waits inside the driver,
// and gives the call's result.
template <class Call>
bool unplugWhileHeld(Fx3Bench& bench, uint32_t code, Call call) {
    bool result = true;
    std::thread caller([&] { result = call(); });
    const bool held = bench.device->waitUntilHeld(code, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    bench.bus->unplug(bench.device);
    caller.join();
    EXPECT_TRUE(held);
    return result;
}

}  // namespace Marlix::Testing
