/*
 * EEPROM transfers copy bytes into and out of a vector, while the FPGA calls and I2C transfers
 * fail at once. Each EEPROM call is logged before its range is checked, so refused requests show
 * up in the log too.
 */
#pragma once
// A controller that is not an FX2: its EEPROM is plain memory, and it remembers every EEPROM request.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "usb/abstractfx.h"

namespace Marlix::Testing {

class MemoryEepromFX : public AbstractFX {
  public:
    struct Request {
        bool write;
        uint16_t address;
        uint32_t length;
    };

    explicit MemoryEepromFX(std::vector<uint8_t> image = std::vector<uint8_t>(4096, 0xFF)) : eeprom(std::move(image)) {}

    bool configureFpga(const uint8_t*, uint32_t) override { return false; }
    bool readFpga(uint16_t, void*, uint32_t) override { return false; }
    bool writeFpga(uint16_t, const void*, uint32_t) override { return false; }
    bool readEeprom(uint16_t address, void* destination, uint32_t length) override {
        requests.push_back({false, address, length});
        // Widening before the sum keeps a large length from wrapping a 32-bit addition. With the
        // default 4096 bytes, address 4090 takes a length of 6 and refuses 7, copying nothing.
        if (std::size_t{address} + length > eeprom.size())
            return false;
        std::copy_n(eeprom.begin() + address, length, static_cast<uint8_t*>(destination));
        return true;
    }
    bool writeEeprom(uint16_t address, const void* source, uint32_t length) override {
        requests.push_back({true, address, length});
        // A write past the end is refused whole, so the image keeps its size.
        if (std::size_t{address} + length > eeprom.size())
            return false;
        std::copy_n(static_cast<const uint8_t*>(source), length, eeprom.begin() + address);
        return true;
    }
    int i2cRead(uint16_t, void*, uint32_t, bool) override { return I2C_FAILED; }
    int i2cWrite(uint16_t, const void*, uint32_t, bool) override { return I2C_FAILED; }

    std::vector<uint8_t> eeprom;
    std::vector<Request> requests;
};

}  // namespace Marlix::Testing
