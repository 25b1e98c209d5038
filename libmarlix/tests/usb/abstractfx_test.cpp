/*
 * Checks the logic that AbstractFX itself puts on top of its transfers, and the embedded FPGA
 * image records. The first two tests reach the base class through StubFX, whose version and I2C
 * results are set by the test. The record tests inflate images directly, then hand intact, damaged
 * and foreign ones to an FX2 on a bench whose command log shows whether a refusal came before or
 * after a configure command was sent.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/exceptions.h"
#include "usb/embeddedimages.h"
#include "usb/fx2bench.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

// A controller whose version and I2C answers the test sets; everything else fails.
class StubFX : public AbstractFX {
  public:
    explicit StubFX(uint64_t running) { setVersion(running); }
    bool configureFpga(const uint8_t*, uint32_t) override { return false; }
    bool readFpga(uint16_t, void*, uint32_t) override { return false; }
    bool writeFpga(uint16_t, const void*, uint32_t) override { return false; }
    bool readEeprom(uint16_t, void*, uint32_t) override { return false; }
    bool writeEeprom(uint16_t, const void*, uint32_t) override { return false; }
    // Delivers the answer even when readCode is non-zero, so a test can see what the caller does
    // with the bytes after a failure. The shorter of length and answer limits the copy; a longer
    // destination keeps its remaining bytes.
    int i2cRead(uint16_t, void* destination, uint32_t length, bool) override {
        ++reads;
        std::copy_n(answer.begin(), std::min<std::size_t>(length, answer.size()), static_cast<uint8_t*>(destination));
        return readCode;
    }
    int i2cWrite(uint16_t, const void*, uint32_t, bool) override { return writeCode; }

    // Stored raw on a little-endian host, these two bytes read as 0x3412; after a big-endian swap
    // they read as 0x1234.
    std::vector<uint8_t> answer{0x12, 0x34};
    int readCode = 0;
    int writeCode = 0;
    int reads = 0;
};

TEST(AbstractFx, FirmwareVersionRule) {
    struct Row {
        uint64_t running;
        uint64_t required;
        bool fits;
    };
    const Row rows[] = {
        {versionOf(2, 2, 13, 0), versionOf(2, 2, 12, 0), true},
        {versionOf(2, 2, 12, 9), versionOf(2, 2, 12, 0), true},
        {versionOf(2, 2, 12, 0), versionOf(2, 2, 12, 7), true},
        {versionOf(2, 2, 11, 0), versionOf(2, 2, 12, 0), false},
        {versionOf(2, 3, 12, 0), versionOf(2, 2, 12, 0), false},
        {0, versionOf(2, 0, 0, 0), false},
        {0, versionOf(0, 1, 0, 0), false},
        {0, versionOf(0, 0, 1, 0), false},
        {0, versionOf(0, 0, 0, 5), true},
    };
    for (const Row& row : rows) {
        ObjectRef<StubFX> fx(new StubFX(row.running));
        if (row.fits) {
            EXPECT_NO_THROW(fx->checkFirmwareVersion(row.required)) << std::hex << row.running;
            continue;
        }
        // Caught by hand because the test also needs both versions that the exception carries.
        try {
            fx->checkFirmwareVersion(row.required);
            ADD_FAILURE() << std::hex << row.running << " accepted";
        } catch (const EInvalidFirmwareVersion& mismatch) {
            EXPECT_EQ(mismatch.requiredVersion(), row.required);
            EXPECT_EQ(mismatch.actualVersion(), row.running);
        }
    }
}

TEST(AbstractFx, RegisterReadsSwapOnlyOnSuccessAndStopAfterAFailedWrite) {
    ObjectRef<StubFX> fx(new StubFX(0));
    uint16_t value = 0;
    EXPECT_EQ(fx->i2cReadRegister16BigEndian(0x20, 1, &value), 0);
    EXPECT_EQ(value, 0x1234);
    fx->readCode = 3;
    EXPECT_EQ(fx->i2cReadRegister16BigEndian(0x20, 1, &value), 3);
    EXPECT_EQ(value, 0x3412) << "left as received";

    // readCode is still 3 here, so a result of 2 can only come from the write, and the unchanged
    // read count shows that the read was not tried.
    fx->writeCode = 2;
    const int readsBefore = fx->reads;
    EXPECT_EQ(fx->i2cWriteRead(0x20, &value, 1, &value, 2, true), 2);
    EXPECT_EQ(fx->reads, readsBefore);
}

const ImageRecord* const kFpgaImages[] = {&vk1f8,   &FpgaVK1f12, &FpgaVK1f14, &FpgaVK1f16, &FpgaVK2i,
                                          &FpgaVK2e, &FpgaRN4,    &FpgaVK7,    &FpgaVK8,    &FpgaLQ930};

TEST(FpgaImages, EveryRecordInflatesToItsSize) {
    for (const ImageRecord* image : kFpgaImages) {
        EXPECT_GE(image->inflatedSize(), 32000u);
        EXPECT_LE(image->inflatedSize(), 460000u);
        std::vector<uint8_t> out(image->inflatedSize());
        const auto packed = image->packed();
        EXPECT_EQ(packed.size(), image->packedSize());
        EXPECT_EQ(decompressImage({packed.data(), static_cast<uint32_t>(packed.size()), out.data(),
                                   static_cast<uint32_t>(out.size()), 0}),
                  image->inflatedSize());
    }
    EXPECT_GT(FpgaVK7.inflatedSize(), 65536u);
}

TEST(FpgaImages, DecompressionFailuresGiveZero) {
    const auto packed = FpgaLQ930.packed();
    std::vector<uint8_t> out(FpgaLQ930.inflatedSize());
    const auto size = static_cast<uint32_t>(packed.size());
    EXPECT_EQ(decompressImage({packed.data(), size, out.data(), static_cast<uint32_t>(out.size()), 1}), 0u);
    EXPECT_EQ(decompressImage({packed.data(), size, out.data(), static_cast<uint32_t>(out.size()) - 1, 0}), 0u);
    EXPECT_EQ(decompressImage({packed.data(), size / 2, out.data(), static_cast<uint32_t>(out.size()), 0}), 0u);
}

// A record of ours around packed bytes that the test chooses.
std::vector<uint8_t> recordAround(std::span<const uint8_t> packed, uint32_t inflated) {
    std::vector<uint8_t> record(ImageRecord::kHeaderSize + packed.size(), 0);
    // Both sizes go in low byte first, packed at offset 0 and inflated at offset 8; an inflated
    // size of 2 becomes 02 00 00 00. The other header bytes stay zero.
    for (int i = 0; i < 4; ++i) {
        record[i] = static_cast<uint8_t>(packed.size() >> (8 * i));
        record[8 + i] = static_cast<uint8_t>(inflated >> (8 * i));
    }
    std::copy(packed.begin(), packed.end(), record.begin() + ImageRecord::kHeaderSize);
    return record;
}

TEST(FpgaImages, LoadingChecksTheImageOnBothSides) {
    Fx2Bench bench(kVk7Firmware, "VK7");
    FX2& fx2 = bench.controllerObject();
    // Counts over the bench's whole command log, so the expected numbers add up through the test:
    // 0, 0, then 1.
    const auto configures = [&] {
        int count = 0;
        for (const auto& command : bench.commands())
            count += command[0] == 0x10;
        return count;
    };

    std::vector<uint8_t> damaged(FpgaVK7.bytes().begin(), FpgaVK7.bytes().end());
    // Flips one byte of the packed data in a copy, leaving the header and FpgaVK7 itself as they
    // were; the refusal must come before any configure command.
    damaged[ImageRecord::kHeaderSize + damaged.size() / 2] ^= 0xFF;
    EXPECT_FALSE(fx2.loadFpgaImage(ImageRecord(damaged.data(), damaged.size())));
    EXPECT_EQ(configures(), 0);

    // Intact, but it ends before the size its header gives: the rest would go out as zeros.
    const auto promisingMore = recordAround(FpgaVK7.packed(), FpgaVK7.inflatedSize() + 16);
    EXPECT_FALSE(fx2.loadFpgaImage(ImageRecord(promisingMore.data(), promisingMore.size())));
    EXPECT_EQ(configures(), 0);

    // Intact zlib, but not a stand-in bitstream.
    const std::vector<uint8_t> plain = {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01};
    const auto foreign = recordAround(plain, 2);
    EXPECT_FALSE(fx2.loadFpgaImage(ImageRecord(foreign.data(), foreign.size())));
    // This record passes the checks made before sending, so one configure command goes out and the
    // refusal comes from the other side.
    EXPECT_EQ(configures(), 1);

    EXPECT_TRUE(fx2.loadFpgaImage(FpgaVK7));
    EXPECT_FALSE(fx2.loadFpgaImage(FpgaRN4));
    const auto messages = bench.controller->messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("RN4"), std::string::npos);
}

}  // namespace
