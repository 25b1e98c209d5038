/*
 * Checks how a firmware image gets into an FX3 that runs only its boot loader, which is a bench
 * built with firmware 0. downloadFx3Image walks the image section by section, sends the data as
 * memory writes and, once the final checksum agrees, a start request with the entry point;
 * fx3FirmwareLoader does the same for the image record named in a product. The tests read these
 * steps from the request log through loaderSteps and started. A started image makes the instrument
 * leave the bus and return as a new device, which arrivalAfter waits for.
 */
#include "usb/fx3firmware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "emulator/standinlayout.h"
#include "usb/embeddedimages.h"
#include "usb/fx3bench.h"
#include "usb/imagerecord.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kEntryPoint = 0x40001234;
// A request of exactly this size carries no data; anything longer has a payload behind the header.
constexpr std::size_t kControlHeader = 12;

// Reads a little-endian word without a bounds check, so the caller must make sure that at + 4 lies
// within the bytes. Widening before the shift keeps the top byte out of a signed int's sign bit.
uint32_t wordAt(const Bytes& bytes, std::size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

// The sum wraps modulo 2^32, so a delta of 0xFFFFFFFF subtracts one.
void addToWord(Bytes& bytes, std::size_t at, uint32_t delta) {
    const uint32_t value = wordAt(bytes, at) + delta;
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes testImage(const Bytes& section) {
    return Emulator::StandIn::makeFx3Firmware({{0x40001000, section}}, 0x40002000, kFx3Firmware, kEntryPoint);
}

Bytes inflatedFirmware() {
    Bytes image;
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed inflate is
    // recorded and the caller still gets the bytes.
    EXPECT_TRUE(inflateImage(fx3FirmwareImage, image));
    return image;
}

// Memory writes as "W<address>", the start request as "S<entry point>".
std::vector<std::string> loaderSteps(const Emulator::EmulatedDevice& device) {
    std::vector<std::string> steps;
    // Reads also consist of the bare header and would be listed as starts, so callers clear the
    // log after opening the transport.
    for (const auto& request : device.requestLog()) {
        if (request.code != IOCTL_USBIO_CONTROL_TRANSFER || request.input.size() < kControlHeader)
            continue;
        // The 32-bit address fills header bytes 4 to 7. It is printed in decimal, so 0x40003000
        // appears as 1073754112.
        const uint32_t address = wordAt(request.input, 4);
        steps.push_back((request.input.size() == kControlHeader ? "S" : "W") + std::to_string(address));
    }
    return steps;
}

bool started(const Emulator::EmulatedDevice& device) {
    for (const auto& step : loaderSteps(device)) {
        if (step[0] == 'S')
            return true;
    }
    return false;
}

TEST(Fx3Firmware, DownloadWalksSectionsWithinTheImage) {
    // Eight bytes more than 2048, so the section needs two memory writes.
    const Bytes section(2048 + 8, 0x11);
    struct Case {
        Bytes image;
        bool result;
        std::size_t requests;
    };
    const Bytes good = testImage(section);
    Bytes offByOne = good;
    // The last word of the image is the checksum.
    addToWord(offByOne, offByOne.size() - 4, 1);
    Bytes overlong = good;
    overlong[4] = 0xFF;  // more words than remain
    Bytes leftover = good;
    // Keeps the 4-byte image header and one full section (8 bytes of count and address, then data)
    // plus 5 stray bytes, too few for another section's count and address.
    leftover.resize(4 + 8 + section.size() + 5);
    // The good image makes two writes for its section, one for the section the maker adds, and the
    // start. A wrong checksum costs only the start, as the writes are already out by then. An
    // overlong count is caught before its section is sent. Four bytes are a bare header without
    // sections, which ends the walk at once with success.
    const std::vector<Case> cases = {
        {good, true, 4}, {offByOne, false, 3}, {overlong, false, 0}, {leftover, false, 2}, {Bytes{1, 2, 3, 4}, true, 0},
    };
    // A fresh instrument per case: a started image re-enumerates it shortly after.
    for (const auto& c : cases) {
        Fx3Bench bench(eepromWith(), 0);
        auto transport = bench.open();
        bench.device->clearRequestLog();
        EXPECT_EQ(downloadFx3Image(*transport, c.image.data(), static_cast<uint32_t>(c.image.size())), c.result);
        EXPECT_EQ(bench.controllerLog().size(), c.requests) << "image of " << c.image.size() << " bytes";
    }
    Fx3Bench bench(eepromWith(), 0);
    auto transport = bench.open();
    bench.device->clearRequestLog();
    downloadFx3Image(*transport, good.data(), static_cast<uint32_t>(good.size()));
    const auto first = bench.controllerLog().at(0).input;
    // Request 0xA0, address 0x40001000, length 0x800: the first 2048 bytes of the section.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 12),
              (Bytes{0x00, 0x02, 0x00, 0xA0, 0x00, 0x10, 0x00, 0x40, 0x00, 0x08, 0x00, 0x00}));
}

TEST(Fx3Firmware, BlankInstrumentTakesItsFirmwareAndArrivesAgain) {
    withWatchdog("FX3 firmware download", kHangLimit, [] {
        Fx3Bench bench(eepromWith(), 0);
        bench.open();
        ASSERT_FALSE(dynamic_cast<AbstractUSBIOFX3&>(*bench.transport).hasFirmware());
        // Taken now, because the instrument leaves this path once the firmware starts.
        const std::string blankPath = bench.bus->pathOf(*bench.device);
        bench.device->clearRequestLog();
        USBProductInfo product;
        product.fx3Firmware = &fx3FirmwareImage;

        EXPECT_TRUE(fx3FirmwareLoader(bench.transport, product));
        const auto steps = loaderSteps(*bench.device);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), "S" + std::to_string(0x40003000));

        const auto arrived = arrivalAfter(*bench.bus, bench.device, 10s);
        ASSERT_TRUE(arrived);
        EXPECT_FALSE(bench.device->isPlugged());
        EXPECT_NE(bench.bus->pathOf(*arrived), blankPath);
        // controllerObject opens whatever bench.device names, so the bench must point to the new
        // arrival first.
        bench.device = arrived;
        FX3& fx3 = bench.controllerObject();
        EXPECT_TRUE(fx3.usbIo()->hasFirmware());
        EXPECT_EQ(fx3.version(), kFx3Firmware);
        EXPECT_NO_THROW(fx3.checkFirmwareVersion(kFx3Firmware));
    });
}

TEST(Fx3Firmware, DamagedImagesAreNotStarted) {
    const Bytes firmware = inflatedFirmware();
    ASSERT_GT(firmware.size(), 64U);
    // The signature section stands last before the final section: {5, address, 20 bytes}, {0, entry}, checksum.
    const std::size_t signatureSection = firmware.size() - 12 - 28;
    // The offset counts back 12 bytes for the end and 28 for the section. Five words are its 20
    // bytes; with another layout the test stops here instead of damaging the wrong place.
    ASSERT_EQ(wordAt(firmware, signatureSection), 5U);
    const uint32_t signatureAddress = wordAt(firmware, signatureSection + 4);

    struct Case {
        const char* what;
        Bytes image;
        bool result;
        bool startRequest;
        bool signatureSent;
        const char* refusal;  // the emulator's message, or none
    };
    Bytes checksumOff = firmware;
    addToWord(checksumOff, checksumOff.size() - 4, 1);
    // Two words changed so that their sum stays: the checksum passes and only the CRC can tell.
    Bytes crcOff = firmware;
    // Offset 12 skips the image header and the first section's count and address, so just the data
    // changes.
    addToWord(crcOff, 4 + 8, 1);
    addToWord(crcOff, 4 + 8 + 4, static_cast<uint32_t>(-1));
    // The section still announces 20 bytes but has 12 left, so it must not be sent at all.
    Bytes truncated(firmware.begin(), firmware.begin() + static_cast<std::ptrdiff_t>(signatureSection + 8 + 12));
    // The changed code downloads with success, since the result covers only the transfer and the
    // start request; the refusal comes afterwards, from the emulator.
    const std::vector<Case> cases = {
        {"checksum off by one", checksumOff, false, false, true, nullptr},
        {"code changed", crcOff, true, true, true, "firmware refused: firmware image damaged: CRC does not match"},
        {"last section cut short", truncated, false, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fx3Bench bench(eepromWith(), 0);
        bench.open();
        bench.device->clearRequestLog();
        EXPECT_EQ(downloadFx3Image(*bench.transport, c.image.data(), static_cast<uint32_t>(c.image.size())),
                  c.result);
        EXPECT_EQ(started(*bench.device), c.startRequest);
        const auto messages = bench.controller->messages();
        if (c.refusal != nullptr) {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back(), c.refusal);
        }
        const auto steps = loaderSteps(*bench.device);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "W" + std::to_string(signatureAddress)), c.signatureSent ? 1 : 0);
        // A refused or unstarted image must leave the instrument where it is, so the short wait is
        // expected to run out.
        EXPECT_FALSE(arrivalAfter(*bench.bus, bench.device, 200ms));
        EXPECT_EQ(bench.controller->runningVersion(), 0U);
    }
}

TEST(Fx3Firmware, UnplugDuringAMemoryWriteEndsTheDownload) {
    withWatchdog("FX3 download removal", kHangLimit, [] {
        // Declared outside the block, because the transport's destroy callback writes to it while
        // the bench is torn down.
        std::atomic<int> destroyed{0};
        {
            Fx3Bench bench(eepromWith(), 0);
            bench.open();
            countDestruction(*bench.transport, destroyed);
            bench.device->clearRequestLog();
            // Three requests pass and the fourth is held, which is why the log shows four steps
            // below.
            bench.device->holdRequests(IOCTL_USBIO_CONTROL_TRANSFER, 3);
            USBProductInfo product;
            product.fx3Firmware = &fx3FirmwareImage;
            EXPECT_FALSE(unplugWhileHeld(bench, IOCTL_USBIO_CONTROL_TRANSFER,
                                         [&] { return fx3FirmwareLoader(bench.transport, product); }));
            EXPECT_EQ(loaderSteps(*bench.device).size(), 4U) << "nothing after the failed write";
            EXPECT_FALSE(started(*bench.device));
            EXPECT_FALSE(arrivalAfter(*bench.bus, bench.device, 200ms));
        }
        EXPECT_EQ(destroyed.load(), 1);
    });
}

TEST(Fx3Firmware, RandomDamageNeverReadsBeyondTheImage) {
    // Under the address sanitizer every read beyond the copy would stop the run.
    const Bytes firmware = inflatedFirmware();
    Fx3Bench bench(eepromWith(), 0);
    bench.open();
    // A fixed seed repeats the same damage on each run.
    std::mt19937 random(43);
    for (int round = 0; round < 300; ++round) {
        Bytes image(firmware.begin(),
                    firmware.begin() + std::uniform_int_distribution<std::ptrdiff_t>(
                                           0, static_cast<std::ptrdiff_t>(firmware.size()))(random));
        // Odd rounds also change one aligned word, which may hit a count, an address or the
        // checksum. The size test keeps size / 4 - 1 from wrapping below zero.
        if (image.size() >= 4 && round % 2 == 1) {
            const std::size_t word = std::uniform_int_distribution<std::size_t>(0, image.size() / 4 - 1)(random) * 4;
            addToWord(image, word, random());
        }
        const auto* data = image.empty() ? nullptr : image.data();
        // The result is ignored, as a damaged image may pass or fail; what counts is that the walk
        // stays within the copy.
        downloadFx3Image(*bench.transport, data, static_cast<uint32_t>(image.size()));
        bench.device->clearRequestLog();
    }
}

}  // namespace
}  // namespace Marlix::Testing
