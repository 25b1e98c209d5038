#pragma once
// The RN4 oscilloscope object on a plain FX2 instrument served to the driver port in-process: its
// port expander on the I2C bus, its FPGA registers, and every command and set-up it is sent; with
// calibration trees written by hand.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/iffchunk.h"
#include "emulator/i2cbus.h"
#include "hardware/oscilloscopesettings.h"
#include "models/eepromtree.h"
#include "models/rn4/frontendrn4.h"
#include "models/rn4/hardwareoscilloscopern4.h"
#include "usb/fx2bench.h"

namespace Marlix::Testing {

constexpr uint32_t kRn4Serial = 18001;

// Gains 0x2100 + 0x111 x range, offsets 0x8000 - 0x101 x range; block 50 MHz, stream 5 MHz.
struct Rn4Tree {
    Rn4Tree() {
        std::vector<uint8_t> identity(34, 0);
        identity[2] = 0x34;  // vendor id 0x1234
        identity[3] = 0x12;
        std::memcpy(identity.data() + 4, &kRn4Serial, 4);
        identity[14] = 0xEA;  // 2026-12-13
        identity[15] = 0x07;
        identity[16] = 12;
        identity[18] = 13;
        raw(*root, "EIDT", identity);
        scope = root->addContainer(kRiffTag, chunkId("ESCP"));
        number(*scope, "ESFB", 50e6);
        number(*scope, "ESFS", 5e6);
        channel = scope->addContainer(kRiffTag, chunkId("ECHN"));
        number(*channel, "NUM ", uint32_t{0});
        std::vector<uint16_t> gains;
        std::vector<uint16_t> offsets;
        for (uint16_t range = 0; range < 12; ++range) {
            gains.push_back(gain(range));
            offsets.push_back(offset(range));
        }
        words(*channel, "EGAI", gains);
        words(*channel, "EOFF", offsets);
    }

    static uint16_t gain(uint32_t range) { return static_cast<uint16_t>(0x2100 + 0x111 * range); }
    static uint16_t offset(uint32_t range) { return static_cast<uint16_t>(0x8000 - 0x101 * range); }

    static void raw(IffChunk& parent, const char (&id)[5], const std::vector<uint8_t>& bytes) {
        parent.setChunkData(chunkId(id), bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    template <typename T>
    static void number(IffChunk& parent, const char (&id)[5], T value) {
        std::vector<uint8_t> bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        raw(parent, id, bytes);
    }
    static void words(IffChunk& parent, const char (&id)[5], const std::vector<uint16_t>& list) {
        std::vector<uint8_t> bytes(list.size() * 2);
        std::memcpy(bytes.data(), list.data(), bytes.size());
        raw(parent, id, bytes);
    }
    std::vector<uint8_t> bytes() const { return serializedTree(*root); }

    std::unique_ptr<IffChunk> root = std::make_unique<IffChunk>(kRiffTag, chunkId("EINS"));
    IffChunk* scope = nullptr;
    IffChunk* channel = nullptr;
};

// Opens to the tests the channel state a start leaves and the front-end write.
class BenchOscilloscopeRN4 final : public HardwareOscilloscopeRN4 {
  public:
    BenchOscilloscopeRN4(const ObjectRef<FX2>& controller, const EepromIFF& eeprom)
        : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
          HardwareOscilloscopeRN4(controller, eeprom) {}
    using HardwareOscilloscopeRN4::setFrontEnd;
    const UsbChannelState& state() const { return channelStates().at(0); }
    uint32_t rangeIndex() const { return rangeIndexes.at(0); }
};

// The settings block of a start: block mode, 1 MHz, 10 000 samples, half of them before a rising
// trigger at 0.5 with hysteresis 0.05 on the 2 V range, DC, hold-off of all pre-samples, 0.1 s.
struct Rn4Start {
    Rn4Start() {
        settings.measureMode = kMeasureModeBlock;
        settings.resolution = 10;
        settings.sampleFrequency = 1e6;
        settings.recordLength = 10000;
        settings.preSampleRatio = 0.5;
        settings.triggerHoldOffCount = UINT64_MAX;
        settings.triggerTimeOut = 0.1;
        channel.enabled = true;
        channel.coupling = 0;
        channel.rangeIndex = 3;
        channel.triggerEnabled = true;
        channel.triggerKind = 0;
        channel.triggerLevels[0] = 0.5;
        channel.triggerHystereses[0] = 0.05;
        settings.channelSettings = {&channel};
    }
    Rn4Start(const Rn4Start&) = delete;
    Rn4Start& operator=(const Rn4Start&) = delete;

    OscilloscopeChannelSettings channel;
    OscilloscopeSettings settings;
};

struct Rn4Bench : Fx2Bench {
    explicit Rn4Bench(uint16_t fpgaVersion = 0x0102) : Fx2Bench(versionOf(2, 2, 16, 0), "RN4") {
        const uint8_t version[2] = {static_cast<uint8_t>(fpgaVersion), static_cast<uint8_t>(fpgaVersion >> 8)};
        instrument->writeRegisters(1, version);
        controller->i2c().plug(kExpanderAddressRN4, expander);
        controllerObject();
    }
    ~Rn4Bench() { scope = nullptr; }

    BenchOscilloscopeRN4& build(const std::vector<uint8_t>& tree = Rn4Tree().bytes()) {
        scope = ObjectRef<BenchOscilloscopeRN4>(new BenchOscilloscopeRN4(fx2, *eepromOf(tree)));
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
    std::vector<Bytes> frontEndPackets() const { return commandsOf(0x24); }
    // The set-up packets the instrument took, in order.
    std::vector<Bytes> setUps() const {
        std::vector<Bytes> out;
        for (const Bytes& packet : instrument->received()) {
            if (packet.size() == 27)
                out.push_back(packet);
        }
        return out;
    }
    void setRegister(uint16_t address, std::vector<uint8_t> bytes) { instrument->writeRegisters(address, bytes); }

    std::shared_ptr<Emulator::I2cRegisterDevice> expander = std::make_shared<Emulator::I2cRegisterDevice>();
    ObjectRef<BenchOscilloscopeRN4> scope;
};

}  // namespace Marlix::Testing
