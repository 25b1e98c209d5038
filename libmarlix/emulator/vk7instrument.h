#pragma once
// The emulated VK7 behind its FX2 controller. Its FPGA keeps what was written; registers 8 and 21
// read the low bytes of the configured image's version words 0 and 1, and registers 1 and 2, which
// the oscilloscope writes as settings and reads back as trigger phases and trigger address, keep a
// read view of their own. The generator takes its registers, its waveform memory and its chips on
// the I2C bus; the clock chip is shared with the oscilloscope, whose converter sits behind the
// peripheral port and whose front ends, offset and resistance-source converters and combination
// port expander sit on the I2C bus. Register 76 (and 77) reads the board temperature as a signed
// 16-bit value in 1/256 °C. Every set-up packet is read, against the registers, the clock chip's
// lock and the front ends, into the measurement the instrument would run, and logged; the
// measuring side that runs it is not built yet, so the set-up and the other measuring commands are
// refused.
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/behindcontroller.h"
#include "emulator/vk7clockchip.h"
#include "emulator/vk7converter.h"
#include "emulator/vk7setupreading.h"
#include "emulator/vk7generator.h"
#include "emulator/vk7wordchip.h"

namespace Marlix::Emulator {

class EmulatedVk7 : public InstrumentBehind {
  public:
    EmulatedVk7(Vk7GeneratorModel model, EmulatedVk7Generator::TimeSource now,
                Vk7ConverterModel converter = Vk7ConverterModel::standard());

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
    bool writeData(std::span<const uint8_t> begin, std::span<const uint8_t> data) override;
    bool writePeripheral(uint8_t target, std::span<const uint8_t> data) override;
    bool configureOhmOption(std::span<const uint8_t> words) override;

    // The generator's chips, the clock chip and the oscilloscope's chips.
    void plugChips(I2cBus& bus);
    // Ends a counted burst whose time has come with event byte 7; false when none had. Never call it
    // from inside a controller request.
    bool advance();

    void setReadView(uint16_t address, uint8_t value);
    uint8_t writtenRegister(uint16_t address) const;
    EmulatedVk7Generator& generator() { return *generator_; }
    EmulatedVk7ClockChip& clockChip() { return *clockChip_; }
    EmulatedVk7Converter& converter() { return converter_; }
    EmulatedVk7WordChip& frontEndChip(int channel) { return *frontEnds_.at(channel); }
    Vk7FrontEndState frontEnd(int channel) const;
    EmulatedVk7WordChip& offsetConverter(int channel) { return *offsetConverters_.at(channel); }
    EmulatedVk7WordChip& ohmSourceConverter() { return *ohmSource_; }
    EmulatedVk7CombiExpander& combiExpander() { return *combiExpander_; }

    // The board temperature, at first the converter's calibration temperature; the register
    // saturates at the ends of its range.
    void setTemperature(double celsius);
    // Knob: command 0xF3 is acknowledged (the default) or not.
    void setOhmOptionAcknowledged(bool acknowledged);
    struct SetUpLogEntry {
        std::vector<uint8_t> packet;  // as it arrived
        bool accepted = false;        // the instrument's answer
        std::optional<Vk7SetUpReading> reading;
        std::string refusal;  // why there is no reading
    };
    // One entry per set-up packet, in order.
    std::vector<SetUpLogEntry> setUpLog() const;
    // The five words of the last acknowledged command 0xF3.
    std::optional<std::array<uint16_t, 5>> ohmOptionConfig() const;

  private:
    const std::shared_ptr<EmulatedVk7Generator> generator_;
    const std::shared_ptr<EmulatedVk7ClockChip> clockChip_ = std::make_shared<EmulatedVk7ClockChip>();
    EmulatedVk7Converter converter_;
    const std::array<std::shared_ptr<EmulatedVk7WordChip>, 2> frontEnds_;
    const std::array<std::shared_ptr<EmulatedVk7WordChip>, 2> offsetConverters_;
    const std::shared_ptr<EmulatedVk7WordChip> ohmSource_;
    const std::shared_ptr<EmulatedVk7CombiExpander> combiExpander_ = std::make_shared<EmulatedVk7CombiExpander>();

    mutable std::mutex mutex_;
    std::map<uint16_t, uint8_t> written_;
    std::map<uint16_t, uint8_t> readView_;
    bool ohmOptionAcknowledged_ = true;
    std::optional<std::array<uint16_t, 5>> ohmOptionConfig_;
    std::vector<SetUpLogEntry> setUpLog_;
};

}  // namespace Marlix::Emulator
