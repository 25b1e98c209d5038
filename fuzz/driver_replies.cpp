// What the driver answers, as the library takes it: the device-path list, the driver information
// that opens a transport (FX2 or FX3, by the first input byte), the driver state, event bytes as the
// event thread reads and delivers them, the stream ring's lock replies, and the controller's own
// information (FX2 getInfo; FX3 version, FPGA version and temperature registers). Every count and
// block handed on lies within the buffer it describes.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/vk7/fpgaversionvk7.h"
#include "models/vk7/temperaturevk7.h"
#include "platform/driverioctl.h"
#include "support/fuzzeddriver.h"
#include "support/fuzzsupport.h"
#include "usb/fx2.h"
#include "usb/fx3.h"
#include "usb/usbinterfaceguids.h"
#include "usb/usbiosimpledriverfx2.h"
#include "usb/usbiosimpledriverfx3.h"

namespace {

using namespace Marlix;
using Fuzz::FuzzedDriver;

void checkPaths() {
    std::size_t bytes = 0;
    for (const std::string& path : driverListInterfaces(usbInterfaceGuids[0])) {
        Fuzz::Require(path.find('\0') == std::string::npos, "a path ends at its NUL");
        bytes += path.size() + 1;
    }
    Fuzz::Require(bytes <= 65536 + 1, "the paths come from the list the driver wrote");
}

// As the event thread: one read into its 1024-byte buffer, each byte delivered.
void checkEvents(AbstractUSBIO& transport) {
    std::uint8_t events[kEventReadMax];
    std::uint32_t returned = 0;
    if (!driverIoControl(1, IOCTL_USBIO_READ_EVENTS, nullptr, 0, events, sizeof events, &returned)) {
        Fuzz::Require(returned == 0, "a failed read reports no bytes");
        return;
    }
    Fuzz::Require(returned <= sizeof events, "an event read fits its buffer");
    for (std::uint32_t i = 0; i < returned; ++i)
        transport.notify(events[i]);
}

void checkStreamBlocks(AbstractUSBIO& transport, const FuzzedDriver& driver) {
    if (!transport.startStreamBuffer(1024, 4, 512))
        return;
    for (int block = 0; block < 3; ++block) {
        std::uint8_t* address = nullptr;
        std::uint32_t size = 0;
        if (!transport.lockStreamBlock(&address, &size))
            continue;
        Fuzz::Require(address >= driver.ring() && address + size <= driver.ring() + FuzzedDriver::kStreamRingSize,
                      "a locked block lies within the ring");
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i < size; ++i)
            sum += address[i];
        (void)sum;
        transport.releaseStreamBlock();
    }
    transport.stopStreamBuffer();
}

void checkFx2(const ObjectRef<AbstractUSBIO>& transport) {
    auto* io = dynamic_cast<AbstractUSBIOFX2*>(transport.get());
    if (io == nullptr)
        return;
    try {
        ObjectRef<FX2> controller(new FX2(ObjectRef<AbstractUSBIOFX2>(io)));
        std::uint8_t info[11] = {};
        if (controller->getInfo(info))
            Fuzz::Require(info[2] == 11, "getInfo sets its length byte");
    } catch (const std::runtime_error&) {
    }
}

void checkFx3(const ObjectRef<AbstractUSBIO>& transport) {
    auto* io = dynamic_cast<AbstractUSBIOFX3*>(transport.get());
    if (io == nullptr)
        return;
    try {
        ObjectRef<FX3> controller(new FX3(ObjectRef<AbstractUSBIOFX3>(io)));
        controller->readVersion();
        (void)readFpgaVersionHigh(*controller);
        (void)readFpgaVersionLow(*controller);
        (void)readTemperatureVK7(*controller);
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool fx3 = (data[0] & 1) != 0;
    const FuzzedDriver driver(Fuzz::Input{data + 1, size - 1});
    checkPaths();
    ObjectRef<AbstractUSBIO> transport;
    try {
        transport = fx3 ? createUSBIOSimpleDriverFX3(driverOpen("path")) : createUSBIOSimpleDriverFX2(driverOpen("path"));
    } catch (const std::exception&) {
        return 0;
    }
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint16_t c = 0;
    if (auto* simple = dynamic_cast<AbstractUSBIOSimpleDriver*>(transport.get()))
        (void)simple->readDriverState(&a, &b, &c);
    checkEvents(*transport);
    checkStreamBlocks(*transport, driver);
    if (fx3)
        checkFx3(transport);
    else
        checkFx2(transport);
    return 0;
}
