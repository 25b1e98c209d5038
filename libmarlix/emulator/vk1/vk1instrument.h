#pragma once
// The emulated VK1's oscilloscope behind its FX2 controller. The configured image ("VK1f8",
// "VK1f12", "VK1f14" or "VK1f16") decides the resolution and the pace (vk1setupreading.h) and the
// version words of registers 7 (16 bits) and 9; configuring one resets the FPGA's registers. Raw
// commands 0xF0 (switch word) and 0xF1 (DAC words) set each channel's front end (vk1board.h),
// each answered with 2 bytes. Register 2 answers the trigger status of the last block (bit i
// channel i, bit 6 combined, bit 7 timed out or forced) and register 3 the byte address where the
// record ended, running ahead of the stored samples by the converter pipeline's latency (2 samples
// at 12 and 14 bits, 1 at 16), in a memory of 0x40000 8-bit or 0x20000 16-bit samples; its bit 18
// (0x40000) is set once the memory has gone round since the set-up. A channel
// whose switch word picks a resistance source reads the node of the variant's network around the
// resistor on its input. Every set-up packet is read into the measurement and logged, a refused
// one with its reason. In stream mode it samples both channels from its set-up on (a front end
// never set reads its zero code), without end and without a trigger, and hands their words on
// interleaved (interleavedstream.h); a ring that cannot take them ends the stream.
//
// The generator (vk1generator.h) takes its registers, the data pipe and the raw commands 0xF4 and
// 0xF5. A set-up's trigger sources 3 to 5 ("Generator start", "Generator stop", "Generator new
// period") trigger at its timing; register 2 then reads bit 2 + i for trigger input i. In combined
// mode (byte 14 = 3) with source bit 6 it triggers from its "EXT 1" trigger bus (triggerbus.h) and
// register 2 reads bit 6; its own trigger then drives the bus. A counted
// burst that ended raises event 7, which the controller passes on only while its auxiliary flag is on.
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
#include "emulator/blockacquisition.h"
#include "emulator/interleavedstream.h"
#include "emulator/recentlog.h"
#include "emulator/setuplogfile.h"
#include "emulator/triggerbus.h"
#include "emulator/vk1/vk1board.h"
#include "emulator/vk1/vk1generator.h"
#include "emulator/vk1/vk1setupreading.h"

namespace Marlix::Emulator {

class EmulatedVk1 : public InstrumentBehind, public TriggerBusMember {
  public:
    using TimeSource = std::function<double()>;
    EmulatedVk1(TimeSource now, Vk1BoardModel board, int resistanceVariant,
                Vk1GeneratorModel generator = Vk1GeneratorModel::standard());

    std::string model() const override { return "VK1"; }
    void fpgaConfigured(const StandIn::FpgaHeader& image) override;
    bool readRegisters(uint16_t address, std::span<uint8_t> out) override;
    bool writeRegisters(uint16_t address, std::span<const uint8_t> data) override;
    bool setUp(std::span<const uint8_t> packet) override;
    bool stop() override;
    bool forceTrigger() override;
    bool isPending() override;
    bool readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample, std::span<uint8_t> out) override;
    bool writeData(std::span<const uint8_t> begin, std::span<const uint8_t> data) override;
    bool writePeripheral(uint8_t, std::span<const uint8_t>) override { return false; }
    bool rawCommand(std::span<const uint8_t> command, std::span<uint8_t> reply, std::string& why) override;

    // Runs the measurement and the generator on to the emulated time now: events 6 and 4 of a
    // block, the stream's samples, event 7 of a counted burst that ended. False when nothing
    // happened. Never call it from inside a controller request.
    bool advance();

    void joinBus(const std::shared_ptr<TriggerBus>& bus) override { busPort_.join(bus); }
    // The trigger bus its "EXT 1" connector is cabled to; null for none.
    std::shared_ptr<TriggerBus> bus() const { return busPort_.bus(); }
    // Where each block measurement triggered in its memory, and whether the bus triggered it.
    std::vector<BusTriggerRecord> triggerLog() const { return busPort_.triggerLog(); }

    // Knobs; the inputs, resistors and noise apply from the next set-up packet on.
    void setInputSource(uint8_t channel, std::shared_ptr<InputSource> source);
    void setResistor(uint8_t channel, std::optional<double> ohms);
    void setNoise(double rmsVolts, uint64_t seed);
    // The next count exchanges of this raw command fail.
    void refuseRawCommands(uint8_t code, uint32_t count);

    int resolutionBits() const;
    std::optional<uint16_t> switchWord(uint8_t channel) const;
    Vk1Trims trims(uint8_t channel) const;
    const Vk1BoardModel& board() const { return board_; }
    EmulatedVk1Generator& generator() { return *generator_; }

    struct SetUpLogEntry {
        double time = 0.0;
        std::vector<uint8_t> packet;
        int resolutionBits = 0;
        bool accepted = false;
        std::optional<Vk1SetUpReading> reading;
        std::string refusal;
    };
    std::vector<SetUpLogEntry> setUpLog() const;
    void logSetUpsTo(const std::string& path);
    static std::string logLineOf(const SetUpLogEntry& entry);

  private:
    struct Channel {
        std::optional<uint16_t> switchWord;
        Vk1Trims trims;
        std::shared_ptr<InputSource> input;
        std::optional<double> resistor;
    };
    // What a channel measures now; nothing, with the reason, for a switch word of no setting.
    std::optional<BlockMemoryPlan> memoryOf(uint8_t channel, const Vk1SetUpReading& reading, double startTime,
                                            std::string& refusal);
    uint64_t memorySamples() const;
    // Both channels streamed from the set-up on, a front end never set at its zero code; nothing,
    // with the reason, for a switch word of no setting.
    std::optional<InterleavedStream> streamOf(const Vk1SetUpReading& reading, double startTime, std::string& refusal);
    // Streams the samples taken by now; false when there were none.
    bool advanceStream(double now);
    // The earliest of the generator's signals the set-up armed, from the arm sample on.
    std::optional<BlockTrigger> generatorTrigger(const std::optional<GeneratorTiming>& timing, uint64_t arm) const;
    // The block measurement's sources besides its channels: the generator's signals and the trigger
    // bus, and its own triggers' arming on the bus. Called under the lock.
    BlockAcquisition::ModelTriggers modelTriggers(std::optional<GeneratorTiming> timing);
    BlockAcquisition::OwnTriggersFrom ownTriggersFrom();
    // Up to where the other members on the bus have settled their own triggers.
    BlockAcquisition::OwnTriggersUpTo ownTriggersUpTo();
    uint8_t statusByte() const;
    uint32_t endAddress() const;

    const TimeSource now_;
    const Vk1BoardModel board_;
    const int variant_;
    const std::shared_ptr<EmulatedVk1Generator> generator_;

    mutable std::mutex mutex_;
    std::map<uint16_t, uint8_t> written_;
    int resolutionBits_ = 0;  // none until an image is configured
    uint16_t version0_ = 0;
    uint16_t version1_ = 0;
    std::array<Channel, 2> channels_;
    double noiseRms_ = 0.0;
    uint64_t noiseSeed_ = 0;
    uint64_t measurements_ = 0;
    std::map<uint8_t, uint32_t> rawRefusals_;
    RecentLog<SetUpLogEntry> setUpLog_;
    std::shared_ptr<SetUpLogFile> logFile_;

    TriggerBusPort busPort_{*this, BusModel::vk1};
    BlockAcquisition block_;
    std::optional<InterleavedStream> stream_;
    uint64_t streams_ = 0;  // counts streams, so that an overflow ends only its own
    uint64_t postSamples_ = 0;
    std::optional<BlockTrigger> lastTrigger_;
    uint8_t sources_ = 0;  // of the set-up that runs
};

}  // namespace Marlix::Emulator
