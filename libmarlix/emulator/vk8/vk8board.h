#pragma once
// The emulated VK8 board behind its FX3: the FPGA's registers, the clock chip and converter on the
// firmware's SPI packets, the register-8 sequences with the converter's ready bit, the byte
// channel through which the FPGA reaches the five board units' programming interface, the units
// and the safe-ground monitor on the I2C bus (vk8units.h), and its four differential inputs of
// 2 MOhm at the nodes of a circuit, each with a common-mode voltage, and the sample memory that a
// block start empties and the bulk pipe reads out (vk8samplememory.h). A stream start (register 19
// at 0x82, register 24 with its stream bit) sends the stream's transfers (vk8stream.h) to the
// driver, which cuts them into its blocks; a transfer the host does not take overflows the FPGA's
// FIFO, which ends the stream and queues an event 1. The monitor sees a channel's
// error while its unit has safe ground on and the input's common mode lies above the unit's
// threshold; each error that comes on, or is found again when safe ground is switched on anew,
// queues event byte 8. A block start runs the measurement (vk8acquisition.h) on the board's clock:
// each active channel through its front end (range, bandwidth limit as a first-order low-pass at
// its calibrated corner, coupling, offset) into the converter; register 66 forces its trigger, and
// a completed record fills the sample memory. A channel whose front end selects its resistance
// network, or whose unit's connection-test drive was armed before the start, samples them around
// the knobs' resistor on its input instead (vk8ohminput.h). A scenario's board is moved on by its
// pacer.
//
// Cabled to other VK7 and VK8 instruments, with a start in combined mode (register 24 bit 4), it is
// a member of their combination (combinationlink.h): its clock output (16.369 MHz while the clock
// chip's register 52 holds 0xA9) reaches the others' external clock inputs, and theirs is its
// external reference; a slave (bit 5 clear) waits for the master's start and then samples from that
// instant on, on the combination's grid; its block measurement triggers from the other members' own
// triggers, register 14 then reading bit 2, and its own trigger triggers them. While a set-up asks
// for the synchronisation (byte 111), every active channel shows the combination's sync edge,
// rising on even channels and falling on odd ones, 1000.5 sample periods after the start. In a
// combination of VK8 only, each member samples its inputs the cables' delay (cabling.h) after the
// one before it along the chain, on the clock that reaches it along them; the sync edge comes
// along the same cables and so at the same sample on every member.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/analoguepath.h"
#include "emulator/behindcontroller.h"
#include "emulator/callersfirstmutex.h"
#include "emulator/combinationlink.h"
#include "emulator/circuit.h"
#include "emulator/i2cbus.h"
#include "emulator/recentlog.h"
#include "emulator/scenarioboard.h"
#include "emulator/scheduler.h"
#include "emulator/scenarioclock.h"
#include "emulator/scenariopacer.h"
#include "emulator/vk8/vk8acquisition.h"
#include "emulator/vk8/vk8analoguemodel.h"
#include "emulator/vk8/vk8c2unit.h"
#include "emulator/vk8/vk8clockchip.h"
#include "emulator/vk8/vk8converter.h"
#include "emulator/vk8/vk8samplememory.h"
#include "emulator/setuplogfile.h"
#include "emulator/vk8/vk8setuplog.h"
#include "emulator/vk8/vk8setupreading.h"
#include "emulator/vk8/vk8stream.h"
#include "emulator/vk8/vk8units.h"

namespace Marlix::Emulator {

inline constexpr std::size_t kVk8Units = 5;  // units 1 to 4 the channels, 5 the main unit
inline constexpr double kVk8InputOhms = 2e6;
inline constexpr uint8_t kVk8SafeGroundEvent = 8;
inline constexpr uint8_t kVk8StatusEvent = 1;

// What a bench or scenario sets of the board: the source that drives its circuit, the inputs'
// common-mode voltages and its temperature (the analogue model's unless set).
struct Vk8BoardKnobs : ScenarioBoard {};

// The circuit as it is when it wires the VK8's four inputs; else the four inputs at the source's
// terminal.
Circuit wiredForVk8(const Circuit& circuit);

class Vk8Board : public InstrumentBehind, public CombinationMember {
  public:
    // Throws what AnaloguePath throws for a circuit or source that cannot be modelled, and
    // std::out_of_range for a common mode of an input the board does not have.
    explicit Vk8Board(Vk8AnalogueModel model = {}, const Vk8BoardKnobs& knobs = {}, const Circuit& circuit = {});

    std::string model() const override { return "VK8"; }
    void fpgaConfigured(const StandIn::FpgaHeader& header) override;
    bool readRegisters(uint16_t address, std::span<uint8_t> out) override;
    bool writeRegisters(uint16_t address, std::span<const uint8_t> data) override;
    bool writeSpi(std::span<const uint8_t> packet) override;
    bool writeByteChannel(std::span<const uint8_t> data) override;
    // After the read-out's register writes (register 19 := 0x01, 0x81, register 24 := 0x04): the
    // samples of the channel that register 15 selects from register 25's byte address on, as many
    // 32-bit words as register 20 gives.
    bool readOut(std::span<uint8_t> out) override;
    // The FX2's commands do not reach a board behind an FX3.
    bool setUp(std::span<const uint8_t>) override { return false; }
    bool stop() override { return false; }
    bool forceTrigger() override { return false; }
    // Whether a block measurement or a stream runs.
    bool isPending() override;
    bool readSamples(uint8_t, uint32_t, uint8_t, std::span<uint8_t>) override { return false; }
    bool writeData(std::span<const uint8_t>, std::span<const uint8_t>) override { return false; }
    bool writePeripheral(uint8_t, std::span<const uint8_t>) override { return false; }

    // The units and the monitor on the controller's bus.
    void plugChips(I2cBus& bus);
    // The emulated time of the measurements from now on, moved on by the pacer (scenariopacer.h);
    // until it is set, a clock at real time that nothing moves on.
    void runOn(std::shared_ptr<ScenarioClock> clock, std::unique_ptr<ScenarioPacer> pacer);
    double now() const;
    // Runs the measurement on to the emulated time now and raises an event 1 for each change of
    // register 8, and sends the stream's transfers complete by now. False when nothing changed.
    // A completed record's samples are worked out under none of the board's locks: its registers
    // answer meanwhile. Never call it from inside a controller request.
    bool advance();
    // An edge on "EXT 1" or "EXT 2" (input 0 or 1) at an emulated time, which may lie ahead: a
    // measurement that awaits that input then triggers there.
    void fireExternal(int input, double seconds, bool rising = true);
    const Vk8AnalogueModel& analogueModel() const { return model_; }
    Vk8ChannelUnit& channelUnit(std::size_t channel) { return *channelUnits_.at(channel); }
    Vk8MainUnit& mainUnit() { return *mainUnit_; }
    std::shared_ptr<CombinationPins> combinationPins() override { return mainUnit_; }
    CombinationFamily family() const override { return CombinationFamily::vk8; }
    void joinCombination(const std::shared_ptr<CombinationLink>& link) override { seat_->join(link); }
    void clockArrives(std::optional<double> hertz) override { setExternalReference(hertz.has_value()); }
    Vk8SafeGroundMonitor& monitor() { return *monitor_; }
    // The programming interface of unit 1 to 5 (index 0 to 4).
    Vk8C2Unit& programmingUnit(std::size_t index) { return *units_.at(index); }
    AnaloguePath& path() { return *path_; }
    // The source that drives the circuit from now on (AnaloguePath::setSource); a measurement that
    // waits for its trigger passes the samples that cannot reach it.
    void setSource(const ScenarioSource& source);
    // Volts on both terminals of the channel's input; the monitor looks at once.
    void setCommonMode(uint8_t channel, double volts);
    // Bit c while channel c has safe ground on and a common mode above its threshold.
    uint8_t safeGroundErrors() const;
    // The events 8 the monitor has queued so far.
    uint32_t safeGroundEventsQueued() const;

    // What the board holds now.
    uint8_t fpgaRegister(uint16_t address) const;
    uint8_t clockChipRegister(uint16_t reg) const;
    uint16_t converterRegister(uint8_t reg) const;
    std::optional<Vk8ConverterMode> converterMode() const;
    std::optional<double> converterClock() const;
    bool converterReady() const;
    // The units in the order their resets arrived, 1 to 5.
    std::vector<uint32_t> unitResets() const;
    // The latest set-ups and starts, in order (recentlog.h); a start reads the last block again
    // with the chips as they are then. A scenario that names a set-up log file gets a line for each.
    std::vector<Vk8SetUpLogEntry> setUpLog() const;
    // The latest SPI packets and register-8 values, in order (recentlog.h).
    std::vector<std::vector<uint8_t>> spiPackets() const;
    std::vector<uint8_t> register8Values() const;

    // Knobs: an external clock reference at the board's input; the next n writes to an FPGA
    // register, or the next n converter packets, are refused; the units' channel reports busy for n
    // polls before each byte; the converter never reports ready.
    void setExternalReference(bool present);
    bool externalReference() const;
    void refuseRegisterWrites(uint16_t address, uint32_t count);
    void refuseConverterPackets(uint32_t count);
    void setBusyPolls(uint32_t polls);
    void keepConverterNotReady(bool keep);
    // While stalled, the host takes none of the stream's transfers.
    void stallStream(bool stalled);
    // Words into the sample memory of the last block start, from a sample of a channel's memory
    // on; false for a channel it has not.
    bool writeSampleMemory(uint8_t channel, uint64_t firstSample, std::span<const uint16_t> words);
    // A machine slow to work out a completed record: pause runs once its samples are worked out,
    // before they reach the sample memory.
    void pauseRecordWork(std::function<void()> pause);

  private:
    // Queues event 8 for each error that came on since the last look; a channel whose safe ground
    // was just switched counts as not seen before.
    void checkSafeGround(std::optional<std::size_t> switched);
    Vk8AcquisitionPlan planOf(const Vk8SetUpReading& reading, double start,
                              const std::shared_ptr<CombinationLink>& link = nullptr);
    // Starts the measurement of a reading at an emulated second, in a combination that of the
    // master's start of that number; false, with the refusal, when the acquisition or the stream
    // cannot take it. With the board's lock held.
    bool run(const Vk8SetUpReading& reading, double start, const std::shared_ptr<CombinationLink>& link,
             uint64_t startNumber, std::string& refusal);
    // A slave whose master has started since its start command starts now.
    void startWaitingSlave();
    // Works out a completed measurement's record and writes it into the sample memory, unless a
    // stop or start came meanwhile; true when it did. Under no lock of the board.
    bool takeRecord(const Vk8RecordDue& due, const std::function<void()>& pause);
    // The combination hears of a change of the clock output; under no lock of the board.
    void clockOutputMayHaveChanged();
    InputStageSettings stageOf(const Vk8SetUpReading& reading, uint8_t channel) const;
    ChannelInput inputOf(uint8_t channel, double origin, double sampleFrequency, double cornerHz) const;
    bool answersFromAcquisition(uint16_t address, uint8_t& value) const;
    // The lowest and highest volts at the channel's input under the scenario's source; nothing
    // while the source is not known.
    std::optional<std::pair<double, double>> reachOf(uint8_t channel) const;
    void takeRegister8(uint8_t value);
    // The plain registers; a start's log entry.
    std::optional<Vk8SetUpLogEntry> takeRegisters(uint16_t address, std::span<const uint8_t> data);
    // Each gives the log entry it added.
    const Vk8SetUpLogEntry& takeSetUpBlock(std::span<const uint8_t> block);
    std::optional<Vk8SetUpLogEntry> takeAcquisitionControl(uint8_t value);
    // The block read with what the chips hold now.
    std::optional<Vk8SetUpReading> readSetUp(std::string& refusal) const;
    bool takeItems(std::span<const uint8_t> items);
    std::vector<std::size_t> selectedUnits();
    void unitSelectChanged(uint8_t before, uint8_t after);
    void answer(uint8_t byte);

    const Vk8AnalogueModel model_;
    const std::shared_ptr<AnaloguePath> path_;
    // The units call back into the board; the controller that carries their transfers holds it.
    std::array<std::shared_ptr<Vk8ChannelUnit>, kVk8Channels> channelUnits_;
    const std::shared_ptr<Vk8MainUnit> mainUnit_;
    const std::shared_ptr<Vk8SafeGroundMonitor> monitor_;
    mutable std::mutex safeGroundMutex_;
    uint8_t safeGroundSeen_ = 0;  // under safeGroundMutex_
    uint32_t safeGroundEvents_ = 0;
    mutable std::mutex sourceMutex_;
    std::optional<ScenarioSource> source_;  // under sourceMutex_

    // The pacer's steps of the measurement let the registers' callers in first.
    mutable CallersFirstMutex mutex_;
    std::map<uint16_t, uint8_t> registers_;
    std::array<uint16_t, 2> versionWords_{};
    // Each under its own lock, taken after the board's.
    std::array<std::unique_ptr<Vk8C2Unit>, kVk8Units> units_;
    Vk8ClockChip clockChip_;
    Vk8Converter converter_;
    std::vector<uint32_t> resets_;
    std::vector<uint8_t> answers_;  // what the units said, not yet read
    uint32_t busyLeft_ = 0;
    uint32_t busyPolls_ = 0;
    std::vector<uint8_t> register8_;
    bool ready_ = false;
    bool keepNotReady_ = false;
    bool externalReference_ = false;
    std::map<uint16_t, uint32_t> refusedWrites_;
    uint32_t refusedConverterPackets_ = 0;
    RecentLog<std::vector<uint8_t>> spiPackets_;
    RecentLog<Vk8SetUpLogEntry> setUpLog_;
    std::vector<uint8_t> setUpBlock_;  // the last block written
    uint8_t streamControl_ = 0;  // register 19 as last written
    bool streamStalled_ = false;
    Vk8SampleMemory memory_;
    const std::shared_ptr<SetUpLogFile> setUpLogFile_;  // null: none
    const std::shared_ptr<CombinationSeat> seat_ = std::make_shared<CombinationSeat>(*this);
    // A slave's start awaiting the master's, and the master's starts before it.
    struct SlaveWait {
        Vk8SetUpReading reading;
        uint64_t startsBefore = 0;
    };
    std::optional<SlaveWait> slaveWait_;
    bool clockOutputOn_ = false;  // as last told to the combination
    const std::chrono::steady_clock::time_point built_ = std::chrono::steady_clock::now();
    const double noiseRms_;
    const uint64_t noiseSeed_;
    const std::vector<std::optional<double>> resistors_;  // per channel; none: open
    const double acCornerHz_;
    std::shared_ptr<ScenarioClock> clock_ = std::make_shared<ScenarioClock>(1.0);
    uint64_t measurements_ = 0;
    std::function<void()> recordWorkPause_;  // none: no pause
    Vk8Acquisition acquisition_;
    // Sends without the board's lock, which a stop takes before it waits for a send in progress.
    Vk8Stream stream_;
    // Raises the queued events off the controller's request, which holds the controller's lock.
    // Last: it stops before anything its changes use goes.
    Scheduler events_;
    // Moves the board on; it goes first.
    std::unique_ptr<ScenarioPacer> pacer_;
};

}  // namespace Marlix::Emulator
