#pragma once
// The controller of one instrument (FX2 or FX3): the FPGA, the EEPROM and the I2C bus behind it,
// shared by the instrument's hardware objects. Every exchange with the instrument holds the
// controller mutex from its first request to its last, so exchanges of several threads never mix
// on the bus.
#include <cstdint>
#include <mutex>

#include "base/refcountobject.h"
#include "usb/imagerecord.h"

namespace Marlix {

// I2C status codes: 0 success, 2 and 3 the FX2 firmware's own errors, 4 any other failure.
inline constexpr int I2C_OK = 0;
inline constexpr int I2C_FAILED = 4;

class AbstractFX : public AbstractRefCountObject {
  public:
    // major.minor.revision.build in words w3.w2.w1.w0; 0 until the controller has read it.
    uint64_t version() const { return version_; }
    // Throws EInvalidFirmwareVersion (required, running) unless major and minor match and the
    // revision is at least the required one; the build word is not compared.
    void checkFirmwareVersion(uint64_t required) const;
    // Inflates the record and configures the FPGA with it; false when either fails.
    bool loadFpgaImage(const ImageRecord& image);

    virtual bool configureFpga(const uint8_t* bitstream, uint32_t length) = 0;
    virtual bool readFpga(uint16_t address, void* destination, uint32_t length) = 0;
    virtual bool writeFpga(uint16_t address, const void* source, uint32_t length) = 0;
    virtual bool readEeprom(uint16_t address, void* destination, uint32_t length) = 0;
    virtual bool writeEeprom(uint16_t address, const void* source, uint32_t length) = 0;
    virtual int i2cRead(uint16_t device, void* destination, uint32_t length, bool flag) = 0;
    virtual int i2cWrite(uint16_t device, const void* source, uint32_t length, bool flag) = 0;
    // The write, then the read, both with flag true, as one exchange; the flag argument is not used.
    virtual int i2cWriteRead(uint16_t device, const void* source, uint32_t sourceLength, void* destination,
                             uint32_t destinationLength, bool flag);

    // Typed register access: "as stored" is the value's memory order (little-endian), "big-endian"
    // puts the high byte first on the bus.
    bool readFpga8(uint16_t address, uint8_t* out) { return readFpga(address, out, sizeof *out); }
    bool readFpga16(uint16_t address, uint16_t* out) { return readFpga(address, out, sizeof *out); }
    bool readFpga32(uint16_t address, uint32_t* out) { return readFpga(address, out, sizeof *out); }
    bool writeFpga8(uint16_t address, uint8_t value) { return writeFpga(address, &value, sizeof value); }
    bool writeFpga16(uint16_t address, uint16_t value) { return writeFpga(address, &value, sizeof value); }
    bool writeFpga32(uint16_t address, uint32_t value) { return writeFpga(address, &value, sizeof value); }

    int i2cRead8(uint16_t device, uint8_t* out) { return i2cRead(device, out, sizeof *out, true); }
    int i2cRead16(uint16_t device, uint16_t* out) { return i2cRead(device, out, sizeof *out, true); }
    int i2cRead16BigEndian(uint16_t device, uint16_t* out);
    int i2cReadTwoBytes(uint16_t device, uint8_t* first, uint8_t* second);
    int i2cWrite8(uint16_t device, uint8_t value) { return i2cWrite(device, &value, sizeof value, true); }
    int i2cWrite16(uint16_t device, uint16_t value) { return i2cWrite(device, &value, sizeof value, true); }
    int i2cWrite16BigEndian(uint16_t device, uint16_t value);
    int i2cWriteRegister8(uint16_t device, uint8_t reg, uint8_t value);
    int i2cWriteRegister16(uint16_t device, uint8_t reg, uint16_t value);
    int i2cWriteRegister16BigEndian(uint16_t device, uint8_t reg, uint16_t value);
    int i2cReadRegister8(uint16_t device, uint8_t reg, uint8_t* out) { return readRegister(device, reg, out, 1); }
    int i2cReadRegister16(uint16_t device, uint8_t reg, uint16_t* out) { return readRegister(device, reg, out, 2); }
    int i2cReadRegister16BigEndian(uint16_t device, uint8_t reg, uint16_t* out);
    int i2cReadRegister32(uint16_t device, uint8_t reg, uint32_t* out) { return readRegister(device, reg, out, 4); }

  protected:
    AbstractFX() = default;
    ~AbstractFX() override = default;

    // Re-entrant, so that an exchange built from others holds it across all of them.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lockController() {
        return std::unique_lock(mutex_);
    }
    void setVersion(uint64_t version) { version_ = version; }

  private:
    int readRegister(uint16_t device, uint8_t reg, void* out, uint32_t length) {
        return i2cWriteRead(device, &reg, 1, out, length, true);
    }
    int writeRegister(uint16_t device, uint8_t reg, const uint8_t* value, uint32_t length);

    uint64_t version_ = 0;
    std::recursive_mutex mutex_;
};

}  // namespace Marlix
