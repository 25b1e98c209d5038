/*
 * Reads the VK1's EEPROM into memory and tells from the type byte whether the instrument has a
 * generator; the parse rewrites that byte in the held image alone, so the answer follows the
 * mended value.
 */
#include "models/vk1/eepromvk1.h"

#include <vector>

#include "base/byteorder.h"

namespace Marlix {
namespace {

constexpr std::uint32_t kFirstMislabelled = 13238;
constexpr std::uint32_t kLastMislabelled = 13248;

}  // namespace

bool EepromVK1::hasGenerator() const {
    return size() > kTypeOffsetVK1 && data()[kTypeOffsetVK1] != kTypeWithoutGeneratorVK1;
}

void EepromVK1::parse() {
    // The serial number fills bytes 11 to 14, so 15 bytes are enough for it and for the type byte
    // at 10.
    if (size() < kSerialOffsetVK1 + 4)
        return;
    const auto serial = ByteOrder::readLittle<std::uint32_t>({data() + kSerialOffsetVK1, 4});
    if (serial >= kFirstMislabelled && serial <= kLastMislabelled)
        mutableData()[kTypeOffsetVK1] = kTypeWithoutGeneratorVK1;
}

ObjectRef<EepromVK1> readEepromVK1(AbstractFX& controller) {
    std::vector<std::uint8_t> image(kEepromSizeVK1);
    if (!controller.readEeprom(0, image.data(), kEepromSizeVK1))
        return {};
    ObjectRef<EepromVK1> eeprom(new EepromVK1);
    eeprom->setData(image.data(), kEepromSizeVK1);
    return eeprom;
}

}  // namespace Marlix
