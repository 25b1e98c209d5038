#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "core/exceptions.h"
#include "usb/embeddedimages.h"
#include "usb/fx3bench.h"
#include "usb/imagerecord.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

// The codes of the controller's requests in the log: the event reads of the transport's own thread
// are left out.
std::vector<uint32_t> controllerCodes(const Emulator::EmulatedDevice& device) {
    std::vector<uint32_t> codes;
    for (const auto& request : device.requestLog()) {
        if (request.code != IOCTL_USBIO_READ_EVENTS)
            codes.push_back(request.code);
    }
    return codes;
}

TEST(Fx3Removal, UnplugDuringTheDataAreaReadFailsConstruction) {
    withWatchdog("FX3 construction removal", kHangLimit, [] {
        std::atomic<int> transportsDestroyed{0};
        {
            Fx3Bench bench;
            auto transport = bench.open();
            countDestruction(*transport, transportsDestroyed);
            const auto entries = transport->removedCallbacks().size();
            // Standby, version, speed, the first 208 bytes and the text area go through.
            bench.device->holdRequests(IOCTL_USBIO_CONTROL_TRANSFER, 5);
            std::string message;
            const bool constructed = unplugWhileHeld(bench, IOCTL_USBIO_CONTROL_TRANSFER, [&] {
                try {
                    ObjectRef<FX3> fx3(new FX3(transport));
                    return true;
                } catch (const EInvalidEeprom& e) {
                    message = e.what();
                    return false;
                }
            });
            EXPECT_FALSE(constructed);
            EXPECT_EQ(message, "Failed to read EEPROM!");
            EXPECT_EQ(transport->removedCallbacks().size(), entries);
            const auto log = bench.device->requestLog();
            const auto held = std::find_if(log.rbegin(), log.rend(), [](const auto& request) {
                return request.code == IOCTL_USBIO_CONTROL_TRANSFER;
            });
            ASSERT_NE(held, log.rend());
            EXPECT_EQ(held->input.at(6), 0x00) << "the data area at 0x400 was the held read";
            EXPECT_EQ(held->input.at(7), 0x04);
        }
        EXPECT_EQ(transportsDestroyed.load(), 1);
    });
}

TEST(Fx3Removal, UnplugDuringTheBitstreamEndsConfiguration) {
    withWatchdog("FX3 configuration removal", kHangLimit, [] {
        std::atomic<int> destroyed{0};
        {
            Fx3Bench bench;
            FX3& fx3 = bench.controllerObject();
            countDestruction(fx3, destroyed);
            countDestruction(*bench.transport, destroyed);
            Bytes bitstream;
            ASSERT_TRUE(inflateImage(FpgaVK8, bitstream));
            bench.device->holdRequests(IOCTL_USBIO_BULK_WRITE_DIRECT);
            EXPECT_FALSE(unplugWhileHeld(bench, IOCTL_USBIO_BULK_WRITE_DIRECT, [&] {
                return fx3.configureFpga(bitstream.data(), static_cast<uint32_t>(bitstream.size()));
            }));
            const auto codes = controllerCodes(*bench.device);
            ASSERT_FALSE(codes.empty());
            EXPECT_EQ(codes.back(), IOCTL_USBIO_BULK_WRITE_DIRECT) << "no poll after the failed transfer";
            EXPECT_FALSE(fx3.isRemoved());
            bench.transport->markRemoved();
            EXPECT_TRUE(fx3.isRemoved());
        }
        EXPECT_EQ(destroyed.load(), 2);
    });
}

TEST(Fx3Removal, UnplugDuringAnEepromChunkEndsTheWrite) {
    withWatchdog("FX3 EEPROM removal", kHangLimit, [] {
        std::atomic<int> destroyed{0};
        {
            Fx3Bench bench;
            FX3& fx3 = bench.controllerObject();
            countDestruction(fx3, destroyed);
            countDestruction(*bench.transport, destroyed);
            const Bytes data(5000, 0x3C);
            // The speed is read and set before the first chunk goes out.
            bench.device->holdRequests(IOCTL_USBIO_CONTROL_TRANSFER, 2);
            EXPECT_FALSE(unplugWhileHeld(bench, IOCTL_USBIO_CONTROL_TRANSFER,
                                         [&] { return fx3.writeEeprom(0x1000, data.data(), 5000); }));
            EXPECT_EQ(controllerCodes(*bench.device), std::vector<uint32_t>(3, IOCTL_USBIO_CONTROL_TRANSFER))
                << "no read-back and no further attempt after the failed chunk";
            bench.transport->markRemoved();
            EXPECT_TRUE(fx3.isRemoved());
        }
        EXPECT_EQ(destroyed.load(), 2);
    });
}

}  // namespace
}  // namespace Marlix::Testing
