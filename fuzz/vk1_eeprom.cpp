// The VK1's raw EEPROM image as the library reads it, whatever bytes it holds: the type a serial
// number forces, the identity fields, the calibration of its resistance circuit and front ends, and
// the generator's ladders with the potentiometer settings they give.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "base/objectref.h"
#include "hardware/deviceinfo.h"
#include "models/vk1/calibrationvk1.h"
#include "models/vk1/eepromvk1.h"
#include "models/vk1/generatorcalibrationvk1.h"
#include "models/vk1/potentiometersvk1.h"
#include "models/vk1/identityvk1.h"
#include "support/fuzzsupport.h"

namespace {

// One past byte 719, the last one read below; a calibration must be refused exactly when the image
// is shorter than this.
constexpr std::size_t kCalibrationEnd = 720;

// Copied with memcpy because the offsets used, such as 663, need not be aligned. There is no
// bounds check, so callers must have compared the size first.
std::uint32_t u32At(const std::uint8_t* data, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, data + at, 4);
    return value;
}

std::uint16_t u16At(const std::uint8_t* data, std::size_t at) {
    std::uint16_t value = 0;
    std::memcpy(&value, data + at, 2);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > Marlix::kEepromSizeVK1)
        return 0;
    Marlix::ObjectRef<Marlix::EepromVK1> eeprom(new Marlix::EepromVK1);
    eeprom->setData(data, static_cast<std::uint32_t>(size));
    const std::uint8_t* image = eeprom->image();
    // The equality checks both directions: no bytes must give no image, and one byte or more must
    // give one.
    Fuzz::Require((image == nullptr) == (size == 0), "an image is held once bytes are given");
    if (image == nullptr)
        return 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The type byte is left out because a parse may overwrite it; its value is checked below
        // against the serial number.
        if (i != Marlix::kTypeOffsetVK1)
            Fuzz::Require(image[i] == data[i], "a parse changes at most the type byte");
    }
    if (size >= Marlix::kSerialOffsetVK1 + 4) {
        // Read from the input rather than the image, so the expectation does not depend on the
        // parse under test. Serial 13240 with type byte 3 must end up as type 11, while 13249 must
        // keep its 3.
        const std::uint32_t serial = u32At(data, Marlix::kSerialOffsetVK1);
        const bool mislabelled = serial >= 13238 && serial <= 13248;
        Fuzz::Require(image[Marlix::kTypeOffsetVK1] == (mislabelled ? 11 : data[Marlix::kTypeOffsetVK1]),
                      "serial numbers 13238 to 13248 are of type 11, the others keep theirs");
    }
    // The size test comes first so that an image ending before the type byte is not read there;
    // such an image must report no generator.
    Fuzz::Require(eeprom->hasGenerator() ==
                      (size > Marlix::kTypeOffsetVK1 && image[Marlix::kTypeOffsetVK1] != 11),
                  "every type but 11 has a generator");

    Marlix::CalibrationVK1 calibration;
    try {
        calibration = Marlix::readCalibrationVK1(image, static_cast<std::uint32_t>(size));
    } catch (const std::out_of_range&) {
        // Together with the check after the try block this fixes the limit from both sides: 719
        // bytes must throw and 720 must not.
        Fuzz::Require(size < kCalibrationEnd, "only an image too short for the fields is refused");
        return 0;
    }
    Fuzz::Require(size >= kCalibrationEnd, "a short image is refused");
    const std::uint8_t variant = image[719];
    // Byte 719 decides first: 2 gives variant 2 and 1 gives variant 1. With any other value the
    // word at 675 decides, 0xFFFF giving 0 and everything else 1.
    const std::uint32_t expected = variant == 2 ? 2 : (variant == 1 || u16At(image, 675) != 0xFFFF ? 1 : 0);
    Fuzz::Require(calibration.resistanceVariant == expected, "the variant follows its byte and the format probe");
    // Arbitrary bytes can form a NaN, which compares unequal even to itself, so it needs its own
    // branch.
    Fuzz::Require(calibration.maxSampleFrequency == std::bit_cast<float>(u32At(image, 663)) ||
                      (std::isnan(calibration.maxSampleFrequency)),
                  "the highest sample frequency is the stored float");
    for (std::size_t ch = 0; ch < 2; ++ch) {
        for (std::size_t i = 0; i < 12; ++i) {
            // Each table holds 12 two-byte words per channel, 48 bytes in all, and the four follow
            // one another from 27, 75, 123 and 171. Channel 1, word 3 gives 2 * (12 + 3) = 30, so
            // its wordsC entry is at byte 57.
            const std::size_t at = 2 * (12 * ch + i);
            Fuzz::Require(calibration.wordsC[ch][i] == u16At(image, 27 + at) &&
                              calibration.wordsD[ch][i] == u16At(image, 75 + at) &&
                              calibration.wordsA[ch][i] == u16At(image, 123 + at) &&
                              calibration.wordsB[ch][i] == u16At(image, 171 + at),
                          "each table word is its stored word");
        }
        if (expected == 0) {
            for (const double c : calibration.resistance[ch])
                Fuzz::Require(c == 0, "without a circuit the values stay 0");
        }
    }
    // The functions called here take the image without a length, so they are given only a
    // full-size one.
    if (size == Marlix::kEepromSizeVK1) {
        Marlix::DeviceInfo info;
        Marlix::fillDeviceInfoVK1(image, info);
        Fuzz::Require(info.serialNumber == u32At(image, Marlix::kSerialOffsetVK1), "the serial number is stored");
        // The mask keeps bits 8 to 15 alone: a stored byte of 7 must appear as 0x0700, whatever
        // the rest of the date holds.
        Fuzz::Require((info.calibrationDate & 0xFF00) == static_cast<std::uint32_t>(image[19]) << 8,
                      "the month is the low byte of its word");
        Fuzz::Require(!info.name.empty() && !info.nameShort.empty(), "every type has a name");

        const Marlix::GeneratorCalibrationVK1 generator = Marlix::readGeneratorCalibrationVK1(image);
        Fuzz::Require(generator.maxSignalFrequency >= 2e6 && generator.maxSignalFrequency <= 1e7,
                      "the highest signal frequency lies in [2 MHz, 10 MHz]");
        // The 15 pairs include zero amplitude and offsets of both signs, so each calibration is
        // tried at the ends of these lists as well as between them.
        for (const double amplitude : {0.0, 0.1, 0.12, 1.2, 12.0}) {
            for (const double offset : {-12.0, 0.0, 3.0}) {
                const Marlix::LevelSettingVK1 level = Marlix::levelSettingVK1(generator, amplitude, offset);
                // The amplitude code has a lower limit of 1, while an offset code of 0 is
                // accepted.
                Fuzz::Require(level.amplitude.coarse >= 1 && level.amplitude.coarse <= 254 &&
                                  level.offset.coarse <= 254,
                              "the coarse codes stay on their ladders");
                // The settings just computed are passed on, so the register check covers the codes
                // this calibration really yields.
                for (const auto& write : Marlix::amplitudePotWritesVK1(level.amplitude.fine, level.amplitude.coarse,
                                                                       level.target, 8))
                    Fuzz::Require(write[0] == 0xF4 && write[1] <= 5, "only potentiometer registers are written");
            }
        }
    }
    return 0;
}
