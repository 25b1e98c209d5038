/*
 * Drives the emulated bus, its devices and the scenario loader, and checks replies, queued events,
 * the stream ring and the request log. In the device tests a request goes from the fixture through
 * an open handle to the device, and control transfers go on to a scripted controller that records
 * them. Events and stream blocks are put into the device by the test or by a PlainInstrument and
 * fetched by further requests. Order matters: events are handed out only after 0x222044, and a
 * stream start is refused while a stream runs. The last tests load scenario files and follow their
 * timed changes through bus notifications.
 */
#include <sys/eventfd.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <fstream>
#include <future>
#include <optional>
#include <vector>

#include "emulator/behindcontroller.h"
#include "emulator/bus.h"
#include "emulator/recentlog.h"
#include "emulator/scenario.h"
#include "emulator/scripted_controller.h"
#include "usb/usbinterfaceguids.h"
#include "watchdog.h"

using namespace Marlix::Emulator;
using namespace std::chrono_literals;
using testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

namespace {

InstrumentConfig vk7() {
    InstrumentConfig config;
    config.productId = 0x1B;
    config.serialNumber = "27000001";
    // Four 16-bit parts, 8, 1, 2 and 3 from the top. They all differ, so a part laid out in the
    // wrong place shows in the descriptor test.
    config.driverVersion = 0x0008000100020003;
    config.packetSize = 512;
    return config;
}

// Gives each test its own bus with one device plugged and opened. Tests that unplug it keep the
// old handle on purpose, to see requests on it fail.
class Emulator : public testing::Test {
  protected:
    Emulator() {
        device = bus.plug(vk7(), controller);
        handle = bus.open(bus.pathOf(*device));
    }
    // The size of output is the room offered to the device, so a caller sizes it before the call;
    // returned tells how many bytes the reply took.
    bool request(uint32_t code, const Bytes& input, Bytes& output, uint32_t& returned) {
        return bus.ioControl(handle, code, input, output, returned);
    }
    // For requests whose reply does not matter: no room is offered and the returned count is
    // dropped.
    bool request(uint32_t code, const Bytes& input = {}) {
        Bytes none;
        uint32_t returned = 0;
        return request(code, input, none, returned);
    }

    // Shared with the device, so a test can read what arrived there, and can plug a second device
    // onto the same controller.
    std::shared_ptr<ScriptedController> controller = std::make_shared<ScriptedController>();
    Bus bus;
    std::shared_ptr<EmulatedDevice> device;
    int64_t handle = -1;
};

TEST_F(Emulator, DriverInformationLaysOutTheDescriptor) {
    const auto info = driverInformation(vk7());
    // The version is little-endian as a whole, so its lowest part comes first: 0x0008000100020003
    // becomes 3, 2, 1, 8 in 16-bit steps.
    EXPECT_THAT(Bytes(info.begin() + 2, info.begin() + 10), ElementsAre(3, 0, 2, 0, 1, 0, 8, 0));
    EXPECT_EQ(info[12] | info[13] << 8, 512);
    EXPECT_EQ(info[16], 18);  // bLength
    EXPECT_EQ(info[17], 1);   // bDescriptorType
    EXPECT_EQ(info[18] | info[19] << 8, 0x0200);
    // The USB device descriptor starts at byte 16, so its vendor id at offset 8 is found at 24 and
    // its product id at offset 10 at 26.
    EXPECT_EQ(info[24] | info[25] << 8, kEmulatedVendorId);
    EXPECT_EQ(info[26] | info[27] << 8, 0x1B);

    Bytes reply(36);
    uint32_t returned = 0;
    // The reply is cut to 9 bytes although the caller offers 36; the request still succeeds, and
    // only returned shows the shorter length.
    device->setDriverInfoReplyLength(9);
    EXPECT_TRUE(request(0x222000, {}, reply, returned));
    EXPECT_EQ(returned, 9u);
}

TEST_F(Emulator, PathsTakeTheCaseAsked) {
    EXPECT_EQ(bus.pathOf(*device), "\\\\?\\usb#vid_cafe&pid_001b#27000001#{1d326676-7472-4a80-a61c-c19d7fb500b2}");
    bus.setUpperCasePaths(true);
    auto second = vk7();
    second.serialNumber = "abc";
    // Another interface class gives the path another GUID at its end, while the serial number is
    // upper-cased along with the rest.
    second.interfaceClass = 2;
    const auto upper = bus.plug(second);
    EXPECT_EQ(bus.pathOf(*upper), "\\\\?\\USB#VID_CAFE&PID_001B#ABC#{E2CE587C-FE89-4603-9D14-98D836D3F80E}");
}

TEST_F(Emulator, BufferedRequestsCarryAtMostOneBuffer) {
    // One byte more than 65536. The two lowest bits of a control code are its transfer method: 0,
    // buffered, in the four refused codes, but 2 in 0x22200A and 1 in 0x22200D, which pass their
    // data directly and take the full size.
    Bytes output(65537);
    uint32_t returned = 0;
    EXPECT_FALSE(request(0x222008, {}, output, returned));
    EXPECT_FALSE(request(0x222010, {}, output, returned));
    EXPECT_FALSE(request(0x22200C, Bytes(65537)));
    EXPECT_FALSE(request(0x222014, Bytes(65537)));
    EXPECT_TRUE(request(0x22200A, {}, output, returned));
    EXPECT_EQ(returned, 65537u);
    EXPECT_TRUE(request(0x22200D, Bytes(65537)));
    // The four refused requests stop before the controller, yet the log below holds all six, in
    // the order they were made.
    EXPECT_EQ(controller->seen().size(), 2u);
    const auto log = device->requestLog();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].outputLength, 65537u);
    EXPECT_FALSE(log[0].result);
    EXPECT_EQ(log[4].returned, 65537u);
}

TEST_F(Emulator, EventsAreHandedOutWhileThePipeRuns) {
    const int event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Descriptor 0 would not do, because a registration with event number 0 takes the registration
    // back.
    ASSERT_GT(event, 0);
    // The first two bytes hold the message's own size, 6, and the descriptor follows in
    // little-endian order.
    Bytes registration{6, 0, static_cast<uint8_t>(event), static_cast<uint8_t>(event >> 8), 0, 0};
    ASSERT_TRUE(request(0x222030, registration));
    device->pushEvents(Bytes(1500, 4));
    uint64_t count = 0;
    EXPECT_EQ(::read(event, &count, sizeof count), -1);  // pipe not started: nothing signalled

    Bytes events(2048);
    // Starts at 99, so the 0 expected below must have been written by the request.
    uint32_t returned = 99;
    EXPECT_TRUE(request(0x22202C, {}, events, returned));
    EXPECT_EQ(returned, 0u);
    ASSERT_TRUE(request(0x222044));
    // A successful read yields the 8-byte counter and resets it to zero, so each later read tells
    // whether a new signal came since this one.
    EXPECT_EQ(::read(event, &count, sizeof count), 8);
    EXPECT_TRUE(request(0x22202C, {}, events, returned));
    // One read hands out at most 1024 events even though 2048 would fit, which leaves 1500 - 1024
    // = 476 for the next.
    EXPECT_EQ(returned, 1024u);
    EXPECT_EQ(::read(event, &count, sizeof count), 8);  // more wait
    EXPECT_TRUE(request(0x22202C, {}, events, returned));
    EXPECT_EQ(returned, 476u);
    EXPECT_EQ(::read(event, &count, sizeof count), -1);

    // Refused and unregistered.
    device->refuseSetEvent(true);
    EXPECT_FALSE(request(0x222030, registration));
    device->refuseSetEvent(false);
    // The size field says 6 but only four bytes are there.
    EXPECT_FALSE(request(0x222030, Bytes{6, 0, 0, 0}));
    EXPECT_FALSE(request(0x222030, Bytes{6, 0, 1, 0, 0, 0}));  // not an eventfd

    // An unplug wakes the reader, whose read then fails.
    bus.unplug(device);
    // The signal arrives on the first event, so the refused registrations above did not displace
    // it.
    EXPECT_EQ(::read(event, &count, sizeof count), 8);
    EXPECT_FALSE(request(0x22202C, {}, events, returned));
    EXPECT_TRUE(bus.listInterfaces(Marlix::usbInterfaceGuids[0]).empty());
    ::close(event);
}

// The caller closes its descriptor while the device is gone and the registration could not be taken
// back: the events that still come signal the registered event, never the next file of that number.
TEST_F(Emulator, EventsNeverReachAFileThatTookAClosedEventsNumber) {
    const int event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GT(event, 0);
    ASSERT_TRUE(request(0x222030, Bytes{6, 0, static_cast<uint8_t>(event), static_cast<uint8_t>(event >> 8), 0, 0}));
    ASSERT_TRUE(request(0x222044));
    bus.unplug(device);
    // Event number 0 asks to take the registration back. With the device gone this fails, so the
    // device still holds the registration when the descriptor is closed.
    EXPECT_FALSE(request(0x222030, Bytes{6, 0, 0, 0, 0, 0}));
    ::close(event);
    const int other = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Has to stop the test: with a different number, the silent read at the end would prove
    // nothing.
    ASSERT_EQ(other, event) << "the lowest free number is taken again";
    device->pushEvents(Bytes{4});
    uint64_t count = 0;
    EXPECT_EQ(::read(other, &count, sizeof count), -1);
    ::close(other);
}

TEST_F(Emulator, FullRingQueuesAnOverflowAndStopsFilling) {
    ASSERT_TRUE(request(0x222018, Bytes{10, 0, 2, 0, 0, 1, 0, 0, 0, 2}));  // 2 blocks of 256
    EXPECT_FALSE(request(0x222018, Bytes{10, 0, 2, 0, 0, 1, 0, 0, 0, 2}));  // already running
    EXPECT_TRUE(device->fillStreamBlock(Bytes(256, 1)));
    EXPECT_TRUE(device->fillStreamBlock(Bytes(256, 2)));
    // Both blocks are full and none has been given back, so this one is dropped and an overflow
    // event is queued in its place.
    EXPECT_FALSE(device->fillStreamBlock(Bytes(256, 3)));
    ASSERT_TRUE(request(0x222044));
    Bytes events(16);
    uint32_t returned = 0;
    ASSERT_TRUE(request(0x22202C, {}, events, returned));
    // Two announced blocks, 4 each, then the overflow, 5. They were queued before the pipe started
    // and are handed out in order.
    EXPECT_THAT(Bytes(events.begin(), events.begin() + returned), ElementsAre(4, 4, 5));

    // 0x222024 locks the oldest filled block and tells where it lies: the offset in the ring
    // starts at byte 2, the length at byte 6.
    Bytes reply(10);
    ASSERT_TRUE(request(0x222024, {}, reply, returned));
    EXPECT_THAT(reply, ElementsAre(0, 0, 0, 0, 0, 0, 0, 1, 0, 0));  // offset 0, 256 bytes
    EXPECT_EQ(bus.streamRingBase(handle)[0], 1);
    // Gives the locked block back, which is what frees its place in the ring.
    EXPECT_TRUE(request(0x222028));
    // Filling stays off after the overflow, although a block is free again.
    EXPECT_FALSE(device->fillStreamBlock(Bytes(256, 4)));
    ASSERT_TRUE(request(0x222024, {}, reply, returned));
    // The second block, filled before the overflow, can still be read at offset 256.
    EXPECT_EQ(reply[2] | reply[3] << 8, 256);
    EXPECT_TRUE(request(0x22201C));
    EXPECT_EQ(bus.streamRingBase(handle)[256], 2);  // the locked block outlives the stop
    EXPECT_TRUE(request(0x222028));
    // No block is locked any more, so there is nothing to give back.
    EXPECT_FALSE(request(0x222028));
    // The ring went with the last lock after the stop; a pointer taken from streamRingBase earlier
    // must not be used from here on.
    EXPECT_EQ(bus.streamRingBase(handle), nullptr);
}

// A stream that fell behind its clock works out a backlog of five blocks into a ring of two, in
// blocks of its own or as bytes that the driver cuts into its blocks. Each block reaches the ring
// before the next is worked out, so a reader that takes each block as it is announced keeps the
// ring free; only a reader that takes none lets it overflow.
TEST_F(Emulator, AStreamBehindItsClockHandsOnEachBlockBeforeItWorksOutTheNext) {
    // One way of sending combined with one kind of reader. The count in sent includes the block
    // that meets the full ring: with no reader two fit and the third overflows, which makes 3 sent
    // and the events 4, 4, 5.
    struct Case {
        const char* reader;
        bool asBytes;
        bool takes;
        std::size_t sent;
        Bytes events;
    };
    const Case cases[] = {
        {"takes each block", false, true, 5, {4, 4, 4, 4, 4}},
        {"takes none", false, false, 3, {4, 4, 5}},
        {"takes each block of bytes", true, true, 5, {4, 4, 4, 4, 4}},
        {"takes no block of bytes", true, false, 3, {4, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        ASSERT_TRUE(request(0x222018, Bytes{10, 0, 2, 0, 0, 1, 0, 0, 0, 2}));  // 2 blocks of 256
        PlainInstrument instrument("VK7");
        instrument.streamInto(device);
        uint8_t worked = 0;
        int overflows = 0;
        // Called for each new block, and first takes the previous one out of the ring. Block n is
        // filled with the value n, so on the third call, with worked at 2, the locked block must
        // already hold 2s. The check for 5 comes first, so the fifth block is left in the ring.
        const auto next = [&]() -> std::optional<Bytes> {
            if (worked == 5)
                return std::nullopt;
            Bytes reply(10);
            uint32_t returned = 0;
            if (worked != 0 && c.takes) {
                EXPECT_TRUE(request(0x222024, {}, reply, returned)) << "block " << int{worked} << " not in the ring";
                EXPECT_EQ(bus.streamRingBase(handle)[reply[2] | reply[3] << 8], worked);
                EXPECT_TRUE(request(0x222028));
            }
            return Bytes(256, ++worked);
        };
        const auto nextBytes = [&](std::size_t limit) {
            EXPECT_EQ(limit, 256u) << "a piece of one of the driver's blocks";
            // An empty piece marks the end of the bytes, as nullopt does for blocks.
            return next().value_or(Bytes{});
        };
        const auto overflowed = [&] { ++overflows; };
        EXPECT_EQ(c.asBytes ? instrument.sendBytes(nextBytes, std::size_t{1} << 24, overflowed)
                            : instrument.sendBlocks(next, overflowed),
                  c.sent);
        EXPECT_EQ(overflows, c.takes ? 0 : 1);
        Bytes events(16);
        uint32_t returned = 0;
        // Only now are the events handed out; until here they have piled up, so a single read sees
        // the whole sequence.
        ASSERT_TRUE(request(0x222044));
        ASSERT_TRUE(request(0x22202C, {}, events, returned));
        EXPECT_EQ(Bytes(events.begin(), events.begin() + returned), c.events);
        ASSERT_TRUE(request(0x222048));
        // Ends the stream, and with it any block left in the ring, since the next case starts a
        // new one and a start is refused while a stream runs.
        ASSERT_TRUE(request(0x22201C));
    }
}

// An instrument that keeps no real time has its reader pace its stream: five blocks into a ring of
// two wait in the driver, in blocks of its own or as bytes, and reach the ring in order as the reader
// gives blocks back; the instrument hears once when the last is in. A stop drops what waits.
TEST_F(Emulator, AReaderPacedStreamWaitsForRoomInsteadOfOverflowing) {
    for (const bool asBytes : {false, true}) {
        SCOPED_TRACE(asBytes ? "bytes" : "blocks");
        ASSERT_TRUE(request(0x222018, Bytes{10, 0, 2, 0, 0, 1, 0, 0, 0, 2}));  // 2 blocks of 256
        PlainInstrument instrument("VK7");
        int roomMade = 0;
        // Called when the last waiting block has entered the ring, not for each block that finds
        // room.
        instrument.paceStreamsByReader([&] { ++roomMade; });
        instrument.streamInto(device);
        uint8_t worked = 0;
        const auto next = [&]() -> std::optional<Bytes> {
            if (worked == 5)
                return std::nullopt;
            return Bytes(256, ++worked);
        };
        const auto nextBytes = [&](std::size_t) { return next().value_or(Bytes{}); };
        int overflows = 0;
        const auto overflowed = [&] { ++overflows; };
        // All five count as sent although the ring takes only two; the other three wait.
        EXPECT_EQ(asBytes ? instrument.sendBytes(nextBytes, std::size_t{1} << 24, overflowed)
                          : instrument.sendBlocks(next, overflowed),
                  5u);
        EXPECT_EQ(overflows, 0);
        EXPECT_TRUE(instrument.streamWaitsForReader());
        for (uint8_t block = 1; block <= 5; ++block) {
            Bytes reply(10);
            uint32_t returned = 0;
            ASSERT_TRUE(request(0x222024, {}, reply, returned)) << "block " << int{block} << " not in the ring";
            EXPECT_EQ(reply[6] | reply[7] << 8, 256);
            EXPECT_EQ(bus.streamRingBase(handle)[reply[2] | reply[3] << 8], block);
            EXPECT_TRUE(request(0x222028));
            // Each block given back lets one waiting block in: block 1 makes room for 3, block 2
            // for 4 and block 3 for 5. With 5 in, nothing waits, so the call comes after the third
            // and is not repeated.
            EXPECT_EQ(roomMade, block >= 3 ? 1 : 0) << "after block " << int{block};
        }
        EXPECT_FALSE(instrument.streamWaitsForReader());
        Bytes events(16);
        uint32_t returned = 0;
        ASSERT_TRUE(request(0x222044));
        ASSERT_TRUE(request(0x22202C, {}, events, returned));
        // Round brackets make this five events of value 4, one for each block and no overflow
        // among them.
        EXPECT_EQ(Bytes(events.begin(), events.begin() + returned), Bytes(5, 4));

        // Starts the blocks over, so that next yields five more into the ring that has just been
        // emptied.
        worked = 0;
        EXPECT_EQ(instrument.sendBlocks(next, overflowed), 5u);
        EXPECT_TRUE(instrument.streamWaitsForReader());
        // Two blocks are in the ring and three wait. The stop discards those three, so they are
        // never announced and only two events follow.
        ASSERT_TRUE(request(0x22201C));
        EXPECT_FALSE(instrument.streamWaitsForReader());
        ASSERT_TRUE(request(0x22202C, {}, events, returned));
        EXPECT_EQ(Bytes(events.begin(), events.begin() + returned), Bytes(2, 4)) << "only what reached the ring";
        ASSERT_TRUE(request(0x222048));
    }
}

TEST_F(Emulator, KnobsFailAndHoldRequests) {
    // Picks the second such request from now on; the one before and the one after it succeed.
    device->failRequest(0x222044, 2);
    EXPECT_TRUE(request(0x222044));
    EXPECT_FALSE(request(0x222044));
    EXPECT_TRUE(request(0x222044));

    device->holdRequests(0x222048);
    // Needs the watchdog because get() blocks while the request is held, and so does the
    // destructor of a future from std::async when an ASSERT leaves early.
    withWatchdog("held request", kHangLimit, [&] {
        auto first = std::async(std::launch::async, [&] { return request(0x222048); });
        ASSERT_TRUE(device->waitUntilHeld(0x222048, std::chrono::steady_clock::now() + 60s));
        device->releaseHeld(0x222048);
        EXPECT_TRUE(first.get());
        device->holdRequests(0x222048);
        auto second = std::async(std::launch::async, [&] { return request(0x222048); });
        ASSERT_TRUE(device->waitUntilHeld(0x222048, std::chrono::steady_clock::now() + 60s));
        bus.unplug(device);
        // Nobody releases this request: the unplug itself ends the hold and makes it fail.
        EXPECT_FALSE(second.get());
    });
    EXPECT_FALSE(request(0x222044));
    EXPECT_EQ(bus.open(bus.pathOf(*device)), -1);
}

// A request held past an unplug sees the replug of its path and still fails once released; a device
// plugged with knobs holds its first request before anyone can reach it.
TEST_F(Emulator, HoldPastUnplugAndKnobsOnPlug) {
    device->holdRequests(0x222048, 0, EmulatedDevice::Hold::PastUnplug);
    // Set before the replug below, so it applies to the new device and not to the one already on
    // the bus.
    bus.setKnobsOnPlug([](EmulatedDevice& plugged) { plugged.holdRequests(0x222048); });
    withWatchdog("request held past an unplug", kHangLimit, [&] {
        auto held = std::async(std::launch::async, [&] { return request(0x222048); });
        ASSERT_TRUE(device->waitUntilHeld(0x222048, std::chrono::steady_clock::now() + 60s));
        bus.unplug(device);
        // The same configuration gives the same path, so the new device takes the place of the old
        // one while the old request is still held.
        const auto again = bus.plug(vk7(), controller);
        const int64_t replugged = bus.open(bus.pathOf(*again));
        // Goes through the new handle, as the fixture's belongs to the unplugged device, and uses
        // its own locals because it runs beside the held request.
        auto first = std::async(std::launch::async, [&] {
            Bytes none;
            uint32_t returned = 0;
            return bus.ioControl(replugged, 0x222048, {}, none, returned);
        });
        ASSERT_TRUE(again->waitUntilHeld(0x222048, std::chrono::steady_clock::now() + 60s));
        // Checked before the release: neither the unplug nor the new device's request has let the
        // old one go.
        EXPECT_EQ(held.wait_for(0s), std::future_status::timeout);
        device->releaseHeld(0x222048);
        EXPECT_FALSE(held.get());
        again->releaseHeld(0x222048);
        EXPECT_TRUE(first.get());
    });
}

TEST_F(Emulator, ControlTransfersReachTheController) {
    Bytes data(4);
    uint32_t returned = 0;
    // The first byte gives the direction, 1 for in and 0 for out. The request is at byte 3, the
    // value at bytes 4 and 5, low byte first, and the length from byte 8 on; data to send follows
    // the 12-byte header.
    EXPECT_TRUE(request(0x222040, Bytes{1, 2, 0, 0xB0, 0x34, 0x12, 1, 0, 4, 0, 0, 0}, data, returned));
    EXPECT_EQ(returned, 4u);
    EXPECT_TRUE(request(0x222040, Bytes{0, 1, 1, 0x22, 0, 0, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB}));
    EXPECT_FALSE(request(0x222040, Bytes{0, 1, 1, 0x22, 0, 0, 0, 0, 3, 0, 0, 0, 0xAA, 0xBB}));  // length lies
    // A direction of 2 is neither in nor out.
    EXPECT_FALSE(request(0x222040, Bytes{2, 1, 1, 0x22, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto seen = controller->seen();
    // The two refused transfers never reached the controller.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].pipe, ControllerPipe::ControlIn);
    EXPECT_EQ(seen[0].setup.value, 0x1234);
    EXPECT_EQ(seen[0].setup.request, 0xB0);
    EXPECT_EQ(seen[1].pipe, ControllerPipe::ControlOut);
    EXPECT_THAT(seen[1].input, ElementsAre(0xAA, 0xBB));
}

TEST_F(Emulator, RequestLogCanBeLeftOff) {
    device->keepRequestLog(false);
    EXPECT_TRUE(request(0x222040, Bytes{0, 1, 1, 0x22, 0, 0, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB}));
    EXPECT_TRUE(device->requestLog().empty());
    EXPECT_EQ(controller->seen().size(), 1u);  // served all the same
    // Logging starts again from here: the request made in between is not added later, so the
    // single entry below must be the one ending in 0xCC.
    device->keepRequestLog(true);
    EXPECT_TRUE(request(0x222040, Bytes{0, 1, 1, 0x22, 0, 0, 0, 0, 1, 0, 0, 0, 0xCC}));
    ASSERT_EQ(device->requestLog().size(), 1u);
    EXPECT_EQ(device->requestLog()[0].input.back(), 0xCC);
}

TEST(RecentLog, KeepsTheLatestEntriesInOrder) {
    RecentLog<std::size_t> log;
    for (std::size_t i = 0; i < RecentLog<std::size_t>::kKept; ++i)
        log.push_back(i);
    // A log filled exactly to kKept has dropped nothing yet.
    EXPECT_EQ(log.entries().front(), 0u);
    log.push_back(RecentLog<std::size_t>::kKept);
    log.push_back(RecentLog<std::size_t>::kKept + 1);
    const std::vector<std::size_t> kept = log.entries();
    ASSERT_EQ(kept.size(), RecentLog<std::size_t>::kKept);
    // Two entries beyond the limit push out the two oldest, 0 and 1, so the kept ones run from 2
    // to kKept + 1.
    EXPECT_EQ(kept.front(), 2u);
    EXPECT_EQ(kept.back(), RecentLog<std::size_t>::kKept + 1);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
}

// Gives a test one temporary scenario file, named after the process. Each write replaces the
// previous text, so a scenario has to be loaded before the next write.
class ScenarioFile : public testing::Test {
  protected:
    std::string write(const std::string& text) {
        path = testing::TempDir() + "scenario-" + std::to_string(::getpid()) + ".ini";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before anyone loads it.
        std::ofstream(path) << text;
        return path;
    }
    ~ScenarioFile() override { std::remove(path.c_str()); }
    std::string path;
};

TEST_F(ScenarioFile, ReadsInstrumentsAndTimedChanges) {
    std::string error;
    const auto scenario = loadScenario(MARLIX_SCENARIO_DIR "/two-instruments.ini", error);
    ASSERT_TRUE(scenario) << error;
    ASSERT_EQ(scenario->instruments.size(), 2u);
    EXPECT_EQ(scenario->instruments[0].config.productId, 0x1B);
    // A version in a scenario has four 16-bit parts, highest first: here 8, 1, 0 and 0.
    EXPECT_EQ(scenario->instruments[0].config.driverVersion, 0x0008000100000000u);
    EXPECT_EQ(scenario->instruments[1].config.serialNumber, "28000002");
    EXPECT_EQ(scenario->instruments[1].config.packetSize, 1024);

    const auto timed = loadScenario(write("[Instrument A]\nProductId=0x21\nArriveAfterMs=10\nRemoveAfterMs=20\n"), error);
    ASSERT_TRUE(timed) << error;
    EXPECT_EQ(timed->instruments[0].arriveAfter, 10ms);
    EXPECT_EQ(timed->instruments[0].removeAfter, 20ms);
}

// Collects what the bus reports. The callback adds entries while the test waits, so seen may be
// touched only with mutex held.
struct Notices {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<uint32_t, std::string>> seen;
};

TEST_F(ScenarioFile, TimedInstrumentsArriveAndLeave) {
    std::string error;
    const auto scenario = loadScenario(
        write("[Instrument Early]\nProductId=0x1B\nSerialNumber=1\n"
              "[Instrument Late]\nProductId=0x21\nSerialNumber=2\nArriveAfterMs=20\nRemoveAfterMs=40\n"),
        error);
    ASSERT_TRUE(scenario) << error;
    Notices notices;
    // Declared after notices and so destroyed before it, which keeps the callback's target alive
    // as long as the bus.
    Bus bus;
    void* registration = bus.registerNotification(
        Marlix::usbInterfaceGuids[0],
        [](void* target, uint32_t event, const uint8_t*, const char* path) {
            auto* seen = static_cast<Notices*>(target);
            std::lock_guard lock(seen->mutex);
            // The path is copied into a string here, so the entry does not depend on the pointer
            // after the callback returns.
            seen->seen.emplace_back(event, path);
            seen->changed.notify_all();
        },
        &notices);
    // Comes after the registration, so the arrival of the instrument without a delay is noticed
    // too.
    applyScenario(bus, *scenario);
    std::unique_lock lock(notices.mutex);
    // The predicate is tested before the first wait, so notices that came before this point still
    // count.
    ASSERT_TRUE(notices.changed.wait_for(lock, 60s, [&] { return notices.seen.size() >= 3; }));
    EXPECT_EQ(notices.seen[0].first, 0x8000u);
    EXPECT_THAT(notices.seen[0].second, testing::HasSubstr("#1#"));
    EXPECT_EQ(notices.seen[1].first, 0x8000u);
    EXPECT_THAT(notices.seen[1].second, testing::HasSubstr("#2#"));
    // The removal, 0x8004, names the same path as the late instrument's arrival.
    EXPECT_EQ(notices.seen[2], std::make_pair(0x8004u, notices.seen[1].second));
    // The callback takes this mutex as well, so it is let go before the bus is called again.
    lock.unlock();
    bus.unregisterNotification(registration);
    EXPECT_EQ(bus.devices().size(), 1u);
}

TEST_F(ScenarioFile, RefusesWhatItDoesNotUnderstand) {
    // Each text has one fault: no product id, a product id over 16 bits, letters after the number,
    // three version parts instead of four, a version part above 65535, an interface class of 10, a
    // negative delay, and a switch set to 2.
    const char* bad[] = {
        "[Instrument A]\nSerialNumber=1\n",
        "[Instrument A]\nProductId=0x10000\n",
        "[Instrument A]\nProductId=12abc\n",
        "[Instrument A]\nProductId=1\nDriverVersion=8.1.0\n",
        "[Instrument A]\nProductId=1\nDriverVersion=8.1.0.70000\n",
        "[Instrument A]\nProductId=1\nInterfaceClass=10\n",
        "[Instrument A]\nProductId=1\nArriveAfterMs=-5\n",
        "[Bus]\nUpperCasePaths=2\n",
    };
    for (const char* text : bad) {
        // Fresh for each text, so a message left from the previous one cannot pass for this one's.
        std::string error;
        EXPECT_FALSE(loadScenario(write(text), error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string error;
    EXPECT_FALSE(loadScenario("/nonexistent/scenario.ini", error));
    // For a file that cannot be opened, the message has to name its path.
    EXPECT_THAT(error, testing::HasSubstr("/nonexistent/scenario.ini"));
}

}  // namespace
