#pragma once
// The emulated RN4 behind its FX2 controller. Its FPGA answers register 1 (and 2) with the
// configured image's version word, register 4 with the trigger flags of the last measurement (bit 0
// its channel, bit 5 forced, bit 6 timed out) and registers 5 to 7 with the trigger's memory
// position, little-endian; the others keep what was written. The port expander on the I2C bus holds
// the range code in register 2, and the six groups of command 0x24 (target 4, a bit-reversed
// register and value each) set the front end's trims (rn4board.h). Every set-up packet is read into
// the measurement the instrument runs (rn4setupreading.h) and logged, a refused one with its reason.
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
#include "emulator/i2cbus.h"
#include "emulator/recentlog.h"
#include "emulator/registerchip.h"
#include "emulator/rn4/rn4acquisition.h"
#include "emulator/rn4/rn4board.h"
#include "emulator/rn4/rn4setupreading.h"
#include "emulator/setuplogfile.h"

namespace Marlix::Emulator {

class EmulatedRn4 : public InstrumentBehind {
  public:
    using TimeSource = std::function<double()>;
    explicit EmulatedRn4(TimeSource now, Rn4BoardModel board = Rn4BoardModel::standard());

    std::string model() const override { return "RN4"; }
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

    void plugChips(I2cBus& bus);
    // Runs the measurement on to the emulated time now: events 6 and 4 of a block measurement, a
    // stream block and event 4 for each record of a stream. False when nothing happened. Never
    // call it from inside a controller request.
    bool advance();

    // Knobs of the measurement; each applies from the next set-up packet on. None reads 0 V.
    void setInputSource(std::shared_ptr<InputSource> source);
    // Gaussian noise of this RMS in volts; each measurement takes its noise from the seed +
    // the measurements before it.
    void setNoise(double rmsVolts, uint64_t seed);
    void setAcCorner(double hertz);
    // The next set-up packet is not acknowledged.
    void refuseNextSetUp();

    // Whether the samples the trigger need not see wait until the memory is read; on a clock that
    // does not jump they are taken as it passes them.
    void deferSamples(bool defer) { acquisition_.deferSamples(defer); }

    uint8_t rangeCode() const;
    // The port expander at 0x20, with its knobs and its log of writes.
    RegisterChip& expander() { return *expander_; }
    Rn4Trims trims() const;
    const Rn4BoardModel& board() const { return board_; }

    struct SetUpLogEntry {
        double time = 0.0;            // emulated seconds of the packet
        std::vector<uint8_t> packet;  // as it arrived
        bool accepted = false;
        std::optional<Rn4SetUpReading> reading;
        std::string refusal;  // why the set-up was not acknowledged
    };
    std::vector<SetUpLogEntry> setUpLog() const;
    // Each set-up packet from now on also as a line of this file, which starts empty.
    void logSetUpsTo(const std::string& path);
    static std::string logLineOf(const SetUpLogEntry& entry);

  private:
    std::optional<InputStageSettings> stageOf(std::string& refusal);

    const TimeSource now_;
    const Rn4BoardModel board_;
    const std::shared_ptr<RegisterChip> expander_ =
        std::make_shared<RegisterChip>(RegisterChip::Layout{true, 1, false});

    mutable std::mutex mutex_;
    std::map<uint16_t, uint8_t> written_;
    uint16_t version_ = 0;
    Rn4Trims trims_;
    std::shared_ptr<InputSource> input_;
    double noiseRms_ = 0.0;
    uint64_t noiseSeed_ = 0;
    uint64_t measurements_ = 0;
    double acCorner_ = 10.0;
    bool refuseNextSetUp_ = false;
    RecentLog<SetUpLogEntry> setUpLog_;
    std::shared_ptr<SetUpLogFile> logFile_;
    Rn4Acquisition acquisition_;
};

}  // namespace Marlix::Emulator
