#pragma once
// The I2C bus behind an emulated controller: devices plug in at 7-bit addresses; an address that
// nobody answers is not acknowledged (reply code 1).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace Marlix::Emulator {

inline constexpr uint8_t kI2cAcknowledged = 0;
inline constexpr uint8_t kI2cNotAcknowledged = 1;

class I2cDevice {
  public:
    virtual ~I2cDevice() = default;
    // The reply code of the transfer: 0 when acknowledged.
    virtual uint8_t write(std::span<const uint8_t> data) = 0;
    virtual uint8_t read(std::span<uint8_t> data) = 0;
};

// A device of byte registers: a write sets the register pointer and fills from there, a read
// continues from the pointer.
class I2cRegisterDevice : public I2cDevice {
  public:
    explicit I2cRegisterDevice(std::size_t size = 256) : registers_(size) {}
    uint8_t write(std::span<const uint8_t> data) override;
    uint8_t read(std::span<uint8_t> data) override;
    void set(uint8_t reg, uint8_t value);
    uint8_t get(uint8_t reg) const;

  private:
    mutable std::mutex mutex_;
    std::vector<uint8_t> registers_;
    std::size_t pointer_ = 0;
};

class I2cBus {
  public:
    void plug(uint16_t address, std::shared_ptr<I2cDevice> device);
    void unplug(uint16_t address);
    // Knob: the device at the address answers every transfer with this code; nothing: its own.
    void forceReplyCode(uint16_t address, std::optional<uint8_t> code);
    uint8_t write(uint16_t address, std::span<const uint8_t> data);
    uint8_t read(uint16_t address, std::span<uint8_t> data);

  private:
    std::shared_ptr<I2cDevice> deviceAt(uint16_t address, std::optional<uint8_t>& forced) const;

    mutable std::mutex mutex_;
    std::map<uint16_t, std::shared_ptr<I2cDevice>> devices_;
    std::map<uint16_t, uint8_t> forced_;
};

}  // namespace Marlix::Emulator
