#pragma once
// The FX2 controller with its firmware running: short command packets on the command pipe, bulk
// transfers for bitstreams and the EEPROM, the data pipe for samples and waveforms. Multi-byte
// command fields are big-endian unless noted.
#include <cstdint>

#include "base/objectref.h"
#include "usb/abstractfx.h"
#include "usb/usbiofx2.h"

namespace Marlix {

inline constexpr uint16_t FX2_EEPROM_I2C_ADDRESS = 0x51;

class FX2 : public AbstractFX {
  public:
    // Resets the 8051 and reads the running version. Throws EInitializationFailed "getInfo failed".
    explicit FX2(ObjectRef<AbstractUSBIOFX2> transport);

    AbstractUSBIOFX2* usbIo() const { return io_.get(); }

    bool configureFpga(const uint8_t* bitstream, uint32_t length) override;
    bool readFpga(uint16_t address, void* destination, uint32_t length) override;
    bool writeFpga(uint16_t address, const void* source, uint32_t length) override;
    // With the event pipe enabled the firmware serves the EEPROM only over I2C, page by page.
    bool readEeprom(uint16_t address, void* destination, uint32_t length) override;
    bool writeEeprom(uint16_t address, const void* source, uint32_t length) override;
    int i2cRead(uint16_t device, void* destination, uint32_t length, bool flag) override;
    int i2cWrite(uint16_t device, const void* source, uint32_t length, bool flag) override;

    // The reply of 11 bytes, with byte 2 set to 11 and the four version words in host order.
    bool getInfo(uint8_t* info);
    bool setupMeasurement(const uint8_t* record, uint32_t length);
    bool forceTrigger();
    bool stopMeasurement();
    bool isMeasurementPending();
    bool readData(uint8_t channel, uint32_t firstSample, uint32_t sampleCount, uint8_t bytesPerSample,
                  void* destination);
    bool writeDataBlock(const void* data, uint32_t length);
    bool writeDataBlockAt(uint32_t first, uint32_t second, const void* data, uint32_t length);
    bool getI2cSpeed(double* hertz);
    bool setI2cSpeed(double hertz);
    bool writePeripheral(uint8_t target, const void* data, uint32_t length);
    bool setAuxiliaryFlag(uint8_t value);
    bool enableEventPipe();
    bool disableEventPipe();
    // 1 to 32; anything else is ignored.
    void setEepromPageSize(uint16_t size);
    bool transact(const void* command, uint32_t commandLength, void* reply, uint32_t replyLength);
    void resetCpu();

  protected:
    ~FX2() override;

  private:
    // One command and its reply; status() of the reply is byte 1.
    bool exchange(const uint8_t* command, uint32_t commandLength, uint8_t* reply, uint32_t replyLength);
    // An exchange with a 2-byte reply whose status must be 0.
    bool command(const uint8_t* command, uint32_t length);
    bool simpleCommand(uint8_t code) { return command(&code, 1); }
    // The 2-byte final reply after a transfer; true on status 0.
    bool finalReply();
    bool writeDataBlockWith(const uint8_t* begin, uint32_t beginLength, const void* data, uint32_t length);
    bool eepromReadOverI2c(uint16_t address, uint8_t* destination, uint32_t length);
    bool eepromWriteOverI2c(uint16_t address, const uint8_t* source, uint32_t length);
    uint32_t chunkAt(uint32_t address, uint32_t remaining) const;

    ObjectRef<AbstractUSBIOFX2> io_;
    bool eventPipeEnabled_ = false;
    uint16_t eepromPageSize_ = 32;
};

}  // namespace Marlix
