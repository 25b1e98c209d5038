#pragma once
// An emulated FX2 controller as the instrument carries it: without firmware it takes the EZ-USB
// download into its RAM and restarts with the firmware it checked; with firmware it answers the
// command set, with its sequences checked, over a 4096-byte EEPROM, an I2C bus and the instrument
// behind it.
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

namespace Marlix::Emulator {

inline constexpr std::size_t kFx2EepromSize = 4096;
inline constexpr uint16_t kFx2EepromI2cAddress = 0x51;

struct Fx2Setup {
    std::optional<uint64_t> firmware;  // the version running; nothing: no firmware
    std::vector<uint8_t> eeprom = std::vector<uint8_t>(kFx2EepromSize, 0xFF);
    uint16_t eepromPageSize = 32;
    // Long enough that the request which started the firmware has returned before the instrument
    // leaves the bus, as with a real controller; a request cut off by an unplug fails.
    std::chrono::milliseconds reenumerationDelay{200};
};

class EmulatedFx2 : public ControllerSide, public std::enable_shared_from_this<EmulatedFx2> {
  public:
    EmulatedFx2(Fx2Setup setup, std::shared_ptr<InstrumentBehind> instrument);
    ~EmulatedFx2() override;

    // Plugs the instrument: device class 0xFF without firmware, 0 with.
    static std::shared_ptr<EmulatedDevice> plug(Bus& bus, InstrumentConfig config,
                                                const std::shared_ptr<EmulatedFx2>& controller);

    std::optional<uint32_t> handle(const ControllerRequest& request) override;
    void pluggedBehind(const std::shared_ptr<EmulatedDevice>& device) override;

    std::optional<uint64_t> runningVersion() const;
    std::shared_ptr<EmulatedDevice> device() const;
    I2cBus& i2c() { return i2c_; }
    std::vector<uint8_t> eeprom() const;
    uint8_t auxiliaryFlag() const;
    // Why requests failed and images were refused, in order.
    std::vector<std::string> messages() const;

    // Knobs.
    void keepVersionOnReload(bool keep);
    // The length byte of the GET_INFO reply; above 11 the rest follows on a reply read.
    void setInfoReplyLength(uint8_t length);
    // The next configuration with this FPGA image fails, as one the chip did not take; once per call.
    void refuseNextImage(std::string image);

  private:
    enum class Awaiting { Nothing, EepromRead, SampleRead, EepromWrite, Bitstream, Reply, InfoRest };

    std::optional<uint32_t> firmwareLoad(const ControllerRequest& request);
    std::optional<uint32_t> command(const ControllerRequest& request);
    std::optional<uint32_t> exchange(std::span<const uint8_t> in, std::span<uint8_t> out);
    std::optional<uint32_t> continueSequence(const ControllerRequest& request);
    std::optional<uint32_t> i2cTransfer(std::span<const uint8_t> in, std::span<uint8_t> out);
    // Command 0x24: each group to the instrument in order; the reply has 2 bytes and one per group.
    std::optional<uint32_t> peripheralWrite(std::span<const uint8_t> in, std::span<uint8_t> out);
    void releaseCpu();
    // The firmware runs from its start: no sequence under way, the event pipe off. Mutex held.
    void restartFirmware();
    void reenumerate(Bus& bus, uint64_t version);
    void finishTransfer();
    void expect(Awaiting what, uint32_t length);
    std::optional<uint32_t> fail(std::string why);
    std::optional<uint32_t> status(std::span<uint8_t> out, bool ok);
    void deliverEvents(std::span<const uint8_t> events);
    // Mutex held.
    void enableEventPipe(bool enabled);

    const std::shared_ptr<InstrumentBehind> instrument_;
    I2cBus i2c_;
    std::shared_ptr<I2cDevice> eepromOnI2c_;

    mutable std::mutex mutex_;
    Bus* bus_ = nullptr;
    std::weak_ptr<EmulatedDevice> device_;
    InstrumentConfig config_;
    Fx2Setup setup_;
    std::vector<uint8_t> ram_;
    std::vector<uint8_t> external_;
    bool cpuHeld_ = false;
    bool loaderRuns_ = false;
    std::optional<std::pair<std::size_t, std::size_t>> writtenWhileHeld_;  // [first, last]
    bool keepVersionOnReload_ = false;
    uint8_t infoReplyLength_ = 11;
    // Written under both mutexes; the instrument's events are delivered under this one alone, so
    // that an instrument may raise them under a lock its commands take while the controller's
    // mutex is held.
    mutable std::mutex eventMutex_;
    bool eventPipeEnabled_ = false;
    uint8_t auxiliaryFlag_ = 0;
    uint8_t i2cSpeed_ = 1;
    std::optional<uint16_t> repeatedStartFor_;
    bool dataWriteOpen_ = false;
    std::vector<uint8_t> dataWriteBegin_;
    Awaiting awaiting_ = Awaiting::Nothing;
    uint32_t remaining_ = 0;
    uint32_t transferAddress_ = 0;
    uint32_t transferOffset_ = 0;
    uint8_t sampleChannel_ = 0;
    uint8_t bytesPerSample_ = 0;
    std::vector<uint8_t> transfer_;
    std::vector<uint8_t> pendingReply_;
    std::vector<std::string> messages_;
    std::vector<std::string> refusedImages_;
};

}  // namespace Marlix::Emulator
