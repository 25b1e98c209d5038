/*
 * Checks how the hardware objects of a test instrument answer for the layers below them: identity
 * data, numbered I/O requests, verification classes, events and stream control. Requests go in
 * through the hardware object, and their effect is read from the return value, from the emulated
 * controller or from the transport's log. Events take the opposite way, from the emulated device
 * through the transport to the listeners. Because they arrive asynchronously, a test waits for
 * delivery before it judges what was heard or not heard.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "base/exceptions.h"
#include "emulator/eepromimage.h"
#include "hardware/hardwareverifyfx.h"
#include "usb/eventrecorder.h"
#include "usb/instrumentbench.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

// The hardware events an object raised, in order.
struct HeardEvents {
    // A plain function that gets its recorder back through the user pointer. The lock is needed
    // because an event may arrive on another thread while the test reads the list.
    static void hear(void* user, AbstractHardware*, uint32_t eventId, uint32_t) {
        auto* heard = static_cast<HeardEvents*>(user);
        std::lock_guard lock(heard->mutex);
        heard->events.push_back(eventId);
    }
    std::vector<uint32_t> all() {
        std::lock_guard lock(mutex);
        return events;
    }
    void listenTo(AbstractHardware& hardware) { hardware.addListener({&HeardEvents::hear, this}); }

    std::mutex mutex;
    std::vector<uint32_t> events;
};

// Asks for a value of up to four bytes. The output length is a by-value parameter, so the length
// written back by the call is dropped here.
HardwareIoResult askWord(AbstractHardware& hardware, uint32_t id, uint32_t outputLength, uint32_t& value,
                         const void* input = nullptr) {
    // Cleared first, so that an answer of two bytes leaves no old upper half and a refused request
    // leaves 0.
    value = 0;
    return hardware.hardwareIo(id, input, input != nullptr ? 1 : 0, &value, &outputLength);
}

// The first transport listener added after the hardware objects: once it heard an event, every
// hardware object has had it.
void waitUntilDelivered(AbstractUSBIO& transport, Emulator::EmulatedDevice& device,
                        std::vector<uint8_t> events) {
    EventRecorder recorder;
    // Captures nothing, so it converts to a plain function pointer; the same function and recorder
    // are named again to remove the entry.
    auto hear = [](void* user, uint8_t event) { static_cast<EventRecorder*>(user)->record(0, event); };
    transport.listeners().add(hear, &recorder);
    withWatchdog("event delivery", kHangLimit, [&] {
        device.pushEvents(events);
        EXPECT_TRUE(recorder.waitFor(events.size()));
    });
    // The recorder lives on this stack frame, so the listener must be gone before the function
    // returns.
    transport.listeners().remove(hear, &recorder);
}

}  // namespace

TEST(HardwareLayers, IdentityAndVersionsComeFromTransportControllerAndEeprom) {
    {
        // The inner block destroys this bench before the FX3 one is built, since only one bench
        // may serve the driver port at a time.
        Fx2Instrument fx2;
        for (const auto& hardware : {fx2.item.generator, fx2.item.i2cHost}) {
            const DeviceInfo& info = hardware->getDeviceInfo();
            EXPECT_EQ(info.productId, 22U);  // USB product id 27
            EXPECT_EQ(info.driverVersion, fx2.item.transport->driverVersion());
            EXPECT_EQ(info.firmwareVersion, kVk7Firmware);
            EXPECT_EQ(info.serialNumber, 27123U);
            EXPECT_EQ(info.vendorId, Emulator::kEmulatedVendorId);
            // The date is packed as year << 16 | month << 8 | day: 2015, 3 and 9 give 132055040 +
            // 768 + 9 = 132055817.
            EXPECT_EQ(info.calibrationDate, 132055817U);
        }
    }
    Fx3Instrument fx3;
    const DeviceInfo& info = fx3.item.i2cHost->getDeviceInfo();
    EXPECT_EQ(info.productId, 0U);  // USB product id 0x30 is not in the table
    EXPECT_EQ(info.firmwareVersion, kFx3Firmware);
    EXPECT_EQ(info.serialNumber, 27123U);
    EXPECT_EQ(info.calibrationDate, 132055817U);
}

TEST(HardwareLayers, SetIdentityIgnoresAMissingOrShortRecord) {
    Fx2Instrument fx2;
    auto& generator = dynamic_cast<AbstractHardwareFX2&>(*fx2.item.generator);
    std::vector<uint8_t> record(Emulator::kIdentityRecordSize, 0);
    const uint16_t year = 1999;
    std::memcpy(record.data() + 14, &year, sizeof year);
    record[16] = 12;
    record[17] = 0x7F;  // the month is the low byte only
    record[18] = 31;
    generator.setIdentity(nullptr, 0);
    // The day is at offset 18, so a record of 18 bytes ends just before it. It is ignored as a
    // whole: neither the date nor the serial number changes.
    generator.setIdentity(record.data(), 18);
    EXPECT_EQ(generator.getDeviceInfo().calibrationDate, 132055817U);
    EXPECT_EQ(generator.getDeviceInfo().serialNumber, 27123U);
    generator.setIdentity(record.data(), record.size());
    EXPECT_EQ(generator.getDeviceInfo().calibrationDate, 1999U << 16 | 12U << 8 | 31U);
    // The record was filled with zeros apart from the date, so accepting it also replaces the
    // serial number with 0.
    EXPECT_EQ(generator.getDeviceInfo().serialNumber, 0U);
}

TEST(HardwareLayers, HardwareIoOfTheUsbLayer) {
    Fx2Instrument fx2;
    AbstractUSBIO& transport = *fx2.item.transport;
    const uint8_t input = 1;
    struct Case {
        uint32_t id;
        uint32_t outputLength;
        bool withInput;
        HardwareIoResult result;
        // The output word expected after the call; it stays 0 when the request is refused.
        uint32_t value;
    };
    // The ids treat lengths differently. Four bytes are refused for the product id but accepted
    // for the USB version, and a single byte is an invalid argument for the vendor id but a buffer
    // too small for the version.
    const Case cases[] = {
        {HW_IO_USB_PRODUCT_ID, 4, false, IO_INVALID_ARGUMENT, 0},
        {HW_IO_USB_PRODUCT_ID, 2, false, IO_OK, 27},
        {HW_IO_USB_PRODUCT_ID, 2, true, IO_INVALID_ARGUMENT, 0},
        {HW_IO_USB_VENDOR_ID, 2, false, IO_OK, transport.vendorId()},
        {HW_IO_USB_VENDOR_ID, 1, false, IO_INVALID_ARGUMENT, 0},
        {HW_IO_USB_VERSION, 1, false, IO_BUFFER_TOO_SMALL, 0},
        {HW_IO_USB_VERSION, 4, false, IO_OK, transport.usbVersion()},
        {HW_IO_USB_VERSION, 2, true, IO_INVALID_ARGUMENT, 0},
        {HW_IO_DRIVER_INFO_WORD, 2, false, transport.driverInfoWord() != 0 ? IO_OK : IO_FAILED,
         transport.driverInfoWord()},
        {HW_IO_RESET_DEVICE, 0, false, IO_NOT_SUPPORTED, 0},  // only the FX3 layer resets
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        uint32_t length = c.outputLength;
        const HardwareIoResult result = fx2.item.generator->hardwareIo(c.id, c.withInput ? &input : nullptr,
                                                                       c.withInput ? 1 : 0, &value, &length);
        EXPECT_EQ(result, c.result) << std::hex << c.id << " " << c.outputLength;
        EXPECT_EQ(value, c.value) << std::hex << c.id;
        // The length is both input and output: the version request offers four bytes and gets back
        // 2, the number used.
        if (result == IO_OK) {
            EXPECT_EQ(length, 2U);
        }
    }
}

TEST(HardwareLayers, VerificationClassesOfTheLayers) {
    // The type tells the objects apart, while the version is 5 for the three objects checked here.
    auto expectVerify = [](AbstractHardware& hardware, uint32_t type) {
        uint32_t value = 0;
        EXPECT_EQ(askWord(hardware, HW_IO_VERIFY_TYPE, 4, value), IO_OK);
        EXPECT_EQ(value, type);
        EXPECT_EQ(askWord(hardware, HW_IO_VERIFY_VERSION, 4, value), IO_OK);
        EXPECT_EQ(value, 5U);
    };
    {
        Fx2Instrument fx2;
        expectVerify(*fx2.item.i2cHost, 0x3000);
        expectVerify(*fx2.item.generator, 0x2000);
    }
    Fx3Instrument fx3;
    expectVerify(*fx3.item.i2cHost, 0x3001);
}

TEST(HardwareLayers, ResetDeviceTakesNoBuffers) {
    Fx3Instrument fx3;
    // Fetches the log anew at each call, so the count can be compared before and after a request.
    // The size check keeps shorter requests from being read past their end.
    auto resets = [&] {
        const auto log = fx3.bench.controllerLog();
        return std::count_if(log.begin(), log.end(), [](const auto& r) {
            return r.input.size() >= 4 && r.input[3] == FX3_REQ_RESET;
        });
    };
    uint32_t value = 0;
    uint32_t length = 4;
    const uint8_t input = 1;
    AbstractHardware& host = *fx3.item.i2cHost;
    EXPECT_EQ(host.hardwareIo(HW_IO_RESET_DEVICE, nullptr, 0, &value, &length), IO_BUFFER_TOO_SMALL);
    EXPECT_EQ(host.hardwareIo(HW_IO_RESET_DEVICE, &input, 1, nullptr, nullptr), IO_INVALID_ARGUMENT);
    // Neither refused call may have sent anything: the arguments are checked before the device is
    // touched.
    EXPECT_EQ(resets(), 0);
    EXPECT_EQ(host.hardwareIo(HW_IO_RESET_DEVICE, nullptr, 0, nullptr, nullptr), IO_OK);
    EXPECT_EQ(resets(), 1);
    uint32_t product = 0;
    EXPECT_EQ(askWord(host, HW_IO_USB_PRODUCT_ID, 2, product), IO_OK);  // other ids still reach the USB layer
    EXPECT_EQ(product, 0x30U);
}

TEST(HardwareLayers, CalibrationTokenOfTheFx3Layer) {
    Fx3Bench bench(Emulator::fx3EepromImage(instrumentEeprom()));
    const ObjectRef<FX3> controller(&bench.controllerObject());
    const ObjectRef<AbstractHardware> host(new TestI2CHostFX3(controller, nullptr, 0));
    // Checked first, because two failed reads would both give an empty token and the comparison
    // below would still pass.
    EXPECT_FALSE(host->getDeviceInfo().calibrationToken.empty());
    EXPECT_EQ(host->getDeviceInfo().calibrationToken, controller->readCalibrationToken());
}

TEST(HardwareLayers, StreamingTakesTheGeneratorsControl) {
    Fx2Instrument fx2;
    auto& generator = dynamic_cast<AbstractHardwareGenerator&>(*fx2.item.generator);
    HeardEvents heard;
    heard.listenTo(generator);
    AbstractUSBIO& transport = *fx2.item.transport;
    ASSERT_TRUE(generator.isControllable());

    ASSERT_TRUE(transport.startStreamBuffer(4096, 4, 512));
    EXPECT_FALSE(generator.isControllable());
    // Starting the stream raises exactly one change event, and the listener has it by the time the
    // call returns.
    EXPECT_EQ(heard.all(), std::vector<uint32_t>{kHardwareEventControllableChanged});
    ASSERT_TRUE(transport.stopStreamBuffer());
    EXPECT_TRUE(generator.isControllable());
    EXPECT_EQ(heard.all().size(), 2U);

    ASSERT_TRUE(transport.startStreamBuffer(4096, 4, 512));
    EXPECT_FALSE(generator.isControllable());
    // Unlike stopStreamBuffer, this stop comes with an event from the device, so the test has to
    // wait before looking at the generator again.
    waitUntilDelivered(transport, *fx2.bench.device, {5});  // the overflow stops the stream
    EXPECT_TRUE(generator.isControllable());
    // Two starts, one requested stop and one overflow make four changes. The parentheses matter:
    // they build four copies of the event id, where braces would list two elements.
    EXPECT_EQ(heard.all(), std::vector<uint32_t>(4, kHardwareEventControllableChanged));
}

TEST(HardwareLayers, BurstCompletionReachesOnlyAGenerator) {
    {
        Fx3Instrument fx3;  // no generator
        HeardEvents hostHeard;
        hostHeard.listenTo(*fx3.item.i2cHost);
        waitUntilDelivered(*fx3.item.transport, *fx3.bench.device, {7});
        // An empty list means something only because the wait above has shown that the event was
        // delivered.
        EXPECT_TRUE(hostHeard.all().empty());
    }
    Fx2Instrument fx2;
    HeardEvents generatorHeard;
    HeardEvents fx2HostHeard;
    generatorHeard.listenTo(*fx2.item.generator);
    fx2HostHeard.listenTo(*fx2.item.i2cHost);
    // Byte 4 follows the burst completion to show that it adds no hardware event of its own: two
    // bytes go in and the generator raises one event.
    waitUntilDelivered(*fx2.item.transport, *fx2.bench.device, {7, 4});
    EXPECT_EQ(generatorHeard.all(), std::vector<uint32_t>{kHardwareEventBurstCompleted});
    EXPECT_TRUE(fx2HostHeard.all().empty());
}

TEST(HardwareLayers, GeneratorSwitchesTheAuxiliaryFlag) {
    Fx2Instrument fx2;
    auto& generator = dynamic_cast<AbstractHardwareGenerator&>(*fx2.item.generator);
    generator.start(nullptr);
    // Read from the emulated controller, so the request must have passed through the transport and
    // not just changed the generator's state.
    EXPECT_EQ(fx2.bench.controller->auxiliaryFlag(), 1);
    generator.stop(nullptr);
    EXPECT_EQ(fx2.bench.controller->auxiliaryFlag(), 0);
}

// Each block spoils one stage of the bring-up and expects the exception belonging to it. The
// blocks also keep the benches from existing side by side.
TEST(HardwareLayers, FactoryRefusesAnInstrumentItCannotBringUp) {
    {
        Fx2Bench bench(kVk7Firmware, "VK7");  // no signed block in the EEPROM
        EXPECT_THROW(
            InstrumentItem(*bench.bus, *bench.device, createUSBIOSimpleDriverFX2, createTestDeviceFX2),
            EInvalidEeprom);
    }
    {
        // The EEPROM image is valid here, which leaves the firmware version as the reason for the
        // refusal.
        Fx2Bench bench(versionOf(2, 2, 11, 0), "VK7", Emulator::fx2EepromImage(instrumentEeprom()));
        EXPECT_THROW(
            InstrumentItem(*bench.bus, *bench.device, createUSBIOSimpleDriverFX2, createTestDeviceFX2),
            EInvalidFirmwareVersion);
    }
    {
        Fx2Bench bench(kVk7Firmware, "RN4",
                       Emulator::fx2EepromImage(instrumentEeprom()));  // takes another bitstream
        // Caught by hand because the message is compared too, which tells this failure from others
        // of the same exception type.
        try {
            InstrumentItem item(*bench.bus, *bench.device, createUSBIOSimpleDriverFX2, createTestDeviceFX2);
            ADD_FAILURE() << "no exception";
        } catch (const EInitializationFailed& failed) {
            EXPECT_STREQ(failed.what(), "FPGA configuration");
        }
    }
}
