#pragma once
// The FX3 controller with its firmware running: vendor control requests, FPGA register packets on
// the bulk pipe, and a 64 KiB mirror of the EEPROM read once at construction.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/eeprom.h"
#include "base/objectref.h"
#include "usb/abstractfx.h"
#include "usb/usbiofx3.h"

namespace Marlix {

enum : uint8_t {
    FX3_REQ_GET_VERSION = 0xB0,
    FX3_REQ_RESET = 0xB1,
    FX3_REQ_GET_STATUS = 0xB3,
    FX3_REQ_FPGA_BEGIN = 0xB4,
    FX3_REQ_FPGA_END = 0xB5,
    FX3_REQ_EEPROM = 0xB6,
    FX3_REQ_I2C = 0xB7,
    FX3_REQ_STOP_STREAM = 0xB8,
    FX3_REQ_SET_STANDBY = 0xBA,
    FX3_REQ_SET_I2C_SPEED = 0xBB,
    FX3_REQ_GET_I2C_SPEED = 0xBC,
    FX3_REQ_SHUTDOWN = 0xBD,
};

inline constexpr uint16_t FX3_EEPROM_I2C_VALUE = 0x50;
inline constexpr uint32_t kFx3MirrorSize = 65536;
inline constexpr uint32_t kFx3EepromChunk = 2048;
inline constexpr uint32_t kFx3HeaderAddress = 128;
inline constexpr uint32_t kFx3FirstRead = 208;  // everything up to the end of the header
inline constexpr uint32_t kFx3SignatureSize = 64;
inline constexpr uint8_t kFx3StatusFpgaBegun = 0x02;
inline constexpr uint8_t kFx3StatusBitstreamDone = 0x04;
inline constexpr uint8_t kFx3StatusFpgaEnded = 0x20;

// The header fields the library reads, little-endian at EEPROM address 128.
struct Fx3EepromHeader {
    uint16_t marker = 0;  // 0xFFFF: no header
    uint16_t dataAddress = 0;
    uint16_t dataLength = 0;
    std::array<uint8_t, kFx3SignatureSize> signature{};
    uint16_t textAddress = 0;
    uint16_t textLength = 0;

    static Fx3EepromHeader at(const uint8_t* bytes);
};

class FX3 : public AbstractFX {
  public:
    static constexpr uint32_t kPollCount = 300;

    // Throws EInvalidEeprom "Failed to read EEPROM!" or "Invalid EEPROM header!".
    explicit FX3(ObjectRef<AbstractUSBIOFX3> transport);

    AbstractUSBIOFX3* usbIo() const { return io_.get(); }

    bool configureFpga(const uint8_t* bitstream, uint32_t length) override;
    bool readFpga(uint16_t address, void* destination, uint32_t length) override;
    bool writeFpga(uint16_t address, const void* source, uint32_t length) override;
    bool readEeprom(uint16_t address, void* destination, uint32_t length) override;
    bool writeEeprom(uint16_t address, const void* source, uint32_t length) override;
    int i2cRead(uint16_t device, void* destination, uint32_t length, bool flag) override;
    int i2cWrite(uint16_t device, const void* source, uint32_t length, bool flag) override;

    bool readVersion();
    bool setStandby(uint16_t value);
    void resetDevice();
    bool stopStream();
    bool sendShutdown();
    bool setI2cSpeed(double hertz);
    bool getI2cSpeed(double* hertz);
    bool bulkRead(void* destination, uint32_t length);
    bool bulkWrite(const void* source, uint32_t length);
    bool waitStatus(uint8_t mask);

    // Absent when the record does not fit in the mirror or does not check out.
    bool readTextRecord(std::string& text);
    bool writeTextRecord(std::string_view text);
    ObjectRef<EepromIFF> readSignedEepromIff();
    std::string readCalibrationToken();

    // As the mirror holds it now.
    Fx3EepromHeader header();

    // The register packet: {'r' or 'w', register, length, flags, data...}, zero-filled.
    static std::vector<uint8_t> CmdWriteFPGA8(bool write, uint8_t address, const void* data, uint8_t length);

  protected:
    ~FX3() override;

  private:
    bool request(uint8_t code, uint16_t value = 0, uint16_t index = 0);
    bool readArea(uint16_t address, uint16_t length);
    bool decodeSignature(const Fx3EepromHeader& header, std::array<uint8_t, 32>& digest) const;

    ObjectRef<AbstractUSBIOFX3> io_;
    std::vector<uint8_t> mirror_;
};

}  // namespace Marlix
