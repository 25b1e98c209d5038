/*
 * Builds the I2C register helpers, the firmware version check and the FPGA image load on the
 * virtual calls a concrete controller supplies. A register write puts register number and value
 * into one i2cWrite, while a register read goes through i2cWriteRead, which sends the number and
 * then reads. The BigEndian variants convert before the write or after the read. I2C codes pass to
 * the caller unchanged, and a result is converted only on I2C_OK.
 */
#include "usb/abstractfx.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/byteorder.h"
#include "base/exceptions.h"

namespace Marlix {
namespace {

// Index 0 is the build word and 3 the major: word(0x0001000200030004, 2) shifts by 32 and keeps 2.
uint16_t word(uint64_t version, int index) {
    return static_cast<uint16_t>(version >> (16 * index));
}

// A word read as stored, its bytes in bus order, taken as the big-endian value they spell.
uint16_t bigEndianValue(uint16_t stored) {
    // Bus bytes 12 34 sit in a little-endian host's uint16_t as 0x3412; copying them out and
    // reading them high byte first gives 0x1234.
    uint8_t bytes[sizeof stored];
    std::memcpy(bytes, &stored, sizeof stored);
    return readBE16(bytes);
}

}  // namespace

void AbstractFX::checkFirmwareVersion(uint64_t required) const {
    const bool fits = word(version_, 3) == word(required, 3) && word(version_, 2) == word(required, 2) &&
                      word(version_, 1) >= word(required, 1);
    if (!fits)
        throw EInvalidFirmwareVersion(required, version_);
}

bool AbstractFX::loadFpgaImage(const ImageRecord& image) {
    std::vector<uint8_t> bitstream;
    // The && keeps an image that failed to inflate from reaching the FPGA.
    return inflateImage(image, bitstream) && configureFpga(bitstream.data(), static_cast<uint32_t>(bitstream.size()));
}

int AbstractFX::i2cWriteRead(uint16_t device, const void* source, uint32_t sourceLength, void* destination,
                             uint32_t destinationLength, bool) {
    // One hold for both: another thread's transfer in between could move the device's register pointer.
    const auto lock = lockController();
    const int written = i2cWrite(device, source, sourceLength, true);
    if (written != I2C_OK)
        return written;
    return i2cRead(device, destination, destinationLength, true);
}

int AbstractFX::i2cRead16BigEndian(uint16_t device, uint16_t* out) {
    const int code = i2cRead16(device, out);
    if (code == I2C_OK && out != nullptr)
        *out = bigEndianValue(*out);
    return code;
}

int AbstractFX::i2cReadTwoBytes(uint16_t device, uint8_t* first, uint8_t* second) {
    uint8_t bytes[2] = {};
    const int code = i2cRead(device, bytes, sizeof bytes, true);
    if (code == I2C_OK) {
        if (first != nullptr)
            *first = bytes[0];
        if (second != nullptr)
            *second = bytes[1];
    }
    return code;
}

int AbstractFX::i2cWrite16BigEndian(uint16_t device, uint16_t value) {
    uint8_t bytes[2];
    writeBE16(bytes, value);
    return i2cWrite(device, bytes, sizeof bytes, true);
}

int AbstractFX::writeRegister(uint16_t device, uint8_t reg, const uint8_t* value, uint32_t length) {
    // Room for the register number and two value bytes; the callers pass a length of 1 or 2.
    uint8_t bytes[3] = {reg};
    for (uint32_t i = 0; i < length; ++i)
        bytes[1 + i] = value[i];
    return i2cWrite(device, bytes, 1 + length, true);
}

int AbstractFX::i2cWriteRegister8(uint16_t device, uint8_t reg, uint8_t value) {
    return writeRegister(device, reg, &value, 1);
}

int AbstractFX::i2cWriteRegister16(uint16_t device, uint8_t reg, uint16_t value) {
    uint8_t stored[2];
    writeLE16(stored, value);
    return writeRegister(device, reg, stored, sizeof stored);
}

int AbstractFX::i2cWriteRegister16BigEndian(uint16_t device, uint8_t reg, uint16_t value) {
    uint8_t bigEndian[2];
    writeBE16(bigEndian, value);
    return writeRegister(device, reg, bigEndian, sizeof bigEndian);
}

int AbstractFX::i2cReadRegister16BigEndian(uint16_t device, uint8_t reg, uint16_t* out) {
    const int code = i2cReadRegister16(device, reg, out);
    if (code == I2C_OK && out != nullptr)
        *out = bigEndianValue(*out);
    return code;
}

}  // namespace Marlix
