#pragma once
// The emulated VK7's generator: its FPGA registers, its waveform memory, the converter at I2C
// address 0x1F (coarse offset, coarse gain, fine offset, fine gain on channels 0 to 3), the port
// expander at 0x20 (register 2 the range switch, 3 the output relay) and the DAC clock of the clock
// chip, played through its board model onto the terminal.
//
// Register 71 is the control: bit 7 plays (0x82 instead opens the memory for an upload), bit 6
// counts a burst of registers 85 and 121 periods, bit 5 and bits 2 and 3 wait for a trigger input,
// as does a sub-mode in register 117. Playing starts at sample 0 at the emulated time of the write
// and repeats the register 77 samples of the memory at the DAC clock over (register 73 + 1);
// register 81 + 1 samples make a period. Register 18 reads 2 while idle, 1 while playing and 0 while
// waiting for a trigger input.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/drivechangelistener.h"
#include "emulator/generatordrive.h"
#include "emulator/generatortiming.h"
#include "emulator/i2cbus.h"
#include "emulator/recentlog.h"
#include "emulator/vk7/vk7generatormodel.h"

namespace Marlix::Emulator {

inline constexpr uint16_t kVk7ConverterAddress = 0x1F;
inline constexpr uint16_t kVk7ExpanderAddress = 0x20;
inline constexpr uint32_t kVk7WaveformMemorySamples = 0x4000000;

struct Vk7GeneratorLogEntry {
    double time = 0.0;  // emulated seconds
    std::chrono::steady_clock::time_point at;
    std::string what;  // "FPGA 71 := 130", "expander 3 := 128", "converter 1 := 1625", ...
};

class EmulatedVk7Generator : public std::enable_shared_from_this<EmulatedVk7Generator> {
  public:
    // Emulated seconds now.
    using TimeSource = std::function<double()>;
    EmulatedVk7Generator(Vk7GeneratorModel model, TimeSource now);

    // The instrument's FPGA writes and reads; registers that are not the generator's are left alone.
    void writeRegisters(uint16_t address, std::span<const uint8_t> data);
    std::optional<uint8_t> readRegister(uint16_t address);
    // A data pipe block; false when the memory is not open for it or it does not fit.
    bool writeMemory(std::span<const uint8_t> begin, std::span<const uint8_t> data);
    // From the clock chip.
    void clockChanged(std::optional<double> hertz);
    // Plugs the converter and the port expander.
    void plugInto(I2cBus& bus);

    GeneratorDrive drive() const;
    // Called, outside the generator's lock, whenever the drive may have changed. It must not call
    // back into the controller.
    void setChangeListener(std::function<void()> listener);
    // Nothing while it does not play.
    std::optional<GeneratorTiming> timing() const;
    // The emulated time at which the counted burst that plays ends.
    std::optional<double> burstEnd() const;
    // True once for each counted burst whose end has come.
    bool takeEndedBurst();

    // Knob: the next upload fails.
    void failNextUpload();
    std::vector<Vk7GeneratorLogEntry> log() const;
    std::vector<uint16_t> memory(std::size_t count) const;

  private:
    class Converter;
    class Expander;
    struct Playing;

    void writeConverter(uint8_t channel, uint16_t code);
    void writeExpander(uint8_t reg, uint8_t value);
    uint32_t registerValue(uint16_t address, int width) const;
    std::optional<Playing> playingLocked() const;
    // How many codes of the memory one period plays.
    uint64_t periodLengthLocked(const Playing& playing) const;
    void logLocked(double time, std::string what);

    const Vk7GeneratorModel model_;
    const TimeSource now_;

    mutable std::mutex mutex_;
    std::vector<uint8_t> registers_;
    double controlTime_ = 0.0;
    bool burstTaken_ = false;
    std::optional<double> clock_;
    double clockSince_ = 0.0;
    std::vector<uint16_t> memory_;
    bool failNextUpload_ = false;
    std::array<uint16_t, 4> converter_{};
    uint8_t rangeSwitch_ = 7;
    uint8_t relay_ = 0;
    RecentLog<Vk7GeneratorLogEntry> log_;
    DriveChangeListener listener_;
};

}  // namespace Marlix::Emulator
