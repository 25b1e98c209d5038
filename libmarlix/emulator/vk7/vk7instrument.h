#pragma once
// The emulated VK7 behind its FX2 controller. Its FPGA keeps what was written; registers 8 and 21
// read the low bytes of the configured image's version words 0 and 1, and the registers that the
// acquisition answers per segment (vk7acquisition.h) read what it found. The generator takes its
// registers, its waveform memory and its chips on the I2C bus; the clock chip is shared with the
// oscilloscope, whose converter sits behind the peripheral port and whose front ends, offset and
// resistance-source converters and combination port expander sit on the I2C bus. Register 76 (and
// 77) reads the board temperature as a signed 16-bit value in 1/256 °C. Every set-up packet is
// read, against the registers, the clock chip's lock and the front ends, into the measurement the
// instrument runs, and logged; the acquisition, or in stream mode the stream, then runs it on the
// emulated time.
//
// Cabled to other VK7 and VK8 instruments and set up in combined mode (byte 1 bit 4), it is a member
// of their combination (combinationlink.h): its clock output reaches the others' external clock
// inputs, and theirs its own; a slave (bit 5 clear) waits for the master's start and then samples
// from that instant on, on the combination's grid; its stamp counts the grid's samples; with byte 18
// bit 4 its block measurement triggers from the other members' own triggers, register 20 then
// reading bit 2, and its own trigger triggers them.
//
// Each channel's input is a sample source (the analogue path's voltages), or, while a resistance
// source is on, the resistance option's network around the channel's resistor (vk7ohmnetwork.h); a
// resistor without a source reads 0 V.
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/analoguepath.h"
#include "emulator/behindcontroller.h"
#include "emulator/callersfirstmutex.h"
#include "emulator/combinationlink.h"
#include "emulator/recentlog.h"
#include "emulator/vk7/vk7acquisition.h"
#include "emulator/vk7/vk7clockchip.h"
#include "emulator/vk7/vk7converter.h"
#include "emulator/vk7/vk7generator.h"
#include "emulator/vk7/vk7scopemodel.h"
#include "emulator/vk7/vk7setupreading.h"
#include "emulator/vk7/vk7stream.h"
#include "emulator/vk7/vk7wordchip.h"

namespace Marlix::Emulator {

class Vk7SetUpLogFile;

class EmulatedVk7 : public InstrumentBehind, public CombinationMember {
  public:
    EmulatedVk7(Vk7GeneratorModel model, EmulatedVk7Generator::TimeSource now,
                Vk7ScopeModel scope = Vk7ScopeModel::standard());

    std::string model() const override { return "VK7"; }
    void fpgaConfigured(const StandIn::FpgaHeader& image) override;
    bool readRegisters(uint16_t address, std::span<uint8_t> out) override;
    bool writeRegisters(uint16_t address, std::span<const uint8_t> data) override;
    bool setUp(std::span<const uint8_t> packet) override;
    bool stop() override;
    bool forceTrigger() override;
    bool isPending() override;
    bool readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample,
                     std::span<uint8_t> out) override;
    bool readSampleMemory(uint8_t selector, uint32_t address, uint32_t offset, uint8_t bytesPerSample,
                          std::span<uint8_t> out) override;
    bool writeData(std::span<const uint8_t> begin, std::span<const uint8_t> data) override;
    bool writePeripheral(uint8_t target, std::span<const uint8_t> data) override;
    // Command 0xF3 with the resistance option's five big-endian words; only an instrument with
    // the option acknowledges it.
    bool rawCommand(std::span<const uint8_t> command, std::span<uint8_t> reply, std::string& why) override;

    // The generator's chips, the clock chip and the oscilloscope's chips.
    void plugChips(I2cBus& bus);
    // Runs the measurement and the generator on to the emulated time now: event 6 and 4 as the
    // measurement reaches its trigger and its end, a stream block and event 4 for each record a
    // stream completed, event 7 for a counted burst that ended. False when nothing happened. Never
    // call it from inside a controller request.
    bool advance();
    // Runs the measurement on to now as advance does, keeping its events for the next advance to
    // raise first: from inside a controller request, so that a set-up's thread can take the work
    // of a measurement's first step off the thread that paces it. True when it kept any.
    bool advanceHoldingEvents();

    // Knob: the register reads this byte, whatever the instrument would answer.
    void setReadView(uint16_t address, uint8_t value);
    uint8_t writtenRegister(uint16_t address) const;
    EmulatedVk7Generator& generator() { return *generator_; }
    EmulatedVk7ClockChip& clockChip() { return *clockChip_; }
    EmulatedVk7Converter& converter() { return converter_; }
    RegisterChip& frontEndChip(int channel) { return *frontEnds_.at(channel); }
    Vk7FrontEndState frontEnd(int channel) const;
    RegisterChip& offsetConverter(int channel) { return *offsetConverters_.at(channel); }
    RegisterChip& ohmSourceConverter() { return *ohmSource_; }
    EmulatedVk7CombiExpander& combiExpander() { return *combiExpander_; }
    std::shared_ptr<CombinationPins> combinationPins() override { return combiExpander_; }
    CombinationFamily family() const override { return CombinationFamily::vk7; }
    void joinCombination(const std::shared_ptr<CombinationLink>& link) override { seat_->join(link); }
    void clockArrives(std::optional<double> hertz) override { clockChip_->setExternalReference(hertz); }

    // The board temperature, at first the converter's calibration temperature; the register
    // saturates at the ends of its range.
    void setTemperature(double celsius);
    // Knob: command 0xF3 is acknowledged (the default) or not.
    void setOhmOptionAcknowledged(bool acknowledged);

    // Knobs of the measurement; each applies from the next set-up packet on.
    // The channel's input; its origin becomes the emulated time of each set-up. None reads 0 V.
    void setInputSource(uint8_t channel, std::shared_ptr<InputSource> source);
    // Gaussian noise of this RMS in volts at each input; 0 (the default) is none. Each measurement
    // takes its noise from the seed + 2 x (measurements before it) + channel.
    void setNoise(double rmsVolts, uint64_t seed);
    // The corner of the AC coupling's high-pass; 10 Hz unless set.
    void setAcCorner(double hertz);
    // Whether the samples a channel trigger need not see wait until the memory is read
    // (vk7acquisition.h); on a clock that does not jump they are taken as it passes them.
    void deferSamples(bool defer) { acquisition_.deferSamples(defer); }
    // Whether the samples after a trigger are taken as soon as it is found (blockacquisition.h).
    void sampleAhead(bool ahead) { acquisition_.sampleAhead(ahead); }
    // The threads that share out its samples, for other work too; none unless it samples ahead.
    std::shared_ptr<SampleWorkers> sampleWorkers() const { return acquisition_.sampleWorkers(); }
    // The emulated time from which advance ends the segment that runs; nothing while no end is
    // foreseen.
    std::optional<double> nextDue() const { return acquisition_.segmentDue(); }
    // The resistance option this board carries (0 none, 1, 2, 3) and the resistor on a channel's
    // input; none is an open input.
    void setOhmOptionLevel(int level);
    void setResistor(uint8_t channel, std::optional<double> ohms);
    // The next set-up packet is not acknowledged.
    void refuseNextSetUp();
    // An edge on "EXT 1".."EXT 3" (input 0..2) at an emulated time, which may lie ahead: a
    // measurement that awaits that input then triggers there.
    void fireExternal(int input, double seconds, bool rising = true);

    struct SetUpLogEntry {
        double time = 0.0;  // emulated seconds of the packet
        std::optional<double> generatorHertz;  // the frequency the generator played then
        std::vector<uint8_t> packet;  // as it arrived
        bool accepted = false;        // the instrument's answer
        std::optional<Vk7SetUpReading> reading;
        std::string refusal;  // why the set-up was not acknowledged
        std::vector<std::string> notes;  // trigger blocks that never trigger
    };
    // One entry per set-up packet, in order, the latest (recentlog.h).
    std::vector<SetUpLogEntry> setUpLog() const;
    // Each set-up packet and each trigger found from now on also as a line of this file, which
    // starts empty (vk7setuplogfile.h).
    void logSetUpsTo(const std::string& path);
    struct MemoryRead {
        uint8_t selector = 0;
        uint32_t address = 0;  // in units of four samples of the whole memory
        std::size_t samples = 0;
    };
    // The sample-memory reads, in order, the latest (recentlog.h).
    std::vector<MemoryRead> memoryReads() const;
    // Where the last measurement's segments began (Vk7Acquisition::segmentStarts).
    std::vector<uint64_t> segmentStarts() const { return acquisition_.segmentStarts(); }
    // The five words of the last acknowledged command 0xF3.
    std::optional<std::array<uint16_t, 5>> ohmOptionConfig() const;

  private:
    bool configureOhmOption(std::span<const uint8_t> words);
    std::shared_ptr<Vk7SetUpLogFile> logFile() const;
    Vk7AcquisitionPlan planOf(const Vk7SetUpReading& reading, double now);
    // Starts the measurement a set-up reads, or, for a slave of a combination, has it wait for the
    // master's start.
    bool begin(const Vk7SetUpReading& reading, double now, std::vector<std::string>& notes, std::string& refusal);
    // In a combination, the measurement of the master's start of that number.
    bool run(const Vk7SetUpReading& reading, double start, const std::shared_ptr<CombinationLink>& link,
             uint64_t startNumber, std::vector<std::string>& notes, std::string& refusal);
    // A slave whose master has started since its set-up starts now.
    void startWaitingSlave();
    // The master's start a waiting slave has waited for, once it came; mutex_ held.
    std::optional<CombinationLink::Start> awaitedMasterStartLocked(const std::shared_ptr<CombinationLink>& link) const;
    ChannelInput inputOf(const Vk7SetUpReading& reading, int channel, double now);
    // stepMutex_ held.
    void raiseHeldEvents();
    // Works out the steady state of what the enabled channels see, ahead of a start.
    void settleInputs(const Vk7SetUpReading& reading, double now);

    const Vk7ScopeModel scope_;
    const EmulatedVk7Generator::TimeSource now_;
    const std::shared_ptr<EmulatedVk7Generator> generator_;
    const std::shared_ptr<EmulatedVk7ClockChip> clockChip_ = std::make_shared<EmulatedVk7ClockChip>();
    EmulatedVk7Converter converter_;
    const std::array<std::shared_ptr<RegisterChip>, 2> frontEnds_;
    const std::array<std::shared_ptr<RegisterChip>, 2> offsetConverters_;
    const std::shared_ptr<RegisterChip> ohmSource_;
    const std::shared_ptr<EmulatedVk7CombiExpander> combiExpander_ = std::make_shared<EmulatedVk7CombiExpander>();
    const std::shared_ptr<CombinationSeat> seat_ = std::make_shared<CombinationSeat>(*this);

    mutable std::mutex mutex_;
    std::map<uint16_t, uint8_t> written_;
    std::map<uint16_t, uint8_t> readView_;
    bool ohmOptionAcknowledged_ = true;
    std::optional<std::array<uint16_t, 5>> ohmOptionConfig_;
    RecentLog<SetUpLogEntry> setUpLog_;
    std::shared_ptr<Vk7SetUpLogFile> setUpLogFile_;
    RecentLog<MemoryRead> memoryReads_;
    std::array<std::shared_ptr<InputSource>, 2> inputs_;
    std::array<std::optional<double>, 2> resistors_;
    double noiseRms_ = 0.0;
    uint64_t noiseSeed_ = 0;
    uint64_t measurements_ = 0;
    double acCorner_ = 10.0;
    int ohmOptionLevel_ = 0;
    bool refuseNextSetUp_ = false;
    // A slave's set-up awaiting the master's start, and the master's starts before it.
    struct SlaveWait {
        Vk7SetUpReading reading;
        uint64_t startsBefore = 0;
    };
    std::optional<SlaveWait> slaveWait_;
    // One advance at a time, held until its events are raised: a set-up or stop takes it first, so
    // that what the measurement went through before the command reaches the event pipe before the
    // command's reply, as the firmware sends it. The pacer's steps let a waiting set-up or stop in
    // first. The events of advanceHoldingEvents not raised yet.
    CallersFirstMutex stepMutex_;
    std::vector<uint8_t> heldEvents_;
    Vk7Acquisition acquisition_;
    Vk7Stream stream_;
};

}  // namespace Marlix::Emulator
