// The emulated FX2's command 0x24, groups {target, length, data} back to back, each handed to the
// instrument in order with a reply of 2 bytes and one per group; and the FPGA images it lets the
// instrument behind it take.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/behindcontroller.h"
#include "emulator/emulatedfx2.h"
#include "emulator/i2cbus.h"
#include "emulator/standinlayout.h"

using namespace Marlix::Emulator;
using testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

namespace {

// Takes every peripheral write but those to target 9.
class Peripherals final : public PlainInstrument {
  public:
    Peripherals() : PlainInstrument("RN4") {}
    bool writePeripheral(uint8_t target, std::span<const uint8_t> data) override {
        PlainInstrument::writePeripheral(target, data);
        return target != 9;
    }
};

struct Reply {
    bool answered = false;
    Bytes bytes;
};

Fx2Setup running() {
    Fx2Setup setup;
    setup.firmware = 0x0002000200100000;
    return setup;
}

Reply send(EmulatedFx2& fx2, const Bytes& in, std::size_t replySize) {
    Reply reply{false, Bytes(replySize, 0xEE)};
    const auto written = fx2.handle({ControllerPipe::Fx2Command, {}, in, reply.bytes});
    reply.answered = written.has_value();
    if (written) {
        EXPECT_EQ(*written, replySize);
    }
    return reply;
}

}  // namespace

TEST(EmulatedFx2, PeripheralWriteHandsEachGroupOnInOrder) {
    const auto instrument = std::make_shared<Peripherals>();
    EmulatedFx2 fx2(running(), instrument);

    // One group, as the VK7 sends them.
    Reply reply = send(fx2, {0x24, 2, 3, 0x8C, 0x00, 0x40}, 3);
    ASSERT_TRUE(reply.answered);
    EXPECT_THAT(reply.bytes, ElementsAre(0, 0, 0));
    EXPECT_THAT(instrument->received().back(), ElementsAre(2, 0x8C, 0x00, 0x40));

    // Six groups of 2 bytes each: 25 bytes, answered with 8.
    const Bytes six{0x24, 4, 2, 0x80, 0x40, 4, 2, 0xA0, 0x00, 4, 2, 0xC0, 0xFF,
                    4,    2, 0x00, 0x40, 4, 2, 0x20, 0x00, 4, 2, 0x40, 0x00};
    ASSERT_EQ(six.size(), 25u);
    const std::size_t before = instrument->received().size();
    reply = send(fx2, six, 8);
    ASSERT_TRUE(reply.answered);
    EXPECT_THAT(reply.bytes, ElementsAre(0, 0, 0, 0, 0, 0, 0, 0));
    const auto received = instrument->received();
    ASSERT_EQ(received.size(), before + 6);
    EXPECT_THAT(received[before], ElementsAre(4, 0x80, 0x40));
    EXPECT_THAT(received[before + 2], ElementsAre(4, 0xC0, 0xFF));
    EXPECT_THAT(received[before + 5], ElementsAre(4, 0x40, 0x00));

    // Three groups of different lengths, one of none.
    reply = send(fx2, {0x24, 1, 1, 0xAA, 3, 0, 5, 2, 0x01, 0x02}, 5);
    ASSERT_TRUE(reply.answered);
    EXPECT_THAT(instrument->received().back(), ElementsAre(5, 0x01, 0x02));

    // A refused group fails the packet; the groups around it are still written.
    const std::size_t beforeRefusal = instrument->received().size();
    reply = send(fx2, {0x24, 1, 1, 0x11, 9, 1, 0x22, 1, 1, 0x33}, 5);
    ASSERT_TRUE(reply.answered);
    EXPECT_EQ(reply.bytes[1], 1);
    EXPECT_EQ(instrument->received().size(), beforeRefusal + 3);
}

TEST(EmulatedFx2, PeripheralWriteRefusesMalformedPackets) {
    const auto instrument = std::make_shared<Peripherals>();
    EmulatedFx2 fx2(running(), instrument);
    struct Case {
        Bytes in;
        std::size_t replySize;
        const char* what;
    };
    Bytes tooLong{0x24};
    for (int g = 0; g < 16; ++g)
        tooLong.insert(tooLong.end(), {1, 2, 0, 0});  // 65 bytes
    const Case cases[] = {
        {{0x24}, 2, "no group"},
        {{0x24, 1}, 3, "a group without its length"},
        {{0x24, 1, 2, 0xAA}, 3, "data shorter than its length"},
        {{0x24, 1, 1, 0xAA, 2}, 4, "a second group cut short"},
        {{0x24, 1, 1, 0xAA, 2, 1, 0xBB}, 3, "a reply of one group for two"},
        {{0x24, 1, 1, 0xAA}, 4, "a reply of two groups for one"},
        {tooLong, 18, "more than 64 bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(send(fx2, c.in, c.replySize).answered) << c.what;
    }
    EXPECT_TRUE(instrument->received().empty());
}

namespace {

// Configures the image named: the controller's answer after the bitstream, true for status 0.
bool configure(EmulatedFx2& fx2, const std::string& image) {
    const auto bitstream = StandIn::makeFpgaBitstream({image, 0x0101, 0x0001}, std::vector<uint8_t>(64, 0x5A));
    const auto length = static_cast<uint32_t>(bitstream.size());
    const Reply started = send(fx2,
                               {0x10, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)},
                               2);
    EXPECT_TRUE(started.answered && started.bytes[1] == 0) << image;
    fx2.handle({ControllerPipe::BulkWrite, {}, bitstream, {}});
    return send(fx2, {}, 2).bytes[1] == 0;
}

}  // namespace

TEST(EmulatedFx2, InstrumentsTakeTheImagesOfTheirModelsFamily) {
    struct Case {
        const char* model;
        std::vector<std::string> taken;
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {"VK1", {"VK1f8", "VK1f12", "VK1f14", "VK1f16"}, {"VK1", "VK1f10", "VK2i"}},
        {"VK2", {"VK2i", "VK2e"}, {"VK2", "VK1f12"}},
        {"VK7", {"VK7"}, {"VK2i", "RN4"}},
        {"RN4", {"RN4"}, {"VK7"}},
        {"VK1f12", {"VK1f12"}, {"VK1f14"}},  // a single image named as the model, as before
    };
    for (const Case& c : cases) {
        EmulatedFx2 fx2(running(), std::make_shared<PlainInstrument>(c.model));
        for (const std::string& image : c.taken)
            EXPECT_TRUE(configure(fx2, image)) << c.model << " " << image;
        for (const std::string& image : c.refused) {
            EXPECT_FALSE(configure(fx2, image)) << c.model << " " << image;
            EXPECT_EQ(fx2.messages().back(), "FPGA image for " + image + " refused by a " + c.model);
        }
    }
}

TEST(EmulatedFx2, TheKnobRefusesTheNextConfigurationOfANamedImage) {
    EmulatedFx2 fx2(running(), std::make_shared<PlainInstrument>("VK2"));
    fx2.refuseNextImage("VK2i");
    EXPECT_TRUE(configure(fx2, "VK2e"));
    EXPECT_FALSE(configure(fx2, "VK2i"));
    EXPECT_EQ(fx2.messages().back(), "FPGA image VK2i refused as asked");
    EXPECT_TRUE(configure(fx2, "VK2i"));
    // Twice asked, twice refused.
    fx2.refuseNextImage("VK2e");
    fx2.refuseNextImage("VK2e");
    EXPECT_FALSE(configure(fx2, "VK2e"));
    EXPECT_FALSE(configure(fx2, "VK2e"));
    EXPECT_TRUE(configure(fx2, "VK2e"));
}

// A reset of the CPU restarts the firmware: a sequence it had begun no longer holds up the next
// command, which a controller brought up anew sends first.
TEST(EmulatedFx2, AResetPulseEndsTheSequenceUnderWay) {
    struct Case {
        const char* begun;
        Bytes command;
        std::size_t replySize;
    };
    const Case cases[] = {
        {"EEPROM read announced, its transfer not made", {0x01, 0x00, 0x00, 0x00, 0x10}, 0},
        {"I2C write without stop, its read not sent", {0x20, 0x00, 0x50, 0x02, 0x00, 0x01, 0x07}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begun);
        EmulatedFx2 fx2(running(), std::make_shared<PlainInstrument>("RN4"));
        fx2.i2c().plug(0x50, std::make_shared<I2cRegisterDevice>());
        Bytes reply(c.replySize, 0xEE);
        ASSERT_TRUE(fx2.handle({ControllerPipe::Fx2Command, {}, c.command, reply}).has_value());
        for (const uint8_t hold : {1, 0}) {
            const Bytes cpucs{hold};
            ASSERT_TRUE(fx2.handle({ControllerPipe::ControlOut, {2, 0, 0xA0, 0xE600, 0}, cpucs, {}}).has_value());
        }
        const Reply info = send(fx2, {0x00}, 11);
        ASSERT_TRUE(info.answered) << fx2.messages().back();
        EXPECT_EQ(info.bytes[10], 0x02) << "the major word of the running version";
    }
}
