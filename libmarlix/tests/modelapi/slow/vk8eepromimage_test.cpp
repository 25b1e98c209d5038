// The emulated VK8 of the shipped vk8.ini taking a whole EEPROM image through ObjIO: a write of the
// full memory, checked piece by piece as it goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../vk8deviceio.h"

namespace modelapi::vk8eepromimage {
namespace {

TEST_F(Vk8DeviceIo, ImageWithItsFlagIsWrittenFromAddress128) {
    const std::vector<uint8_t> before = controller->eeprom();
    std::vector<uint8_t> image(65541);
    image[0] = 0x01;
    for (std::size_t i = 1; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(io(0x40006, image, nullptr, nullptr), 0) << LibGetLastStatusStr();
    const std::vector<uint8_t> after = controller->eeprom();
    ASSERT_EQ(after.size(), 65536u);
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 128, before.begin())) << "the first 128 bytes stay";
    EXPECT_TRUE(std::equal(after.begin() + 128, after.end(), image.begin() + 129));
}

}  // namespace
}  // namespace modelapi::vk8eepromimage
