#pragma once
// The emulated VK8 board behind its FX3: the FPGA's registers, the clock chip and converter on the
// firmware's SPI packets, the register-8 sequences with the converter's ready bit, and the byte
// channel through which the FPGA reaches the five board units' programming interface.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/behindcontroller.h"
#include "emulator/vk8/vk8clockchip.h"
#include "emulator/vk8/vk8converter.h"

namespace Marlix::Emulator {

inline constexpr std::size_t kVk8Units = 5;  // units 1 to 4 the channels, 5 the main unit

class Vk8Board : public InstrumentBehind {
  public:
    std::string model() const override { return "VK8"; }
    void fpgaConfigured(const StandIn::FpgaHeader& header) override;
    bool readRegisters(uint16_t address, std::span<uint8_t> out) override;
    bool writeRegisters(uint16_t address, std::span<const uint8_t> data) override;
    bool writeSpi(std::span<const uint8_t> packet) override;
    bool writeByteChannel(std::span<const uint8_t> data) override;
    // The FX2's commands do not reach a board behind an FX3.
    bool setUp(std::span<const uint8_t>) override { return false; }
    bool stop() override { return false; }
    bool forceTrigger() override { return false; }
    bool isPending() override { return false; }
    bool readSamples(uint8_t, uint32_t, uint8_t, std::span<uint8_t>) override { return false; }
    bool writeData(std::span<const uint8_t>, std::span<const uint8_t>) override { return false; }
    bool writePeripheral(uint8_t, std::span<const uint8_t>) override { return false; }

    // What the board holds now.
    uint8_t fpgaRegister(uint16_t address) const;
    uint8_t clockChipRegister(uint16_t reg) const;
    uint16_t converterRegister(uint8_t reg) const;
    std::optional<Vk8ConverterMode> converterMode() const;
    std::optional<double> converterClock() const;
    bool converterReady() const;
    // The units in the order their resets arrived, 1 to 5.
    std::vector<uint32_t> unitResets() const;
    // Every SPI packet and register-8 value, in order.
    std::vector<std::vector<uint8_t>> spiPackets() const;
    std::vector<uint8_t> register8Values() const;

    // Knobs: an external clock reference at the board's input; the next n writes to an FPGA
    // register, or the next n converter packets, are refused; the units' channel reports busy for n
    // polls before each byte; the converter never reports ready.
    void setExternalReference(bool present);
    void refuseRegisterWrites(uint16_t address, uint32_t count);
    void refuseConverterPackets(uint32_t count);
    void setBusyPolls(uint32_t polls);
    void keepConverterNotReady(bool keep);

  private:
    struct Unit {
        uint8_t address = 0;  // the programming interface's register the next data go to
        std::array<uint8_t, 256> registers{};
    };

    void takeRegister8(uint8_t value);
    bool takeItems(std::span<const uint8_t> items);
    std::vector<Unit*> selectedUnits();
    void answer(uint8_t byte);

    mutable std::mutex mutex_;
    std::map<uint16_t, uint8_t> registers_;
    std::array<uint16_t, 2> versionWords_{};
    Vk8ClockChip clockChip_;
    Vk8Converter converter_;
    std::array<Unit, kVk8Units> units_{};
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
    std::vector<std::vector<uint8_t>> spiPackets_;
};

}  // namespace Marlix::Emulator
