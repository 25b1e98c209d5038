#pragma once
// The VK1 oscilloscope object on a plain FX2 instrument served to the driver port in-process: its
// FPGA registers, and every raw command and set-up it is sent; with raw EEPROM images of known
// word tables.
#include <atomic>
#include <cstdint>
#include <vector>

#include "emulator/vk1/vk1eeprom.h"
#include "emulator/vk1/vk1generatormodel.h"
#include "hardware/oscilloscopesettings.h"
#include "hardware/triggersettings.h"
#include "models/vk1/fpgareloadvk1.h"
#include "models/vk1/hardwareoscilloscopevk1.h"
#include "usb/fx2bench.h"

namespace Marlix::Testing {

constexpr uint32_t kVk1Serial = 13001;
constexpr uint64_t kVk1Firmware = versionOf(2, 2, 12, 0);

// Word tables around the 2 V range (position 3, entry 6): offsets a = 0x7080 and b = 0x6040 on
// channel 0, gain 0x0312 on channel 1. The 8-bit gains have a high byte of 1, raised to 2 when sent.
// The generator's fields are those of the emulator's standard generator.
inline Emulator::Vk1EepromContent vk1Content(Emulator::Vk1ResistanceFormat format = Emulator::Vk1ResistanceFormat::None) {
    Emulator::Vk1EepromContent c;
    c.type = 8;
    c.serialNumber = kVk1Serial;
    c.pcbMinor = 3;
    c.calibrationYear = 2026;
    c.calibrationMonth = 12;
    c.calibrationDay = 13;
    c.maxSampleFrequency = 50e6f;
    for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < 12; ++i) {
            c.offsetWordsA[ch][i] = static_cast<uint16_t>(0x7080 + 0x100 * (i - 6) + 0x10 * ch);
            c.offsetWordsB[ch][i] = static_cast<uint16_t>(0x6040 + 0x10 * (i - 6) + 0x200 * ch);
            c.gainWords[ch][i] = static_cast<uint16_t>(0x0312 + 0x20 * (i - 6) + 0x100 * (1 - ch));
            c.gainWords8[ch][i] = static_cast<uint16_t>(0x0180 + 0x10 * i + ch);
        }
    }
    c.format = format;
    c.generator = Emulator::Vk1GeneratorModel::standard().fields();
    if (format == Emulator::Vk1ResistanceFormat::Format1) {
        c.variantByte = 1;
        c.resistance = {{{1000, 100, 1000000, 3000}, {1000, 100, 1000000, 3000}}};
    } else if (format == Emulator::Vk1ResistanceFormat::Format2) {
        c.variantByte = 2;
        c.resistance = {{{1000, 100000, 1000000, 30000}, {1000, 100000, 1000000, 30000}}};
    }
    return c;
}

// Opens to the tests the channel states a start leaves and the post-processing.
class BenchOscilloscopeVK1 final : public HardwareOscilloscopeVK1 {
  public:
    BenchOscilloscopeVK1(const ObjectRef<FX2>& controller, const EepromVK1& eeprom)
        : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
          HardwareOscilloscopeVK1(controller, eeprom) {}
    using HardwareOscilloscopeVK1::imageIndex;
    using HardwareOscilloscopeVK1::postProcessData;
    const UsbChannelState& state(std::size_t channel) const { return channelStates().at(channel); }
    uint32_t rangeIndex(std::size_t channel) const { return rangeIndexes.at(channel); }
    uint32_t currentRawType() const { return rawType(); }
};

// Stands in for the generator: counts the image loads it is told of.
class CountingFollower final : public FpgaReloadFollowerVK1 {
  public:
    void restoreAfterFpgaLoad() override { calls.fetch_add(1); }
    std::atomic<int> calls{0};

  private:
    ~CountingFollower() override = default;
};

// Block mode at 12 bits, 1 MHz, 10 000 samples, no pre-samples, time-out 0.1 s; both channels DC
// on the 2 V range, channel 1 rising at 0.5 with hysteresis 0.05.
struct Vk1Start {
    Vk1Start() {
        settings.measureMode = kMeasureModeBlock;
        settings.resolution = 12;
        settings.resolutionIndex = 1;
        settings.sampleFrequency = 1e6;
        settings.recordLength = 10000;
        settings.preSampleRatio = 0;
        settings.triggerHoldOffCount = UINT64_MAX;
        settings.triggerTimeOut = 0.1;
        for (OscilloscopeChannelSettings* channel : {&channel0, &channel1}) {
            channel->enabled = true;
            channel->coupling = 0;
            channel->rangeIndex = 3;
            channel->triggerKind = 0;
            channel->triggerLevels[0] = 0.5;
            channel->triggerHystereses[0] = 0.05;
        }
        channel1.triggerEnabled = true;
        settings.channelSettings = {&channel0, &channel1};
        for (TriggerInputSettings& input : inputs)
            settings.triggerInputSettings.push_back(&input);
    }
    Vk1Start(const Vk1Start&) = delete;
    Vk1Start& operator=(const Vk1Start&) = delete;

    void useResolution(uint32_t index) {
        static constexpr uint8_t kBits[] = {8, 12, 14, 16};
        settings.resolutionIndex = index;
        settings.resolution = kBits[index];
    }

    OscilloscopeChannelSettings channel0;
    OscilloscopeChannelSettings channel1;
    TriggerInputSettings inputs[4]{};
    OscilloscopeSettings settings;
};

struct Vk1Bench : Fx2Bench {
    explicit Vk1Bench(const Emulator::Vk1EepromContent& content = vk1Content())
        : Fx2Bench(kVk1Firmware, "VK1", Emulator::vk1EepromImage(content)) {
        const uint8_t versionHigh[2] = {0x34, 0x12};
        instrument->writeRegisters(7, versionHigh);
        const uint8_t versionLow[1] = {0x56};
        instrument->writeRegisters(9, versionLow);
        controllerObject();
    }
    ~Vk1Bench() { scope = nullptr; }

    BenchOscilloscopeVK1& build() {
        const ObjectRef<EepromVK1> eeprom = readEepromVK1(*fx2);
        scope = ObjectRef<BenchOscilloscopeVK1>(new BenchOscilloscopeVK1(fx2, *eeprom));
        device->clearRequestLog();
        return *scope;
    }

    // Commands of the code since the log was last cleared.
    std::vector<Bytes> commandsOf(uint8_t code) const {
        std::vector<Bytes> out;
        for (const Bytes& sent : commands()) {
            if (sent[0] == code)
                out.push_back(sent);
        }
        return out;
    }
    std::vector<Bytes> frontEndCommands() const {
        std::vector<Bytes> out;
        for (const Bytes& sent : commands()) {
            if (sent[0] == 0xF0 || sent[0] == 0xF1)
                out.push_back(sent);
        }
        return out;
    }
    int imageLoads() const { return static_cast<int>(commandsOf(0x10).size()); }
    // The set-up packets the instrument took, in order.
    std::vector<Bytes> setUps() const {
        std::vector<Bytes> out;
        for (const Bytes& packet : instrument->received()) {
            if (packet.size() == 34)
                out.push_back(packet);
        }
        return out;
    }
    void setRegister(uint16_t address, std::vector<uint8_t> bytes) { instrument->writeRegisters(address, bytes); }

    ObjectRef<BenchOscilloscopeVK1> scope;
};

}  // namespace Marlix::Testing
