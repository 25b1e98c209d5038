#pragma once
// The VK1's EEPROM: a raw image of fixed fields, read whole from address 0. A few instruments of
// one production run carry a type byte that does not match what they are; the parse mends it.
#include <cstdint>

#include "base/eeprom.h"
#include "base/objectref.h"
#include "usb/abstractfx.h"

namespace Marlix {

constexpr std::uint32_t kEepromSizeVK1 = 4096;
constexpr std::uint32_t kTypeOffsetVK1 = 10;
constexpr std::uint32_t kSerialOffsetVK1 = 11;
constexpr std::uint8_t kTypeWithoutGeneratorVK1 = 11;

class EepromVK1 : public AbstractEeprom {
  public:
    EepromVK1() = default;

    // Null before setData.
    const std::uint8_t* image() const { return size() == 0 ? nullptr : data(); }
    // Every type but 11 has a generator. False for an image too short to hold the type.
    bool hasGenerator() const;

  protected:
    ~EepromVK1() override = default;
    // Serial numbers 13238 to 13248 are of type 11 whatever the image says. An image too short for
    // the serial number is left as it is.
    void parse() override;
};

// The 4096 bytes from address 0; null when they cannot be read.
ObjectRef<EepromVK1> readEepromVK1(AbstractFX& controller);

}  // namespace Marlix
