#pragma once
// An emulated FX3 controller. Without firmware its boot loader takes memory writes and starts an
// image it checked, re-enumerating with that firmware; the reset request sends it back to its boot
// loader the same way; with firmware it answers the vendor requests
// over a 64 KiB EEPROM and an I2C bus, checks FPGA configuration against our stand-in bitstream
// header, and passes what comes on the bulk pipe to the instrument behind it: register packets,
// SPI packets for the chips its firmware drives and the packets of the FPGA's byte channel; a bulk
// read that no register read awaits is the instrument's memory read-out. The
// instrument's event bytes reach the driver while the firmware runs, and its stream the driver's
// stream ring.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/behindcontroller.h"
#include "emulator/bus.h"
#include "emulator/controllerside.h"
#include "emulator/i2cbus.h"
#include "emulator/standinlayout.h"

namespace Marlix::Emulator {

inline constexpr std::size_t kFx3EepromSize = 65536;
inline constexpr uint16_t kFx3BootLoaderBcdDevice = 0x0100;

struct Fx3Setup {
    uint64_t firmware = 0;  // w3.w2.w1.w0, w3 highest; 0: only the boot loader runs
    std::vector<uint8_t> eeprom = std::vector<uint8_t>(kFx3EepromSize, 0xFF);
    // Long enough that the request which started the firmware has returned before the instrument
    // leaves the bus, as with a real controller; a request cut off by an unplug fails.
    std::chrono::milliseconds reenumerationDelay{200};
};

class EmulatedFx3 : public ControllerSide, public std::enable_shared_from_this<EmulatedFx3> {
  public:
    EmulatedFx3(Fx3Setup setup, std::shared_ptr<InstrumentBehind> instrument);
    ~EmulatedFx3() override;
    EmulatedFx3(const EmulatedFx3&) = delete;
    EmulatedFx3& operator=(const EmulatedFx3&) = delete;

    // Plugs the instrument: with a bcdDevice not 0 and no serial number while only the boot loader
    // runs, with bcdDevice 0 once the firmware does.
    static std::shared_ptr<EmulatedDevice> plug(Bus& bus, InstrumentConfig config,
                                                const std::shared_ptr<EmulatedFx3>& controller);

    std::optional<uint32_t> handle(const ControllerRequest& request) override;
    void pluggedBehind(const std::shared_ptr<EmulatedDevice>& device) override;

    uint64_t runningVersion() const;

    I2cBus& i2c() { return i2c_; }
    std::vector<uint8_t> eeprom() const;
    uint32_t i2cSpeed() const;
    uint16_t standby() const;
    std::vector<std::string> messages() const;

    // Knobs: the EEPROM returns this byte changed on the next n read-backs; GET_VERSION fails.
    void corruptNextReads(uint32_t count);
    void failVersion(bool fail);

  private:
    enum class Fpga { Idle, Begun, Arrived, Ended };

    std::optional<uint32_t> bootLoader(const ControllerRequest& request);
    // The start request: the firmware runs when the memory writes hold a valid image.
    void start();
    // The reset request: the controller leaves and arrives again with only its boot loader.
    void restartBootLoader();
    // Version 0: the boot loader alone.
    void reenumerate(Bus& bus, uint64_t version);
    std::optional<uint32_t> control(const ControllerRequest& request);
    std::optional<uint32_t> bulkWrite(std::span<const uint8_t> in);
    std::optional<uint32_t> registerRead(std::span<const uint8_t> in);
    std::optional<uint32_t> registerWrites(std::span<const uint8_t> in);
    std::optional<uint32_t> spiPackets(std::span<const uint8_t> in);
    std::optional<uint32_t> byteChannelPacket(std::span<const uint8_t> in);
    std::optional<uint32_t> bulkRead(std::span<uint8_t> out);
    void deliverEvents(std::span<const uint8_t> events);
    std::optional<uint32_t> fail(std::string why);
    void checkBitstream();

    const std::shared_ptr<InstrumentBehind> instrument_;
    I2cBus i2c_;

    mutable std::mutex mutex_;
    Bus* bus_ = nullptr;
    std::weak_ptr<EmulatedDevice> device_;
    InstrumentConfig config_;
    Fx3Setup setup_;
    uint32_t i2cSpeed_ = 100000;
    uint16_t standby_ = 1;
    Fpga fpga_ = Fpga::Idle;
    uint32_t bitstreamLength_ = 0;
    std::vector<uint8_t> bitstream_;
    std::optional<std::vector<uint8_t>> pendingRead_;  // what the last register read packet asked for
    uint32_t corruptReads_ = 0;
    bool failVersion_ = false;
    std::vector<StandIn::Fx3Section> memoryWrites_;  // since the last start request
    std::vector<std::string> messages_;
};

}  // namespace Marlix::Emulator
