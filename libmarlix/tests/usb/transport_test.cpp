/*
 * Pins down the requests that the FX2 and FX3 transports send to the USB driver, and what they
 * return when the driver refuses, answers short or loses its device. An emulated device stands
 * behind the driver calls: it logs the code, input, output length and result of a request, and can
 * be told to fail or hold one. A test opens a transport through the fixture, calls it, then
 * compares the log. Creating and releasing a transport send requests of their own, so tests clear
 * the log at the point from which they want to count.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <future>
#include <stdexcept>
#include <vector>

#include "base/exceptions.h"
#include "usb/usbbench.h"
#include "usb/usbiosimpledriverfx2.h"
#include "usb/usbiosimpledriverfx3.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

using Bytes = std::vector<uint8_t>;

class Transport : public testing::Test {
  protected:
    // One instrument at a time: a new one replaces the one plugged before.
    void replug(const Emulator::InstrumentConfig& config) {
        if (device)
            bench.bus->unplug(device);
        device = bench.plug(config);
    }
    // The log is cleared after opening, so an FX2 test starts from an empty one. openFx3 leaves
    // its log alone because tests read the opening requests from it.
    ObjectRef<AbstractUSBIO> openFx2(const Emulator::InstrumentConfig& config = instrument()) {
        replug(config);
        auto transport = createUSBIOSimpleDriverFX2(bench.open(*device));
        device->clearRequestLog();
        return transport;
    }
    ObjectRef<AbstractUSBIO> openFx3(const Emulator::InstrumentConfig& config = instrument()) {
        replug(config);
        return createUSBIOSimpleDriverFX3(bench.open(*device));
    }
    // Needs at least one logged request: back() on an empty log is undefined.
    Emulator::LoggedRequest lastRequest() const { return device->requestLog().back(); }

    UsbBench bench;
    std::shared_ptr<Emulator::EmulatedDevice> device;
};

TEST_F(Transport, TransfersSplitByLengthAndDriver) {
    // One kind of transfer with its two request codes. The direct code differs from the buffered
    // one only in its lowest bits, by 2 for reads and by 1 for writes.
    struct Direction {
        const char* name;
        uint32_t buffered;
        uint32_t direct;
        bool reads;
        std::function<bool(AbstractUSBIO&, uint8_t*, uint32_t)> call;
    };
    // The data pipe calls belong to the FX2 interface. The cast to a reference throws if the
    // transport does not offer it.
    const auto fx2 = [](AbstractUSBIO& io) -> AbstractUSBIOFX2& { return dynamic_cast<AbstractUSBIOFX2&>(io); };
    const std::vector<Direction> directions{
        {"bulk read", 0x222008, 0x22200A, true, [](AbstractUSBIO& io, uint8_t* b, uint32_t n) { return io.bulkRead(b, n); }},
        {"bulk write", 0x22200C, 0x22200D, false,
         [](AbstractUSBIO& io, uint8_t* b, uint32_t n) { return io.bulkWrite(b, n); }},
        {"data read", 0x222010, 0x222012, true,
         [&](AbstractUSBIO& io, uint8_t* b, uint32_t n) { return fx2(io).readDataPipe(b, n); }},
        {"data write", 0x222014, 0x222015, false,
         [&](AbstractUSBIO& io, uint8_t* b, uint32_t n) { return fx2(io).writeDataPipe(b, n); }},
    };
    const uint64_t drivers[] = {versionOf(8, 1, 0, 0), versionOf(8, 0, 5, 0), versionOf(7, 2, 1, 0)};
    for (const uint64_t driver : drivers) {
        auto transport = openFx2(instrument(driver));
        const bool direct = driver == versionOf(8, 1, 0, 0);
        EXPECT_EQ(dynamic_cast<AbstractUSBIOSimpleDriver&>(*transport).directTransfers(), direct);
        for (const Direction& way : directions) {
            using Expected = std::vector<std::pair<uint32_t, uint32_t>>;
            // Length 0 succeeds without a request, and 65536 still fits one buffered request with
            // any of the drivers. One byte more tells them apart: a single direct request of
            // 65537, or buffered pieces of 65536 and 1.
            const std::pair<uint32_t, Expected> rows[] = {
                {0, {}},
                {65536, {{way.buffered, 65536}}},
                {65537, direct ? Expected{{way.direct, 65537}} : Expected{{way.buffered, 65536}, {way.buffered, 1}}},
            };
            for (const auto& [length, expected] : rows) {
                SCOPED_TRACE(testing::Message() << way.name << " of " << length << " with driver " << std::hex << driver);
                device->clearRequestLog();
                // The spare byte at the end shows a read that runs too far, and gives the call a
                // real buffer even for length 0.
                Bytes buffer(length + 1, 0xEE);
                EXPECT_TRUE(way.call(*transport, buffer.data(), length));
                Expected sent;
                for (const auto& request : device->requestLog()) {
                    EXPECT_TRUE(request.result);
                    // A read asks for its length as output and a write carries it as input; the
                    // other side must be empty.
                    sent.emplace_back(request.code,
                                      way.reads ? request.outputLength : static_cast<uint32_t>(request.input.size()));
                    EXPECT_EQ(way.reads ? request.input.size() : request.outputLength, 0u);
                }
                EXPECT_EQ(sent, expected);
                // Length 0 has no last byte to look at. The device starts its scripted bytes anew
                // for each request, so for 65537 bytes the last one is scripted byte 65536 when
                // direct, but byte 0 when it is a second piece.
                if (way.reads && length > 0) {
                    // The second piece lands after the first one.
                    EXPECT_EQ(buffer[length - 1], Emulator::scriptedByte(direct || length <= 65536 ? length - 1 : 0));
                    EXPECT_EQ(buffer[length], 0xEE);
                }
            }
        }
    }
}

TEST_F(Transport, FirstFailingPieceEndsTheTransfer) {
    // This driver has no direct transfers, so three times 65536 bytes would go out as three
    // requests.
    auto transport = openFx2(instrument(versionOf(7, 2, 1, 0)));
    device->failRequest(0x22200C, 2);
    Bytes data(3 * 65536);
    EXPECT_FALSE(transport->bulkWrite(data.data(), static_cast<uint32_t>(data.size())));
    // The failed second piece is in the log too; the third must not be.
    EXPECT_EQ(UsbBench::codes(*device), (std::vector<uint32_t>{0x22200C, 0x22200C}));
}

TEST_F(Transport, ShortDriverInformationFails) {
    device = bench.plug();
    for (const uint32_t length : {0u, 9u}) {
        device->setDriverInfoReplyLength(length);
        const DriverHandle handle = bench.open(*device);
        try {
            createUSBIOSimpleDriverFX2(handle);
            ADD_FAILURE() << "no exception for a reply of " << length;
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "Can't read driver information.");
        }
        // No transport took the handle over, so it has to be closed here before the next length is
        // tried.
        driverClose(handle);
    }
    // Twenty bytes get further than nine: the version can be read and is reported as the actual
    // one, yet the FX3 transport still refuses the driver.
    device->setDriverInfoReplyLength(20);
    const DriverHandle handle = bench.open(*device);
    try {
        createUSBIOSimpleDriverFX3(handle);
        ADD_FAILURE() << "no exception for a reply of 20 bytes";
    } catch (const EInvalidDriverVersion& failure) {
        EXPECT_EQ(failure.requiredVersion(), 0u);
        EXPECT_EQ(failure.actualVersion(), versionOf(8, 1, 0, 0));
    }
    // The handle stays the caller's and nothing else was asked.
    EXPECT_THAT(UsbBench::codes(*device), testing::Each(0x222000u));
    driverClose(handle);
}

TEST_F(Transport, ReadsIdentityFromTheDriverInformation) {
    auto transport = openFx2(instrument(versionOf(8, 1, 0, 0), 512, 0x1B));
    EXPECT_EQ(transport->driverVersion(), versionOf(8, 1, 0, 0));
    EXPECT_EQ(transport->maxPacketSize(), 512);
    EXPECT_EQ(transport->productId(), 0x1B);
    EXPECT_EQ(transport->vendorId(), Emulator::kEmulatedVendorId);
    EXPECT_EQ(transport->usbVersion(), 0x0200);
    EXPECT_EQ(transport->driverInfoValue() >> 16, 0x0112u);
    EXPECT_TRUE(dynamic_cast<AbstractUSBIOSimpleDriver&>(*transport).directTransfers());
}

TEST_F(Transport, NominalTransferRateFollowsThePacketSize) {
    // The rate is looked up, not computed from the size: 8 to 64 share one value, and a size
    // outside the known ones, such as 100, gives 0.
    const std::pair<uint16_t, double> rows[] = {{8, 1e6},   {16, 1e6},   {32, 1e6}, {64, 1e6},
                                                {512, 4e7}, {1024, 4e8}, {100, 0.0}};
    for (const auto& [packetSize, rate] : rows) {
        auto transport = openFx2(instrument(versionOf(8, 1, 0, 0), packetSize));
        EXPECT_EQ(transport->nominalTransferRate(), rate) << packetSize;
    }
}

TEST_F(Transport, FirmwareStateComesFromTheDescriptor) {
    auto config = instrument();
    // The FX2 transport goes by the device class: 0xFF means no firmware, 0 means it is loaded.
    config.deviceClass = 0xFF;
    EXPECT_FALSE(openFx2(config)->hasFirmware());
    config.deviceClass = 0;
    EXPECT_TRUE(openFx2(config)->hasFirmware());
    // The FX3 transport goes by bcdDevice instead. The class is still 0 from the step before, and
    // that alone does not make it report firmware.
    config.bcdDevice = 1;
    EXPECT_FALSE(openFx3(config)->hasFirmware());
    config.bcdDevice = 0;
    EXPECT_TRUE(openFx3(config)->hasFirmware());
}

TEST_F(Transport, OnlyTheFx3TransportRunsTheEventPipe) {
    {
        auto transport = openFx3();
        EXPECT_THAT(UsbBench::codes(*device), ElementsAre(0x222000u, 0x222030u, 0x222044u));
        // Cleared inside the scope, so that the first entry after it is the first request of the
        // release.
        device->clearRequestLog();
    }
    EXPECT_EQ(UsbBench::codes(*device).front(), 0x222048u);
    {
        auto transport = openFx2();
    }
    EXPECT_THAT(UsbBench::codes(*device), testing::Not(testing::Contains(0x222048u)));
    EXPECT_THAT(UsbBench::codes(*device), testing::Not(testing::Contains(0x222044u)));
}

TEST_F(Transport, ControlRequestsCarryTheHeader) {
    auto transport = openFx2();
    uint8_t reply[8] = {};
    EXPECT_TRUE(transport->vendorRequestIn(0xB0, 0, 0, reply, 8));
    EXPECT_EQ(lastRequest().code, 0x222040u);
    // The 12-byte header holds direction, type, recipient and request, then value and index with
    // the low byte first, then the length. For an input request nothing follows it; the reply size
    // goes separately as the output length.
    EXPECT_THAT(lastRequest().input, ElementsAre(0x01, 0x02, 0x00, 0xB0, 0, 0, 0, 0, 0x08, 0, 0, 0));
    EXPECT_EQ(lastRequest().outputLength, 8u);
    EXPECT_EQ(reply[7], Emulator::scriptedByte(7));

    uint8_t data[] = {0xAA, 0xBB, 0xCC};
    // An output request appends its data to the header, here 12 + 3 = 15 bytes, and asks for no
    // output. The value 0x1234 goes out as 34 12.
    EXPECT_TRUE(transport->classRequestOut(0x22, 0x1234, 1, data, 3));
    EXPECT_THAT(lastRequest().input,
                ElementsAre(0x00, 0x01, 0x01, 0x22, 0x34, 0x12, 0x01, 0x00, 0x03, 0, 0, 0, 0xAA, 0xBB, 0xCC));
    EXPECT_EQ(lastRequest().outputLength, 0u);

    const auto directionTypeRecipient = [&] {
        // Copied first because lastRequest returns a new object on each call; two calls would give
        // iterators into different vectors.
        const Bytes input = lastRequest().input;
        return Bytes(input.begin(), input.begin() + 3);
    };
    // Class requests carry type 1 and recipient 1, vendor requests type 2 and recipient 0. The
    // first byte is 1 for input and 0 for output.
    EXPECT_TRUE(transport->classRequestIn(0x01, 0x0100, 2, reply, 4));
    EXPECT_THAT(directionTypeRecipient(), ElementsAre(1, 1, 1));
    EXPECT_TRUE(transport->vendorRequestOut(0xB1, 0, 0, data, 1));
    EXPECT_THAT(directionTypeRecipient(), ElementsAre(0, 2, 0));

    device->clearRequestLog();
    // Direction 2 is out of range, and the second call announces 8 bytes without a buffer. Both
    // are turned down before anything reaches the driver.
    EXPECT_FALSE(transport->controlTransfer(2, 2, 0, 0xB0, 0, 0, reply, 8));
    EXPECT_FALSE(transport->controlTransfer(0, 2, 0, 0xB0, 0, 0, nullptr, 8));
    EXPECT_TRUE(device->requestLog().empty());
}

TEST_F(Transport, Fx2CommandPipe) {
    auto transport = openFx2();
    auto& fx2 = dynamic_cast<AbstractUSBIOFX2&>(*transport);
    const uint8_t command[] = {0x10, 0x20};
    uint8_t reply[4] = {};
    // The FX2 driver transport does both halves in one request, with the command as input and the
    // reply as output.
    EXPECT_TRUE(fx2.writeRead(command, 2, reply, 4));
    ASSERT_EQ(device->requestLog().size(), 1u);
    EXPECT_EQ(lastRequest().code, 0x222004u);
    EXPECT_THAT(lastRequest().input, ElementsAre(0x10, 0x20));
    EXPECT_EQ(lastRequest().outputLength, 4u);

    // The generic form: command, then reply, also after a failed command.
    device->clearRequestLog();
    device->failRequest(0x222004, 1);
    // The qualified name bypasses virtual dispatch and runs the base class form. Its result is
    // false although the reply is still fetched after the failed command.
    EXPECT_FALSE(fx2.AbstractUSBIOFX2::writeRead(command, 2, reply, 4));
    const auto log = device->requestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].result);
    EXPECT_THAT(log[0].input, ElementsAre(0x10, 0x20));
    EXPECT_EQ(log[0].outputLength, 0u);
    EXPECT_TRUE(log[1].input.empty());
    EXPECT_EQ(log[1].outputLength, 4u);
    device->clearRequestLog();
    // A null command and an empty reply each drop their half, so nothing is sent and the call
    // succeeds, even with a command length of 2.
    EXPECT_TRUE(fx2.AbstractUSBIOFX2::writeRead(nullptr, 2, reply, 0));
    EXPECT_TRUE(device->requestLog().empty());
}

TEST_F(Transport, StreamBufferStartsAndStopsOnce) {
    auto transport = openFx2();
    // Stopping a stream that was never started fails without asking the driver.
    EXPECT_FALSE(transport->stopStreamBuffer());
    EXPECT_TRUE(device->requestLog().empty());
    EXPECT_TRUE(transport->startStreamBuffer(4096, 32, 512));
    EXPECT_EQ(lastRequest().code, 0x222018u);
    // Ten bytes, low byte first: 0A 00 matches the size of the record, 20 00 is the 32, 00 10 00
    // 00 the 4096 and 00 02 the 512. The first two arguments thus swap places.
    EXPECT_THAT(lastRequest().input, ElementsAre(0x0A, 0x00, 0x20, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x02));
    EXPECT_TRUE(transport->isStreaming());
    device->clearRequestLog();
    // A second start while streaming is refused locally, so the running stream is not disturbed.
    EXPECT_FALSE(transport->startStreamBuffer(4096, 32, 512));
    EXPECT_TRUE(device->requestLog().empty());

    // A stop that the driver refuses leaves the stream marked as running, which is what lets the
    // second stop try again and succeed.
    device->failRequest(0x22201C, 1);
    EXPECT_FALSE(transport->stopStreamBuffer());
    EXPECT_TRUE(transport->isStreaming());
    EXPECT_TRUE(transport->stopStreamBuffer());
    EXPECT_FALSE(transport->isStreaming());
}

TEST_F(Transport, ReadsTheDriverState) {
    auto transport = openFx2();
    auto& driver = dynamic_cast<AbstractUSBIOSimpleDriver&>(*transport);
    // The outputs come from the back of the reply forwards: a from offset 8, b from offset 4 and c
    // from offset 2, each low byte first. EF CD AB 89 therefore reads as 0x89ABCDEF. The first two
    // bytes are not handed out.
    device->setDriverStateReply({0x00, 0x00, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89});
    uint32_t a = 0;
    uint32_t b = 0;
    uint16_t c = 0;
    EXPECT_TRUE(driver.readDriverState(&a, &b, &c));
    EXPECT_EQ(a, 0x89ABCDEFu);
    EXPECT_EQ(b, 0x12345678u);
    EXPECT_EQ(c, 0x1234u);
    EXPECT_EQ(lastRequest().code, 0x222020u);
    // Any output the caller does not want may be null.
    EXPECT_TRUE(driver.readDriverState(nullptr, nullptr, nullptr));
    // One byte short of the full 12 fails the whole call.
    device->setDriverStateReply(Bytes(11, 0));
    EXPECT_FALSE(driver.readDriverState(&a, &b, &c));
}

TEST_F(Transport, EventRegistrationLayoutAndRelease) {
    auto transport = openFx3();
    // Entry 0 is the driver information request; the registration follows it directly.
    const auto registration = device->requestLog().at(1);
    ASSERT_EQ(registration.code, 0x222030u);
    ASSERT_EQ(registration.input.size(), 6u);
    EXPECT_THAT(Bytes(registration.input.begin(), registration.input.begin() + 2), ElementsAre(0x06, 0x00));
    // The event descriptor follows the two-byte head as four bytes, low byte first.
    const int descriptor = registration.input[2] | registration.input[3] << 8 | registration.input[4] << 16 |
                           registration.input[5] << 24;
    EXPECT_GT(descriptor, 0);
    device->clearRequestLog();
    // Drops the last reference, so the release requests are in the log when this line is done.
    transport = nullptr;
    const auto log = device->requestLog();
    const auto unregistration = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.code == 0x222030u; });
    ASSERT_NE(unregistration, log.end());
    // The same request with descriptor 0 takes the registration back.
    EXPECT_THAT(unregistration->input, ElementsAre(0x06, 0x00, 0x00, 0x00, 0x00, 0x00));
    // The pipe stops first; a block still locked is given back before the handle closes.
    EXPECT_THAT(UsbBench::codes(*device), ElementsAre(0x222048u, 0x222030u, 0x222028u));
}

TEST_F(Transport, RefusedEventRegistrationLeavesNoThreadToWaitFor) {
    device = bench.plug();
    device->refuseSetEvent(true);
    const DriverHandle handle = bench.open(*device);
    // Kept outside the watched block, because the descriptor is checked after the transport is
    // gone.
    int descriptor = -1;
    withWatchdog("transport without events", kHangLimit, [&] {
        // A refused registration does not make creation fail. The transport also ends inside this
        // block, so the time limit covers its destructor, which must not wait for an event thread.
        auto transport = createUSBIOSimpleDriverFX2(handle);
        const auto registration = device->requestLog().at(1);
        ASSERT_EQ(registration.code, 0x222030u);
        EXPECT_FALSE(registration.result);
        // Two bytes are enough for any descriptor below 65536.
        descriptor = registration.input[2] | registration.input[3] << 8;
        EXPECT_TRUE(transport->bulkRead(nullptr, 0));
    });
    // Descriptors and handle are closed.
    errno = 0;
    // The number must no longer be open. Clearing errno first makes sure that EBADF comes from
    // this call.
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    // Once creation has succeeded the transport owns the handle, so its release closed it and a
    // request on it fails.
    EXPECT_FALSE(driverIoControl(handle, 0x222000, nullptr, 0, nullptr, 0, nullptr));
}

TEST_F(Transport, UnplugFailsAHeldReadAndEveryLaterRequest) {
    withWatchdog("unplug during a held read", kHangLimit, [&] {
        auto transport = openFx3();
        device->holdRequests(0x22200A);
        // One MiB is above the 65536 limit, so the read goes out as a single direct request, the
        // code held above.
        Bytes buffer(1 << 20);
        auto read = std::async(std::launch::async,
                               [&] { return transport->bulkRead(buffer.data(), static_cast<uint32_t>(buffer.size())); });
        // The read has to be inside the driver before the device goes. Otherwise the test would
        // only show a request made after the unplug.
        ASSERT_TRUE(device->waitUntilHeld(0x22200A, std::chrono::steady_clock::now() + std::chrono::seconds(60)));
        bench.bus->unplug(device);
        EXPECT_FALSE(read.get());
        uint8_t reply[8];
        EXPECT_FALSE(transport->vendorRequestIn(0xB0, 0, 0, reply, 8));
        EXPECT_FALSE(transport->bulkWrite(reply, 8));
        // Null outputs are accepted on a working device, so this failure comes from the unplug
        // alone.
        EXPECT_FALSE(dynamic_cast<AbstractUSBIOSimpleDriver&>(*transport).readDriverState(nullptr, nullptr, nullptr));
        // Released inside the watched block: closing down must also come to an end when the device
        // is gone.
        transport = nullptr;
    });
}

}  // namespace
