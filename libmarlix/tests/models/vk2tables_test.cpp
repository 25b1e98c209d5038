// The VK2's tables: the digest and cipher of its EEPROM bodies, its names, its front-end packets
// and its set-up packet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cipher/passphrasecipher.h"
#include "emulator/vk2/vk2eeprom.h"
#include "models/vk2/frontendvk2.h"
#include "models/vk2/namesvk2.h"
#include "models/vk2/resistancevk2.h"
#include "models/vk2/setuppacketvk2.h"
#include "models/vk2/triggerlevelsvk2.h"

namespace Marlix::Testing {
namespace {

// Each byte becomes two lower-case digits, high half first, so 0x5A gives "5a". The expected
// digests below are written in lower case and compared as text.
std::string hex(const std::uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
    return text;
}

TEST(Vk2Cipher, Ripemd256OfTexts) {
    struct Case {
        const char* text;
        const char* digest;
    };
    // The length starts at 0 and the buffer zeroed, so the checks pass only if the function fills
    // in both.
    for (const Case& c : {Case{"abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
                          Case{"Qd7", "c8341503fc7b82245a98785b0a5c7cd925b899da73e01e4cc897d1acf5037050"}}) {
        std::uint8_t digest[kRipemd256Size] = {};
        std::uint32_t length = 0;
        ripemd256OfString(c.text, static_cast<std::uint32_t>(std::string(c.text).size()), digest, &length);
        EXPECT_EQ(length, kRipemd256Size);
        EXPECT_EQ(hex(digest, length), c.digest) << c.text;
    }
}

// Bodies of whole blocks and with tails of every length come back as they were before the emulator
// enciphered them; only whole blocks change.
TEST(Vk2Cipher, DeciphersWhatTheEmulatorEnciphered) {
    // 69 bytes are eight whole blocks and a tail of five, 5 bytes are a tail alone, and 0 is the
    // empty body, which must also give a length of 0.
    for (const std::size_t size : {std::size_t{8}, std::size_t{64}, std::size_t{69}, std::size_t{5}, std::size_t{0}}) {
        std::vector<std::uint8_t> plain(size);
        // The factor 37 is odd, so the byte values do not repeat within 256 bytes and no two
        // blocks of a body are alike.
        for (std::size_t i = 0; i < size; ++i)
            plain[i] = static_cast<std::uint8_t>(i * 37 + 11);
        std::vector<std::uint8_t> body = plain;
        Emulator::encipherVk2Body(body);
        // Integer division drops the tail: 69 gives 64, and 5 gives 0.
        const std::size_t whole = size / 8 * 8;
        // Without a whole block both ranges are empty and therefore equal, and the inequality
        // would fail.
        if (whole > 0) {
            EXPECT_NE(std::vector<std::uint8_t>(body.begin(), body.begin() + whole),
                      std::vector<std::uint8_t>(plain.begin(), plain.begin() + whole));
        }
        EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + whole, body.end()),
                  std::vector<std::uint8_t>(plain.begin() + whole, plain.end()))
            << "the tail is stored as it is";
        std::vector<std::uint8_t> out(size);
        // 99 is none of the sizes tried, so a length left unwritten shows up.
        std::uint32_t outLength = 99;
        decipherWithPassphrase("Qd7", body.data(), static_cast<std::uint32_t>(size), out.data(), &outLength);
        EXPECT_EQ(outLength, size);
        EXPECT_EQ(out, plain) << size << " bytes";
        // In place, as the reader does.
        decipherWithPassphrase("Qd7", body.data(), static_cast<std::uint32_t>(size), body.data(), &outLength);
        EXPECT_EQ(body, plain);
    }
}

TEST(Vk2Names, ByProductAndVendor) {
    struct Case {
        std::uint32_t product;
        std::uint32_t vendor;
        const char* name;
        const char* shortName;
    };
    // Vendor 1 has one name for both forms, while vendor 2 has a long and a short one. Vendor 0
    // gets the same names as vendor 2 for product 15.
    for (const Case& c : {Case{15, 1, "NTR2104", "NTR2104"}, Case{15, 2, "Corvane VK2", "VK2"},
                          Case{15, 0, "Corvane VK2", "VK2"}, Case{20, 1, "NTR2104D", "NTR2104D"},
                          Case{20, 2, "Corvane VK2 DIFF", "VK2D"}}) {
        EXPECT_EQ(nameVK2(c.product, c.vendor, false), c.name) << c.product << "/" << c.vendor;
        EXPECT_EQ(nameVK2(c.product, c.vendor, true), c.shortName) << c.product << "/" << c.vendor;
    }
    struct Suffix {
        std::uint32_t vendor;
        double hertz;
        const char* suffix;
    };
    // The frequency must match exactly. Doubles near 50e6 lie about 7.5e-9 apart, so adding 1e-6
    // makes a different number, which gets no suffix. Vendor 1 gets none even at a listed
    // frequency.
    for (const Suffix& s : {Suffix{2, 50e6, "-50"}, Suffix{2, 25e6, "-25"}, Suffix{2, 10e6, "-10"},
                            Suffix{2, 5e6, "-5"}, Suffix{2, 40e6, ""}, Suffix{2, 50e6 + 1e-6, ""},
                            Suffix{1, 50e6, ""}, Suffix{1, 5e6, ""}})
        EXPECT_EQ(nameSuffixVK2(s.vendor, s.hertz), s.suffix) << s.vendor << "/" << s.hertz;
}

TEST(Vk2FrontEnd, PacketsAsSent) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> packet;
        std::vector<std::uint8_t> expected;
    };
    // A switch packet addresses its channel by one bit, 0x80 shifted right by the channel number.
    // An offset word goes out as three bytes, each with its bits reversed: the high byte less one,
    // the high byte plus one, and the low byte. So 0x1234 gives 0x11, 0x13 and 0x34, sent as 0x88,
    // 0xC8 and 0x2C. A high byte of 0x00 stays 0x00 when lowered, and 0xFF stays 0xFF when raised.
    const Case cases[] = {
        {"2 V, DC, channel 0", switchPacketVK2(0, switchByteVK2(0, 3)), {0x24, 0x80, 0x01, 0x54}},
        {"80 V, AC, channel 3", switchPacketVK2(3, switchByteVK2(1, 8)), {0x24, 0x10, 0x01, 0x08}},
        {"1 MOhm, channel 1", switchPacketVK2(1, switchByteVK2(4, 8)), {0x24, 0x40, 0x01, 0xE4}},
        {"200 Ohm, channel 2", switchPacketVK2(2, switchByteVK2(4, 1)), {0x24, 0x20, 0x01, 0xD2}},
        {"word 0x1234, channel 0",
         offsetWordPacketVK2(0, 0x1234),
         {0x24, 0x08, 0x02, 0x00, 0x88, 0x08, 0x02, 0x20, 0xC8, 0x08, 0x02, 0x40, 0x2C}},
        // The coarse parts stay within their byte at both ends.
        {"word 0x00FF, channel 3",
         offsetWordPacketVK2(3, 0x00FF),
         {0x24, 0x04, 0x02, 0x80, 0x00, 0x04, 0x02, 0xA0, 0x80, 0x04, 0x02, 0xC0, 0xFF}},
        {"word 0xFF00, channel 2",
         offsetWordPacketVK2(2, 0xFF00),
         {0x24, 0x04, 0x02, 0x00, 0x7F, 0x04, 0x02, 0x20, 0xFF, 0x04, 0x02, 0x40, 0x00}},
        {"byte 0x5A, channel 2", offsetBytePacketVK2(2, 0x5A), {0x24, 0x08, 0x02, 0x40, 0x5A}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.packet, c.expected) << c.what;
    // Code 8 is accepted in the cases above; 9 is the first beyond the range.
    EXPECT_THROW(switchByteVK2(0, 9), std::out_of_range);
    EXPECT_EQ(bitReversedVK2(0x0001), 0x8000);
    // The reversal runs across all 16 bits, so the bytes change places too: 0x34 reversed is 0x2C
    // and becomes the high byte.
    EXPECT_EQ(bitReversedVK2(0x1234), 0x2C48);
}

// A block start at 16 bits, 195 312.5 samples/s, 12 500 samples, no pre-samples, 0.1 s time-out,
// channel 0 rising at the middle.
TEST(Vk2SetUpPacket, TriggeredBlockAndFreeRunning) {
    SetUpVK2 setUp;
    setUp.triggered = true;
    setUp.timeOutLimited = true;
    setUp.resolutionCode = 2;
    setUp.sampleFrequencyCode = 1;
    setUp.postSamples = 12500;
    setUp.hasTimeOutCode = true;
    // 0.1 s at 195 312.5 samples/s is 19531.25 samples, held as a whole number.
    setUp.timeOutCode = 19531;
    setUp.channels[0] = {true, 29491, 32768, 0};
    auto packet = setUpPacketVK2(setUp);
    // Numbers are stored low byte first: 12500 is 0x30D4 and stands as D4 30 00 00 from byte 8,
    // and 19531 is 0x4C4B, from byte 16.
    const std::vector<std::uint8_t> head(packet.begin(), packet.begin() + 24);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0x05, 0x0A, 0x20, 0x02, 0x01, 0x00, 0x00, 0x00, 0xD4, 0x30, 0x00, 0x00,
                                               0x01, 0x00, 0x00, 0x00, 0x4B, 0x4C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(std::vector<std::uint8_t>(packet.begin() + 26, packet.begin() + 29),
              (std::vector<std::uint8_t>{0x00, 0x80, 0x00}));

    SetUpVK2 free;
    free.timeOutLimited = true;
    // The levels are deliberately not zero, so the zero at byte 24 shows that they were left out.
    free.channels[0] = {true, 1, 2, 0};
    packet = setUpPacketVK2(free);
    EXPECT_EQ(packet[22], 2);
    EXPECT_EQ(packet[23], 0);
    EXPECT_EQ(packet[24], 0) << "no trigger levels when free running";
    EXPECT_EQ(packet[1] & 0x02, 0);

    SetUpVK2 stream;
    stream.stream = true;
    stream.usbVersion = 0x0200;
    stream.streamChannels = {false, true, false, true};
    packet = setUpPacketVK2(stream);
    EXPECT_EQ(packet[1], 0x01);
    EXPECT_EQ(packet[21], 0x02);
    // Comparing up to the end also fixes the packet's length at 50 bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(packet.begin() + 45, packet.end()),
              (std::vector<std::uint8_t>{0x32, 0x76, 0x00, 0x00, 0x04}));
}

TEST(Vk2TriggerLevels, KindsGainAndResistance) {
    OscilloscopeChannelSettings channel;
    channel.triggerLevels[0] = 0.5;
    channel.triggerHystereses[0] = 0.05;
    // The second argument is the half span in codes around the middle, 32768. A level of 0.5 lands
    // on the middle whatever the span.
    ChannelTriggerVK2 t = channelTriggerVK2(channel, 32768, std::nullopt);
    EXPECT_EQ(t.levelB, 32768);
    EXPECT_EQ(t.levelA, 29491);  // 0.45 of the scale
    // This kind adds the hysteresis where kind 0 took it off: 0.98 + 0.05 = 1.03, past the top of
    // the scale. With a half span of 16384 the top is 32768 + 16384 = 49152.
    channel.triggerKind = 1;
    channel.triggerLevels[0] = 0.98;
    t = channelTriggerVK2(channel, 16384, std::nullopt);
    EXPECT_EQ(t.kindCode, 1);
    // Clamped to 1, then half the span around the middle.
    EXPECT_EQ(t.levelA, 49152);
    // Here levelA comes from the second trigger level, and the hysteresis still set plays no part:
    // 0.25 of 65536 is 16384.
    channel.triggerKind = 3;
    channel.triggerLevels[1] = 0.25;
    t = channelTriggerVK2(channel, 32768, std::nullopt);
    EXPECT_EQ(t.levelA, 16384);
    EXPECT_EQ(t.kindCode, 3);
    channel.triggerKind = 5;
    EXPECT_THROW(channelTriggerVK2(channel, 32768, std::nullopt), std::runtime_error);

    // On a resistance range a fraction of the range's ohms through the network, as volts of the
    // voltage range that measures it.
    const ResistanceNetworkVK2 network{3.5, 10667, 50, 10e6};
    // Back to a kind that is accepted, with no hysteresis.
    channel.triggerKind = 0;
    channel.triggerLevels[0] = 0.5;
    channel.triggerHystereses[0] = 0.0;
    t = channelTriggerVK2(channel, 32768, ResistanceRangeVK2{2000, 0.4, network});
    // Half of the 2000 ohm range is 1000 ohms.
    const double volts = voltsForOhmsVK2(network, 1000);
    // Volts over the 0.4 V range run from -1 to 1; halving and adding 0.5 moves them to 0 to 1
    // before scaling to codes. So 0 V would give 32768 and 0.2 V 49152.
    EXPECT_EQ(t.levelB, static_cast<std::uint16_t>(std::nearbyint((volts / 0.4 * 0.5 + 0.5) * 65536)));
    EXPECT_NEAR(ohmsForVoltsVK2(network, volts), 1000.0, 1e-6);
    // No resistance can give this voltage, so the result is a plain 0.
    EXPECT_EQ(ohmsForVoltsVK2(network, 3.6), 0.0) << "beyond the open input";
}

}  // namespace
}  // namespace Marlix::Testing
