/*
 * Unplugs an emulated FX3 while one of its driver requests is held, and checks that the waiting
 * call ends in failure instead of hanging. Each test lets a fixed number of requests pass, holds
 * the next one of a given code, pulls the device, and reads the request log to see where the call
 * stopped. Destruction counters are read after the bench's scope has closed, so a reference left
 * behind shows as a wrong count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "usb/embeddedimages.h"
#include "usb/fx3bench.h"
#include "usb/imagerecord.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

std::vector<uint32_t> controllerCodes(const Fx3Bench& bench) {
    std::vector<uint32_t> codes;
    for (const auto& request : bench.controllerLog())
        codes.push_back(request.code);
    return codes;
}

TEST(Fx3Removal, UnplugDuringTheDataAreaReadFailsConstruction) {
    withWatchdog("FX3 construction removal", kHangLimit, [] {
        std::atomic<int> transportsDestroyed{0};
        {
            Fx3Bench bench;
            auto transport = bench.open();
            countDestruction(*transport, transportsDestroyed);
            // Taken before construction, so that a controller failing half way can be shown to
            // have left no removal callback registered on the transport.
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
            const auto log = bench.controllerLog();
            // Searched from the back, because the held request is the last control transfer in the
            // log.
            const auto held = std::find_if(log.rbegin(), log.rend(), [](const auto& request) {
                return request.code == IOCTL_USBIO_CONTROL_TRANSFER;
            });
            ASSERT_NE(held, log.rend());
            // Bytes 6 and 7 carry the address with the low byte first, so 0x00 and 0x04 make
            // 0x400.
            EXPECT_EQ(held->input.at(6), 0x00) << "the data area at 0x400 was the held read";
            EXPECT_EQ(held->input.at(7), 0x04);
        }
        EXPECT_EQ(transportsDestroyed.load(), 1);
    });
}

TEST(Fx3Removal, UnplugDuringAHeldTransferEndsTheCall) {
    Bytes bitstream;
    ASSERT_TRUE(inflateImage(FpgaVK8, bitstream));
    const Bytes eepromData(5000, 0x3C);
    struct Case {
        const char* what;
        uint32_t code;
        // Counts only requests of the held code, whereas the next field counts all of them: the
        // bitstream case lets none pass, yet its held bulk write is the third request logged.
        uint32_t letPass;
        std::size_t requests;  // the held one last
        std::function<bool(FX3&)> call;
    };
    const std::vector<Case> cases = {
        {"bitstream transfer", IOCTL_USBIO_BULK_WRITE_DIRECT, 0, 3,
         [&](FX3& fx3) { return fx3.configureFpga(bitstream.data(), static_cast<uint32_t>(bitstream.size())); }},
        // The speed is read and set before the first chunk goes out.
        {"EEPROM chunk", IOCTL_USBIO_CONTROL_TRANSFER, 2, 3,
         [&](FX3& fx3) { return fx3.writeEeprom(0x1000, eepromData.data(), 5000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        withWatchdog(c.what, kHangLimit, [&] {
            std::atomic<int> destroyed{0};
            {
                Fx3Bench bench;
                FX3& fx3 = bench.controllerObject();
                countDestruction(fx3, destroyed);
                countDestruction(*bench.transport, destroyed);
                bench.device->holdRequests(c.code, c.letPass);
                EXPECT_FALSE(unplugWhileHeld(bench, c.code, [&] { return c.call(fx3); }));
                const auto codes = controllerCodes(bench);
                EXPECT_EQ(codes.size(), c.requests) << "no poll or attempt after the failed transfer";
                ASSERT_FALSE(codes.empty());
                EXPECT_EQ(codes.back(), c.code);
                // The failed transfer does not mark the controller as removed by itself; it
                // reports removal once its transport has been marked.
                EXPECT_FALSE(fx3.isRemoved());
                bench.transport->markRemoved();
                EXPECT_TRUE(fx3.isRemoved());
            }
            // The controller and the transport share this counter, so 2 means that each was
            // destroyed once.
            EXPECT_EQ(destroyed.load(), 2);
        });
    }
}

}  // namespace
}  // namespace Marlix::Testing
