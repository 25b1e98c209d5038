/*
 * Checks the download of firmware into an emulated FX2 by turning the logged control requests into
 * a short list of steps and comparing it with the expected sequence. A download first puts a
 * loader into the chip, lets it run, and then sends the product's image through it. A blank
 * instrument then leaves the bus and arrives again as a new device, while one that already runs
 * firmware switches in place. Damaged, unended and overlong images are covered as well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "usb/embeddedimages.h"
#include "usb/fx2bench.h"
#include "usb/fx2firmware.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

// The 12 bytes in front of the value in a CPUCS write. The whole header is compared, so a request
// that differs in any of them is not taken for one.
const Bytes kCpucsHeader{0x00, 0x02, 0x00, 0xA0, 0x00, 0xE6, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

// What the control requests in the log wrote: "C<value>" for FX2_CPUCS, "L" for a RAM record.
std::vector<std::string> firmwareSteps(const Emulator::EmulatedDevice& device) {
    std::vector<std::string> steps;
    for (const auto& request : device.requestLog()) {
        if (request.code != IOCTL_USBIO_CONTROL_TRANSFER)
            continue;
        // A control request is expected to carry at least these 12 header bytes; in a CPUCS write
        // the value follows as byte 12.
        const Bytes header(request.input.begin(), request.input.begin() + 12);
        if (header == kCpucsHeader)
            steps.push_back("C" + std::to_string(request.input.at(12)));
        else
            steps.push_back(request.input[3] == FX2_REQ_FIRMWARE_LOAD ? "L" : "X");
    }
    return steps;
}

std::vector<std::string> expectedSteps(std::size_t productRecords) {
    // Writing 1 holds the CPU in reset and 0 lets it run.
    std::vector<std::string> steps{"C1", "C1"};
    // The loader image has 59 records, and its end record is not sent.
    steps.insert(steps.end(), 58, "L");
    steps.insert(steps.end(), {"C0", "C1", "C1"});
    steps.insert(steps.end(), productRecords, "L");
    steps.insert(steps.end(), {"C1", "C0"});
    return steps;
}

std::size_t dataRecords(Fx2Image image) {
    std::size_t count = 0;
    // The length is tested before the type, so an image without an end record is counted to its
    // last record.
    while (count < image.size() && image[count].type == kFx2DataRecord)
        ++count;
    return count;
}

TEST(Fx2Firmware, BlankInstrumentTakesItsFirmwareAndArrivesAgain) {
    withWatchdog("firmware download", kHangLimit, [] {
        Fx2Bench bench(std::nullopt);
        bench.open();
        ASSERT_FALSE(bench.transport->hasFirmware());
        // Opening the transport leaves requests of its own, which would otherwise appear in front
        // of the steps.
        bench.device->clearRequestLog();
        const std::string blankPath = bench.bus->pathOf(*bench.device);

        EXPECT_TRUE(loadFx2Firmware(*bench.transport, fx2FirmwareVK7));
        EXPECT_EQ(firmwareSteps(*bench.device), expectedSteps(dataRecords(fx2FirmwareVK7)));

        const auto arrived = arrivalAfter(*bench.bus, bench.device, 10s);
        ASSERT_TRUE(arrived);
        EXPECT_FALSE(bench.device->isPlugged());
        EXPECT_NE(bench.bus->pathOf(*arrived), blankPath);
        // controllerObject() opens whatever device the bench holds, so the new arrival has to
        // replace the blank one first.
        bench.device = arrived;
        FX2& fx2 = bench.controllerObject();
        EXPECT_TRUE(bench.transport->hasFirmware());
        EXPECT_EQ(fx2.version(), kVk7Firmware);
    });
}

TEST(Fx2Firmware, DamagedImageIsRefusedByTheInstrument) {
    Fx2Bench bench(std::nullopt);
    bench.open();
    std::vector<Fx2HexRecord> damaged(fx2FirmwareVK7.begin(), fx2FirmwareVK7.end());
    damaged[5].data[3] ^= 0x01;
    // The load still reports success because every request was accepted. The damage shows in the
    // emulator's message and in the fact that no new device arrives.
    EXPECT_TRUE(loadFx2Firmware(*bench.transport, damaged));
    const auto messages = bench.controller->messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("refused"), std::string::npos);
    EXPECT_FALSE(arrivalAfter(*bench.bus, bench.device, 300ms));
}

TEST(Fx2Firmware, ImagesAreWalkedWithinTheirLength) {
    EXPECT_EQ(fx2LoaderImage.size(), 59u);
    EXPECT_EQ(fx2LoaderImage.back().type, kFx2EndRecord);
    for (Fx2Image image : {fx2LoaderImage, fx2FirmwareRN4, fx2FirmwareVK1, fx2FirmwareVK2, fx2FirmwareVK7,
                           fx2FirmwareLQ930}) {
        for (const Fx2HexRecord& record : image)
            EXPECT_LT(record.address + record.length, 0x2FFF);
    }

    Fx2Bench bench(std::nullopt);
    bench.open();
    bench.device->clearRequestLog();
    // Three data records and no end record: the walk stops at the image's end.
    const std::vector<Fx2HexRecord> unended(fx2FirmwareVK7.begin(), fx2FirmwareVK7.begin() + 3);
    EXPECT_TRUE(downloadEzUsbImage(*bench.transport, unended));
    // The download itself writes a single reset; the further CPUCS steps in expectedSteps come
    // from loadFx2Firmware.
    EXPECT_THAT(firmwareSteps(*bench.device), ElementsAre("C1", "L", "L", "L"));

    std::vector<Fx2HexRecord> tooLong(unended);
    // The bad record is the second one, so a walk that wrote as it went would already have sent
    // the first.
    tooLong[1].length = 17;
    bench.device->clearRequestLog();
    // The first pass walks the whole image, so a bad record stops it before anything is written.
    EXPECT_FALSE(downloadEzUsbImage(*bench.transport, tooLong));
    EXPECT_TRUE(firmwareSteps(*bench.device).empty());
}

TEST(Fx2Firmware, ReloadSwitchesInPlaceUnlessTheKnobKeepsTheOldVersion) {
    Fx2Bench bench(versionOf(2, 2, 11, 0));
    bench.controllerObject();
    EXPECT_EQ(bench.fx2->version(), versionOf(2, 2, 11, 0)) << "the reset pulse keeps the firmware";
    bench.controller->keepVersionOnReload(true);
    // A successful load does not prove that the version changed: with the knob set, the old one
    // keeps running.
    EXPECT_TRUE(loadFx2Firmware(*bench.transport, fx2FirmwareVK7));
    EXPECT_EQ(bench.controller->runningVersion(), versionOf(2, 2, 11, 0));
    bench.controller->keepVersionOnReload(false);
    EXPECT_TRUE(loadFx2Firmware(*bench.transport, fx2FirmwareVK7));
    // The version is read when a controller is built, so a new one is needed to see the change.
    ObjectRef<FX2> again(new FX2(bench.fx2Transport()));
    EXPECT_EQ(again->version(), kVk7Firmware);
    EXPECT_TRUE(bench.device->isPlugged());
}

}  // namespace
