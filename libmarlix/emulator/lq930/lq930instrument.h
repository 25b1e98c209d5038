#pragma once
// The emulated LQ930 behind its FX2 controller. Its FPGA answers registers 3 and 4 with the
// configured image's first version word and register 1 with its second; the others keep what was
// written. A set-up packet (lq930setupreading.h) starts a stream from its emulated time on: the one
// input through the range set's front end and the converter of that set and clock (lq930board.h),
// signed 16-bit samples little-endian, handed to the driver in USB packets as the scenario clock
// passes them; the driver cuts them into the blocks of its stream ring. Each packet is logged, a
// refused one with its reason.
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
#include "emulator/inputstage.h"
#include "emulator/lq930/lq930board.h"
#include "emulator/lq930/lq930setupreading.h"
#include "emulator/recentlog.h"
#include "emulator/setuplogfile.h"

namespace Marlix::Emulator {

// A running stream. Outside the class, so that the class's std::optional of it sees a complete type
// (some compilers do not, for a nested struct with member initialisers).
struct Lq930Stream {
    uint64_t number = 0;  // tells a stream from the one after it
    double startTime = 0.0;
    double sampleFrequency = 1.0;
    uint32_t packetSamples = 1;
    std::unique_ptr<InputStage> stage;
    std::function<double(int64_t)> volts;
    uint64_t next = 0;  // the next sample to send
};

class EmulatedLq930 : public InstrumentBehind {
  public:
    using TimeSource = std::function<double()>;
    explicit EmulatedLq930(TimeSource now, Lq930BoardModel board = Lq930BoardModel::standard());

    std::string model() const override { return "LQ930"; }
    void fpgaConfigured(const StandIn::FpgaHeader& image) override;
    bool readRegisters(uint16_t address, std::span<uint8_t> out) override;
    bool writeRegisters(uint16_t address, std::span<const uint8_t> data) override;
    bool setUp(std::span<const uint8_t> packet) override;
    bool stop() override;
    // It has no trigger to force and no memory to read.
    bool forceTrigger() override { return false; }
    bool isPending() override;
    bool readSamples(uint8_t, uint32_t, uint8_t, std::span<uint8_t>) override { return false; }
    bool writeData(std::span<const uint8_t>, std::span<const uint8_t>) override { return false; }
    bool writePeripheral(uint8_t, std::span<const uint8_t>) override { return false; }

    // Hands the driver the packets of the running stream complete by the emulated time now; the
    // stream ends when the driver takes none. False when nothing was sent. Never call it from
    // inside a controller request.
    bool advance();

    // Knobs of the measurement; each applies from the next set-up packet on. None reads 0 V.
    void setInputSource(std::shared_ptr<InputSource> source);
    // Gaussian noise of this RMS in volts; each stream takes its noise from the seed + the streams
    // before it.
    void setNoise(double rmsVolts, uint64_t seed);
    const Lq930BoardModel& board() const { return board_; }

    struct SetUpLogEntry {
        double time = 0.0;            // emulated seconds of the packet
        std::vector<uint8_t> packet;  // as it arrived
        bool accepted = false;
        std::optional<Lq930SetUpReading> reading;
        std::string refusal;  // why the set-up was not acknowledged
    };
    std::vector<SetUpLogEntry> setUpLog() const;
    // Each set-up packet from now on also as a line of this file, which starts empty.
    void logSetUpsTo(const std::string& path);
    static std::string logLineOf(const SetUpLogEntry& entry);

  private:
    using Stream = Lq930Stream;

    // The packets taken by now that were not handed on yet, whole ones until about limit bytes.
    std::vector<uint8_t> packetsUntil(Stream& stream, double now, std::size_t limit) const;

    const TimeSource now_;
    const Lq930BoardModel board_;

    mutable std::mutex mutex_;
    std::map<uint16_t, uint8_t> written_;
    uint16_t versionHigh_ = 0;
    uint16_t versionLow_ = 0;
    std::shared_ptr<InputSource> input_;
    double noiseRms_ = 0.0;
    uint64_t noiseSeed_ = 0;
    uint64_t streams_ = 0;
    std::optional<Stream> stream_;
    RecentLog<SetUpLogEntry> setUpLog_;
    std::shared_ptr<SetUpLogFile> logFile_;
};

}  // namespace Marlix::Emulator
