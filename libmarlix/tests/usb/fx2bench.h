/*
 * Sets up the emulated hardware for tests of the FX2 code and takes it down again in a safe order.
 * The constructor installs the bus as the driver table and plugs in a device, open() connects a
 * transport to it, and controllerObject() does both that and the building of the FX2 on top. Tests
 * then compare the commands in the device's log and the EEPROM bytes in the emulator. The driver
 * table is shared by the whole process, so benches must not overlap.
 */
#pragma once
// One emulated FX2 instrument on a bus served to the driver port in-process, its transport and,
// once asked for, its controller.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/drivertableadapter.h"
#include "emulator/emulatedfx2.h"
#include "platform/driverport.h"
#include "usb/fx2.h"
#include "usb/usbbench.h"
#include "usb/usbiosimpledriverfx2.h"

namespace Marlix::Testing {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kVk7Firmware = versionOf(2, 2, 12, 0);

// The FX2 commands in the device's log (reply reads carry none).
inline std::vector<Bytes> fx2CommandsOf(const Emulator::EmulatedDevice& device) {
    std::vector<Bytes> sent;
    for (const auto& request : device.requestLog()) {
        if (request.code == IOCTL_USBIO_FX2_COMMAND && !request.input.empty())
            sent.push_back(request.input);
    }
    return sent;
}

struct Fx2Bench {
    // An empty EEPROM image gives a known pattern.
    explicit Fx2Bench(std::optional<uint64_t> firmware = kVk7Firmware, std::string model = "VK7", Bytes eeprom = {}) {
        driverUseTable(Emulator::driverTableFor(bus));
        Emulator::Fx2Setup setup;
        setup.firmware = firmware;
        // The i / 256 term keeps the pattern from repeating every 256 bytes: address 0 holds 0 and
        // address 256 holds 1, where i * 13 alone would give 0 for both.
        for (std::size_t i = 0; i < setup.eeprom.size(); ++i)
            setup.eeprom[i] = static_cast<uint8_t>(i * 13 + i / 256);
        if (!eeprom.empty())
            setup.eeprom = std::move(eeprom);
        instrument = std::make_shared<Emulator::PlainInstrument>(std::move(model));
        controller = std::make_shared<Emulator::EmulatedFx2>(std::move(setup), instrument);
        // The qualifier is needed because the member named instrument hides the function of that
        // name.
        device = Emulator::EmulatedFx2::plug(*bus, Testing::instrument(), controller);
    }
    ~Fx2Bench() {
        // The controller goes before the transport it uses, and the driver table is emptied last,
        // since closing the transport still needs it.
        fx2 = nullptr;
        releaseTransport(transport);
        driverUseTable(MarlixDriverTable{});
    }
    Fx2Bench(const Fx2Bench&) = delete;
    Fx2Bench& operator=(const Fx2Bench&) = delete;

    ObjectRef<AbstractUSBIO> open() {
        // The path is looked up at each call, so a test can assign a newly arrived device and open
        // that one.
        transport = createUSBIOSimpleDriverFX2(driverOpen(bus->pathOf(*device)));
        return transport;
    }
    ObjectRef<AbstractUSBIOFX2> fx2Transport() {
        // Casts the current transport, so open() has to come first.
        return ObjectRef<AbstractUSBIOFX2>(dynamic_cast<AbstractUSBIOFX2*>(transport.get()));
    }
    FX2& controllerObject() {
        open();
        fx2 = ObjectRef<FX2>(new FX2(fx2Transport()));
        // Drops the requests made by opening and by the constructor, so tests can count from zero.
        device->clearRequestLog();
        return *fx2;
    }
    // The commands sent since the log was cleared (reply reads carry none).
    std::vector<Bytes> commands() const { return fx2CommandsOf(*device); }
    Bytes eepromAt(std::size_t address, std::size_t length) const {
        const auto eeprom = controller->eeprom();
        // The range must lie within the image, as the iterators are not checked.
        return Bytes(eeprom.begin() + static_cast<std::ptrdiff_t>(address),
                     eeprom.begin() + static_cast<std::ptrdiff_t>(address + length));
    }

    std::shared_ptr<Emulator::Bus> bus = std::make_shared<Emulator::Bus>();
    std::shared_ptr<Emulator::PlainInstrument> instrument;
    std::shared_ptr<Emulator::EmulatedFx2> controller;
    std::shared_ptr<Emulator::EmulatedDevice> device;
    ObjectRef<AbstractUSBIO> transport;
    ObjectRef<FX2> fx2;
};

}  // namespace Marlix::Testing
