#include "models/vk8/combidetectvk8.h"

namespace Marlix {
namespace {

// The level register reads back as the states of all pins.
const CombiPinLayout kLayout = {
    .device = 0x34,
    .directionRegister = 24,
    .levelRegister = 22,
    .pinRegister = 22,
    .inputBitSet = false,
    .lineBits = {0x0020, 0x0010},
    .chainEndBits = 0x0008,
    .chainEndLevel = false,
    .senseSetsLevel = true,
};

// Active low.
constexpr std::uint16_t kMasterBit = 0x0800;

}  // namespace

CombiDetectVK8::CombiDetectVK8(const ObjectRef<AbstractFX>& controller)
    : PinCombiDetect(controller, kLayout) {
    CachedRegister16& direction = directionRegister();
    CachedRegister16& levels = levelRegister();
    direction.load();
    levels.load();
    direction.store(
        static_cast<std::uint16_t>((direction.value() & 0xFF00) | (direction.value() & 0x3F) | 0x3808));
    // Master line released, bits 0x3000 cleared, 0x00C0 set; the chain-end bit stays as read.
    levels.store(static_cast<std::uint16_t>((levels.value() & 0x00FF) | 0x00C0 |
                                            ((((levels.value() >> 8) & 0xCF) | 0x08) << 8)));
}

void CombiDetectVK8::setMasterLine(bool master) {
    setLevelBits(kMasterBit, !master);
}

}  // namespace Marlix
