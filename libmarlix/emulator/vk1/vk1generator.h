#pragma once
// The emulated VK1's generator in its FPGA and on its board: a 23-bit phase accumulator stepping by
// register 44's increment (3 bytes) at the clock that register 41 picks, addressing a waveform
// memory of n = 2^k samples that the data pipe fills; a 14-bit converter taking the samples' top
// bits, behind the potentiometer ladders of vk1generatormodel.h and the output relay.
//
// Register 41: codes 17 to 31 the clock i = code - 16 (1: 50 MHz; i >= 2: 100 MHz / T[i - 2] with
// T = 4, 5, 10, 20, 40, 80, 160, 640, 2560, 10240, 40960, 163840, 2621440, 41943040); 32 + k
// (k = 1 to 15): 50 MHz / u_k over (register 52 + 1), or over register 52 for u = 5, with u = 2,
// 4, 5, 10, 20, 40, 80, 160, 640, 2560, 10240, 40960, 163840, 2621440, 41943040. Register 48: bit 7
// plays from the emulated time of its write, bit 5 a counted burst of register 49's periods, bit 3
// waits for the trigger input "GEN TRIG IN", which nothing here gives. The data write's two
// parameters (24 bits each) are the address mask and the phase step of one sample, 2^(23 - k).
// Raw commands, each answered with 2 bytes: 0xF4 {register, value, set} a potentiometer, 0xF5
// {on} the relay. Configuring an FPGA image resets the registers and forgets the memory.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/drivechangelistener.h"
#include "emulator/generatordrive.h"
#include "emulator/generatortiming.h"
#include "emulator/recentlog.h"
#include "emulator/vk1/vk1generatormodel.h"

namespace Marlix::Emulator {

struct Vk1GeneratorLogEntry {
    double time = 0.0;  // emulated seconds
    std::string what;   // "FPGA 44 := 8E 06 00", "pot 0 := 2 on 5", "relay 1", "upload 65536 ..."
};

class EmulatedVk1Generator {
  public:
    using TimeSource = std::function<double()>;
    EmulatedVk1Generator(Vk1GeneratorModel model, TimeSource now);

    // An FPGA image was configured.
    void reset();
    // The instrument's register writes; those that are not the generator's are left alone.
    void writeRegisters(uint16_t address, std::span<const uint8_t> data);
    // Commands 0xF4 and 0xF5; false, with the reason, for a packet of neither form.
    bool rawCommand(std::span<const uint8_t> command, std::string& why);
    // The data pipe's block: the begin command as sent (9 bytes) and the samples.
    bool writeMemory(std::span<const uint8_t> begin, std::span<const uint8_t> data, std::string& why);

    GeneratorDrive drive() const;
    // Called, outside the generator's lock, whenever the drive may have changed. It must not call
    // back into the controller.
    void setChangeListener(std::function<void()> listener);
    // Nothing while it does not play.
    std::optional<GeneratorTiming> timing() const;
    // True once for each counted burst whose end has come.
    bool takeEndedBurst();
    // The frequency it plays, in Hz; nothing while it does not play.
    std::optional<double> playedFrequency() const;

    std::vector<Vk1GeneratorLogEntry> log() const;
    std::vector<uint16_t> memory() const;

  private:
    struct Playing {
        double frequency = 0.0;
        double start = 0.0;
        std::optional<double> end;
    };
    uint32_t registerValue(uint16_t address, int width) const;
    std::optional<double> clockLocked() const;
    std::optional<Playing> playingLocked() const;
    void logLocked(double time, std::string what);

    const Vk1GeneratorModel model_;
    const TimeSource now_;

    mutable std::mutex mutex_;
    std::map<uint16_t, uint8_t> registers_;
    double controlTime_ = 0.0;
    bool burstTaken_ = false;
    std::vector<uint16_t> memory_;
    std::array<Vk1PotRegisters, 3> pots_{};
    std::optional<std::size_t> set_;  // the set whose fine amplitude was written last
    bool relay_ = false;
    RecentLog<Vk1GeneratorLogEntry> log_;
    DriveChangeListener listener_;
};

}  // namespace Marlix::Emulator
