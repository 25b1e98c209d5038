#pragma once
// The emulated VK2 (and VK2D) behind its FX2 controller. Its FPGA takes the images "VK2i" (its own
// 100 MHz clock) and "VK2e" (the external reference, when one is wired). Register 12 reads 0x5A once
// the configured image runs, after a number of reads or never; registers 10 and 11 the image's
// version word; register 2 the trigger flags of the last measurement (bits 0 to 3 the channels, 5
// forced, 6 timed out); registers 3 to 6 the trigger's memory position; the others keep what was
// written. Command 0x24 sets each channel's switch byte (targets 0x80, 0x40, 0x20, 0x10) and its
// offset converter (targets 0x08 and 0x04, vk2board.h). In combined mode (byte 1 bit 4) with its
// "EXT 1" source enabled it triggers from its trigger bus (triggerbus.h), its own combined path
// storing the record round(10 x sample frequency / 50 MHz) samples late, and register 2 reads bit 4;
// its own trigger then drives the bus. Every set-up packet is read into the
// measurement the instrument runs (vk2setupreading.h) and logged, a refused one with its reason.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/analoguepath.h"
#include "emulator/behindcontroller.h"
#include "emulator/recentlog.h"
#include "emulator/setuplogfile.h"
#include "emulator/triggerbus.h"
#include "emulator/vk2/vk2acquisition.h"
#include "emulator/vk2/vk2board.h"
#include "emulator/vk2/vk2setupreading.h"

namespace Marlix::Emulator {

inline constexpr double kVk2InternalClockHertz = 100e6;

// What a channel's switch byte selects; nothing for a byte no range has.
struct Vk2Switch {
    int position = 0;
    bool dc = false;
    bool resistance = false;  // the network drives the input (also the connection test's 0xE4)
};
std::optional<Vk2Switch> decodeVk2Switch(uint8_t value);

class EmulatedVk2 : public InstrumentBehind, public TriggerBusMember {
  public:
    using TimeSource = std::function<double()>;
    EmulatedVk2(TimeSource now, int offsetType, Vk2BoardModel board);

    std::string model() const override { return "VK2"; }
    void fpgaConfigured(const StandIn::FpgaHeader& image) override;
    bool readRegisters(uint16_t address, std::span<uint8_t> out) override;
    bool writeRegisters(uint16_t address, std::span<const uint8_t> data) override;
    bool setUp(std::span<const uint8_t> packet) override;
    bool stop() override;
    bool forceTrigger() override;
    bool isPending() override;
    bool readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample,
                     std::span<uint8_t> out) override;
    bool writeData(std::span<const uint8_t>, std::span<const uint8_t>) override { return false; }
    bool writePeripheral(uint8_t target, std::span<const uint8_t> data) override;

    // Runs the measurement on to the emulated time now. False when nothing happened. Never call it
    // from inside a controller request.
    bool advance();

    void joinBus(const std::shared_ptr<TriggerBus>& bus) override { busPort_.join(bus); }
    // The trigger bus its "EXT 1" connector is cabled to; null for none.
    std::shared_ptr<TriggerBus> bus() const { return busPort_.bus(); }
    // Where each block measurement triggered in its memory, and whether the bus triggered it.
    std::vector<BusTriggerRecord> triggerLog() const { return busPort_.triggerLog(); }

    // Knobs; the measurement ones apply from the next set-up packet on.
    void setInputSource(uint8_t channel, std::shared_ptr<InputSource> source);
    void setResistor(uint8_t channel, std::optional<double> ohms);
    void setNoise(double rmsVolts, uint64_t seed);
    void setAcCorner(double hertz);
    // Hertz of the reference the external-clock image runs on; none: it takes no sample.
    void setExternalReference(std::optional<double> hertz);
    // Reads of register 12 after a configuration before it answers 0x5A; none: never.
    void setReadyAfterReads(std::optional<uint32_t> reads);
    // The set-up packet with this index among all that come is not acknowledged.
    void refuseSetUp(std::size_t index);
    void deferSamples(bool defer) { acquisition_.deferSamples(defer); }

    uint8_t switchByte(uint8_t channel) const;
    Vk2OffsetParts offsetParts(uint8_t channel) const;
    const Vk2BoardModel& board() const { return board_; }
    // The image the FPGA runs, "" before the first.
    std::string image() const;
    uint32_t readyReads() const;

    struct SetUpLogEntry {
        double time = 0.0;
        std::vector<uint8_t> packet;
        bool accepted = false;
        std::optional<Vk2SetUpReading> reading;
        std::string refusal;
    };
    std::vector<SetUpLogEntry> setUpLog() const;
    void logSetUpsTo(const std::string& path);
    static std::string logLineOf(const SetUpLogEntry& entry);

  private:
    // The block measurement's sources on the trigger bus: its input's trigger and its own triggers' arming.
    BlockAcquisition::ModelTriggers busTriggers();
    BlockAcquisition::OwnTriggersFrom busOwnTriggersFrom();
    BlockAcquisition::OwnTriggersUpTo busOwnTriggersUpTo();
    std::optional<BlockMemoryPlan> channelPlan(uint8_t channel, const Vk2SetUpReading& reading, double start,
                                               std::string& refusal);
    double clockHertz() const;

    const TimeSource now_;
    const int offsetType_;
    const Vk2BoardModel board_;

    mutable std::mutex mutex_;
    std::map<uint16_t, uint8_t> written_;
    std::string image_;
    uint16_t version_ = 0;
    uint32_t readyReads_ = 0;
    std::optional<uint32_t> readyAfterReads_ = 0;
    std::optional<double> externalReference_;
    std::array<uint8_t, kVk2Channels> switches_{};
    std::array<Vk2OffsetParts, kVk2Channels> offsets_{};
    std::array<std::shared_ptr<InputSource>, kVk2Channels> inputs_{};
    std::array<std::optional<double>, kVk2Channels> resistors_{};
    double noiseRms_ = 0.0;
    uint64_t noiseSeed_ = 0;
    uint64_t measurements_ = 0;
    double acCorner_ = 10.0;
    std::vector<std::size_t> refusedSetUps_;
    std::size_t setUps_ = 0;
    RecentLog<SetUpLogEntry> setUpLog_;
    std::shared_ptr<SetUpLogFile> logFile_;
    TriggerBusPort busPort_{*this, BusModel::vk2};
    // Held from the acquisition's step to what it tells the bus, so that nothing it settled of a
    // measurement reaches the bus after another step, a force or a set-up.
    std::mutex busMutex_;
    Vk2Acquisition acquisition_;
};

}  // namespace Marlix::Emulator
