// The VK7 oscilloscope rewrites its checksummed EEPROM block. With the event pipe on, the
// controller passes the write to the I2C bus in pages of the instrument's 4 bytes, each waiting
// for the EEPROM's write cycle.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "emulator/eepromimage.h"
#include "models/vk7/eepromblockiovk7.h"
#include "models/vk7acquisitionbench.h"

namespace Marlix::Testing {
namespace {

TEST(Vk7ScopeEepromBlock, AWrittenBlockIsReadBack) {
    Vk7AcquisitionBench bench;
    bench.fx2->setEepromPageSize(4);
    Emulator::EepromContent content;
    content.serialNumber = 27001;
    const std::vector<uint8_t> block =
        Emulator::signMessage(Emulator::identityTree(content), Emulator::kTestSigningKey, 5);
    const auto length = static_cast<uint32_t>(block.size());

    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(bench.scope->hardwareIo(HW_IO_EEPROM_BLOCK_WRITE, block.data(), length, nullptr, nullptr), IO_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(100) * ((length + 8) / 4 - 1))
        << "a pause between pages";
    std::vector<uint8_t> back(512, 0);
    auto backLength = static_cast<uint32_t>(back.size());
    ASSERT_EQ(bench.scope->hardwareIo(HW_IO_EEPROM_BLOCK_READ, nullptr, 0, back.data(), &backLength), IO_OK);
    back.resize(backLength);
    EXPECT_EQ(back, block);

    uint8_t differs = 9;
    uint32_t one = 1;
    ASSERT_EQ(bench.scope->hardwareIo(HW_IO_EEPROM_BLOCK_CHECK, block.data(), length, &differs, &one), IO_OK);
    EXPECT_EQ(differs, 0) << "the stored block is this one";
}

}  // namespace
}  // namespace Marlix::Testing
