// The VK8's board-unit loader against the emulated units' programming interface: the images the
// library carries, a whole programming run as the unit saw it, the waits on a unit that stays busy,
// and which running versions the update leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "emulator/standinlayout.h"
#include "models/vk8/busybeeloader.h"
#include "models/vk8/busybeeunit.h"
#include "models/vk8bench.h"
#include "usb/embeddedimages.h"

namespace Marlix::Testing::vk8loader {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps the order of the events and drops their times, so that a whole run can be compared as one
// sequence of texts; the times are looked up through when().
std::vector<std::string> lines(const std::vector<Emulator::Vk8C2Event>& log) {
    std::vector<std::string> out;
    for (const auto& event : log)
        out.push_back(event.what);
    return out;
}

// Looks through everything logged since the last clearLog(), so a test that has already programmed
// the unit must clear the log before it asks again.
bool erased(const Emulator::Vk8C2Unit& unit) {
    const auto log = lines(unit.log());
    return std::find(log.begin(), log.end(), "erase") != log.end();
}

// Takes the first event with this text. A text that never occurred gives the clock's epoch, so a
// difference of two results has meaning only if both events are in the log.
Clock::time_point when(const std::vector<Emulator::Vk8C2Event>& log, const std::string& what) {
    const auto found = std::find_if(log.begin(), log.end(), [&](const auto& e) { return e.what == what; });
    return found == log.end() ? Clock::time_point{} : found->at;
}

// One 22-byte record.
Bytes record(uint8_t length, uint16_t address, uint8_t type, uint8_t fill = 0x11) {
    // The layout is the length, a byte left zero, the address low byte first (0x0A15 becomes 15
    // 0A), the type, then 17 bytes of room for data: 5 + 17 = 22.
    Bytes bytes(22, 0);
    bytes[0] = length;
    bytes[2] = static_cast<uint8_t>(address);
    bytes[3] = static_cast<uint8_t>(address >> 8);
    bytes[4] = type;
    // A length above 17 still fills only the room there is, so the length byte can claim too much
    // without a write past the record's end.
    std::fill_n(bytes.begin() + 5, std::min<std::size_t>(length, 17), fill);
    return bytes;
}

Bytes joined(std::initializer_list<Bytes> records) {
    Bytes image;
    for (const Bytes& r : records)
        image.insert(image.end(), r.begin(), r.end());
    return image;
}

// A small image of our layout at the version, in records of 16 bytes.
Bytes smallImage(const Emulator::StandIn::BusyBeeVersion& version) {
    const Bytes flash = Emulator::StandIn::makeBusyBeeFirmware(Bytes(20, 0x42), version);
    Bytes image;
    // The last record takes what is left: 40 bytes of flash would give records of 16, 16 and 8
    // bytes.
    for (std::size_t at = 0; at < flash.size(); at += 16) {
        const auto length = static_cast<uint8_t>(std::min<std::size_t>(16, flash.size() - at));
        Bytes r = record(length, static_cast<uint16_t>(at), 0);
        // Replaces the filler that record() put in with the real bytes, which start behind the
        // five header bytes.
        std::copy_n(flash.begin() + static_cast<std::ptrdiff_t>(at), length, r.begin() + 5);
        image.insert(image.end(), r.begin(), r.end());
    }
    // Type 1 ends the walk through the image; its length and address are zero.
    const Bytes end = record(0, 0, 1);
    image.insert(image.end(), end.begin(), end.end());
    return image;
}

TEST(Vk8Loader, CarriedImagesHoldTheirRecordsAndRunAtTheRequiredVersions) {
    struct Case {
        std::span<const uint8_t> image;
        std::size_t records;
        uint16_t last;
        Emulator::StandIn::BusyBeeVersion version;
    };
    for (const Case& c : {Case{busyBeeChannelImage, 141, 0x08A7, {0, 2, 0, 2}},
                          Case{busyBeeMainImage, 163, 0x0A15, {0, 2, 0, 1}}}) {
        const auto records = parseBusyBeeImage(c.image);
        ASSERT_EQ(records.size(), c.records);
        // Covers every 16-bit address and starts at 0xFF, as erased flash does, so bytes that no
        // record writes look the same as in the unit.
        Bytes flash(0x10000, 0xFF);
        std::size_t expected = 0;
        // Each address must equal the end of the data before it, beginning at 0, which rules out
        // gaps and overlaps at once.
        for (const BusyBeeRecord& r : records) {
            EXPECT_EQ(r.address, expected) << "records follow each other";
            std::copy(r.data.begin(), r.data.end(), flash.begin() + r.address);
            expected = r.address + r.data.size();
        }
        // After the loop, expected is one past the last byte: a last address of 0x08A7 means
        // 0x08A8, or 2216, bytes of data.
        EXPECT_EQ(expected - 1, c.last);
        std::string why;
        EXPECT_EQ(Emulator::StandIn::checkBusyBeeFirmware(flash, why), c.version) << why;
    }
}

TEST(Vk8Loader, ImageWalkEndsAtTheEndRecordTheImagesEndAndAnOverlongRecord) {
    struct Case {
        const char* name;
        Bytes image;
        std::vector<uint16_t> addresses;
    };
    // Two records make 44 bytes, and one is taken off. The second record's four data bytes are all
    // still there, yet it must be dropped, because only whole 22-byte records count.
    const Bytes cut = [] {
        Bytes b = joined({record(4, 0x10, 0), record(4, 0x20, 0)});
        b.resize(b.size() - 1);
        return b;
    }();
    // Skipping and stopping differ here: a record of another type or of length 0 is passed over
    // and the walk goes on, while a length of 17 ends it, so the good record at 0x30 is never
    // reached.
    const Case cases[] = {
        {"ignored and empty records skipped", joined({record(2, 0, 4), record(0, 0x40, 0), record(3, 0x50, 0),
                                                      record(0, 0, 1)}),
         {0x50}},
        {"nothing after the end record", joined({record(1, 0x10, 0), record(0, 0, 1), record(1, 0x20, 0)}), {0x10}},
        {"a record cut off by the image's end", cut, {0x10}},
        {"a record of 17 bytes", joined({record(16, 0x10, 0), record(17, 0x20, 0), record(1, 0x30, 0)}), {0x10}},
        {"no records", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> addresses;
        for (const BusyBeeRecord& r : parseBusyBeeImage(c.image))
            addresses.push_back(r.address);
        EXPECT_EQ(addresses, c.addresses) << c.name;
    }
}

TEST(Vk8Loader, ProgrammingRunAsTheUnitSawItLeavesTheImageAndAddressInItsFlash) {
    Vk8Bench bench;
    Emulator::Vk8C2Unit& unit = bench.board->programmingUnit(1);
    // An older version than the required one, so that reading the required version at the end
    // shows that the new image runs.
    bench.channelUnit(1).setVersion({0, 1, 0, 2});
    unit.clearLog();
    // The constructor does the whole run, from select to deselect. Units are numbered from 1 on
    // the bus and from 0 on the bench, so number 2 here is programmingUnit(1).
    const BusyBeeLoader loader(BusyBeeBus(bench.fx3), busyBeeChannelImage, kBusyBeeAddressCell, 0x31, 2);
    EXPECT_EQ(loader.deviceId(), 0x30);
    EXPECT_EQ(loader.revision(), 0x02);

    const auto log = unit.log();
    std::vector<std::string> expected{"select",        "reset",         "read 00 = 30",  "read 00 = 30",
                                      "read 01 = 02",  "reset",         "write 02 = 02", "write 02 = 04",
                                      "write 02 = 01", "write ff = 80", "write ef = 02", "write a9 = 00",
                                      "command 03",    "erase"};
    const auto records = parseBusyBeeImage(busyBeeChannelImage);
    // Every record is written as a block of its own, each after its own command 07, in the order
    // of the image.
    for (const BusyBeeRecord& r : records) {
        char block[32];
        std::snprintf(block, sizeof block, "block %04x %zu", r.address, r.data.size());
        expected.insert(expected.end(), {"command 07", block});
    }
    // The address byte goes in last, as a block of one byte at 0xFA00, and only then is the unit
    // reset and let go.
    expected.insert(expected.end(), {"command 07", "block fa00 1", "reset", "deselect"});
    EXPECT_EQ(lines(log), expected);
    EXPECT_GE(when(log, "write ff = 80") - when(log, "write 02 = 01"), std::chrono::milliseconds(20));
    EXPECT_GE(when(log, "write ef = 02") - when(log, "write ff = 80"), std::chrono::milliseconds(20));

    // Builds the expected flash from nothing and compares all 64 KiB, so a stray write outside the
    // image would show too.
    Bytes flash(0x10000, 0xFF);
    for (const BusyBeeRecord& r : records)
        std::copy(r.data.begin(), r.data.end(), flash.begin() + r.address);
    flash[0xFA00] = 0x31;
    EXPECT_TRUE(unit.flash() == flash) << "exactly the image's data and the address byte";
    EXPECT_EQ(readBusyBeeVersion(*bench.fx3, 0x31), kRequiredChannelUnitVersion) << "runs the new image";

    // Without this the erase of the run above would still be in the log and count against unit 2.
    unit.clearLog();
    updateBusyBees(bench.fx3);
    for (std::size_t i = 0; i < Emulator::kVk8Units; ++i)
        EXPECT_FALSE(erased(bench.board->programmingUnit(i))) << "unit " << i + 1;
}

TEST(Vk8Loader, WaitOnAUnitThatStaysBusyGivesUpAfterItsLimitAndTheRunGoesOn) {
    Vk8Bench bench;
    BusyBeeBus bus(bench.fx3);
    ASSERT_TRUE(bus.select(1));
    BusyBeeUnit port(bus);
    Emulator::Vk8C2Unit& unit = bench.board->programmingUnit(0);
    unit.keepBusy(true);
    // Leaves only the wait's own transfers in the trace, which are counted below.
    bench.device->clearRequestLog();
    testing::internal::CaptureStderr();
    const auto before = Clock::now();
    // The wait returns nothing to check: giving up shows only in the line on stderr, the time
    // taken and the number of status reads.
    port.waitNotBusy(kBusyBeeWaitLimit);
    const auto waited = Clock::now() - before;
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("libmarlix: c2 inBusy() failed: "), std::string::npos) << logged;
    EXPECT_GE(waited, std::chrono::milliseconds(10));
    const auto trace = bench.trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "bulk: 66 04 01 14 40 00 00 00 02"), 11)
        << "the first status and one after each of ten pauses";

    // The unit still reports busy here, and the write must reach it all the same.
    unit.clearLog();
    port.writeRegister(0x20, 5);
    EXPECT_EQ(lines(unit.log()), std::vector<std::string>{"write 20 = 05"});

    // With the unit idle, a limit of 0 still allows one status read: waitReady fails on it because
    // the ready bit is missing, while waitNotBusy succeeds on it and logs nothing.
    unit.keepBusy(false);
    testing::internal::CaptureStderr();
    port.waitReady(0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("c2 inBusy() failed: "), std::string::npos)
        << "limit 0 fails at the first status without the bit";
    testing::internal::CaptureStderr();
    port.waitNotBusy(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Vk8Loader, UpdateReprogramsOnlyUnitsWhoseVersionDoesNotFit) {
    using Version = std::optional<Emulator::Vk8UnitVersion>;
    struct Case {
        std::size_t unit;  // 0 to 3 channel units, 4 the main unit
        Version running;   // none: the read fails
        bool reprogrammed;
    };
    // A higher second number than required is accepted (5 for 2), but a different third or fourth
    // number is not. The main unit needs 1 as its fourth number, so the version that suits a
    // channel unit gets it reprogrammed.
    const Case cases[] = {
        {1, Emulator::Vk8UnitVersion{0, 2, 0, 2}, false}, {1, Emulator::Vk8UnitVersion{0, 5, 0, 2}, false},
        {1, Emulator::Vk8UnitVersion{0, 1, 0, 2}, true},  {1, Emulator::Vk8UnitVersion{0, 2, 1, 2}, true},
        {1, Emulator::Vk8UnitVersion{0, 2, 0, 3}, true},  {1, std::nullopt, true},
        {4, Emulator::Vk8UnitVersion{0, 2, 0, 1}, false}, {4, Emulator::Vk8UnitVersion{0, 2, 0, 2}, true},
    };
    const Bytes channelImage = smallImage({0, 2, 0, 2});
    const Bytes mainImage = smallImage({0, 2, 0, 1});
    for (const Case& c : cases) {
        // A new bench for each case, so that no log or version carries over from the one before.
        Vk8Bench bench;
        // Both branches are cast to the common base because the two units are of different types,
        // which the conditional could not join by itself.
        Emulator::Vk8BoardUnit& chip = c.unit < 4 ? static_cast<Emulator::Vk8BoardUnit&>(bench.channelUnit(c.unit))
                                                  : static_cast<Emulator::Vk8BoardUnit&>(bench.mainUnit());
        if (c.running)
            chip.setVersion(*c.running);
        chip.failVersionRead(!c.running);
        updateBusyBees(bench.fx3, {channelImage, mainImage});
        // Checks all the units, so reprogramming a neighbour of the one under test fails as well.
        for (std::size_t i = 0; i < Emulator::kVk8Units; ++i)
            EXPECT_EQ(erased(bench.board->programmingUnit(i)), i == c.unit && c.reprogrammed)
                << "unit " << c.unit + 1 << " case, unit " << i + 1;
        // A reprogrammed unit must run the version of the small image it was given, any other the
        // one set above. The empty fallback is never reached, as the case without a version is
        // reprogrammed.
        EXPECT_EQ(chip.version(), c.reprogrammed ? (c.unit < 4 ? Emulator::kVk8ChannelUnitVersion
                                                               : Emulator::kVk8MainUnitVersion)
                                                 : c.running.value_or(Emulator::Vk8UnitVersion{}));
    }
}

}  // namespace
}  // namespace Marlix::Testing::vk8loader
