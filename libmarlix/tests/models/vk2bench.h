#pragma once
// The VK2's device factory on the emulated VK2 behind an emulated FX2, served to the driver port
// in-process, on an emulated clock the test moves: the objects the factory builds, the requests it
// sent in order, and the emulated instrument's front end, registers and set-up log.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "emulator/vk2/vk2board.h"
#include "emulator/vk2/vk2instrument.h"
#include "hardware/oscilloscopesettings.h"
#include "hardware/triggersettings.h"
#include "models/fx2factorybench.h"
#include "models/vk2/devicefactoryvk2.h"
#include "models/vk2/hardwarei2chostvk2.h"
#include "models/vk2/hardwareoscilloscopevk2.h"
#include "models/vk2/productvk2.h"

namespace Marlix::Testing {

struct Vk2BenchOptions {
    bool differential = false;
    int offsetType = 2;
    Emulator::Vk2BoardModel board = Emulator::Vk2BoardModel::standard(2);
    Emulator::Vk2EepromContent content = defaultContent();

    static Emulator::Vk2EepromContent defaultContent() {
        Emulator::Vk2EepromContent content;
        content.serialNumber = 15001;
        content.year = 2026;
        content.month = 12;
        content.day = 14;
        return content;
    }
};

class Vk2Bench {
  public:
    using Make = std::function<std::shared_ptr<Emulator::EmulatedVk2>(Emulator::EmulatedVk2::TimeSource,
                                                                       const Vk2BenchOptions&)>;
    // make builds the emulated instrument, a variant of it where a test needs one.
    explicit Vk2Bench(Vk2BenchOptions options = {}, const Make& make = {})
        : vk2(make ? make(timeSource(), options)
                   : std::make_shared<Emulator::EmulatedVk2>(timeSource(), options.offsetType, options.board)),
          bench(instrumentOf(options, vk2)) {}

    void create() { bench.create(); }
    HardwareOscilloscopeVK2& scope() { return dynamic_cast<HardwareOscilloscopeVK2&>(*bench.oscilloscope); }
    AbstractHardware& i2cHost() { return *bench.i2cHost; }

    // The command packets of command 0x24 the controller was sent, in order, with their reply lengths.
    struct Peripheral {
        std::vector<uint8_t> packet;
        uint32_t replyLength;
    };
    std::vector<Peripheral> peripheralPackets() const {
        std::vector<Peripheral> packets;
        for (const Emulator::LoggedRequest& r : bench.device->requestLog())
            if (r.code == IOCTL_USBIO_FX2_COMMAND && !r.input.empty() && r.input[0] == 0x24)
                packets.push_back({r.input, r.outputLength});
        return packets;
    }
    // Runs the emulated measurement on by the given emulated seconds.
    void pass(double seconds) {
        clock->store(clock->load() + seconds);
        vk2->advance();
    }

    const std::shared_ptr<std::atomic<double>> clock = std::make_shared<std::atomic<double>>(1.0);
    const std::shared_ptr<Emulator::EmulatedVk2> vk2;
    Fx2FactoryBench bench;

  private:
    Emulator::EmulatedVk2::TimeSource timeSource() const {
        return [clock = clock] { return clock->load(); };
    }
    static Fx2FactoryBench::Instrument instrumentOf(const Vk2BenchOptions& options,
                                                    const std::shared_ptr<Emulator::EmulatedVk2>& vk2) {
        Emulator::EepromContent content;
        content.modelImage = Emulator::vk2EepromImage(options.board, options.content);
        return {createDeviceVK2, options.differential ? productVK2D() : productVK2(), vk2, content,
                versionOf(2, 2, 12, 0), instrument(versionOf(8, 1, 0, 0), 512, options.differential ? 0x0F : 0x0B)};
    }
};

// A settings block of four channels and the trigger input, as the front object keeps it.
struct Vk2Start {
    Vk2Start() {
        settings.measureMode = kMeasureModeBlock;
        settings.resolution = 16;
        settings.clockSource = 1;
        settings.sampleFrequency = 195312.5;
        settings.recordLength = 12500;
        settings.triggerHoldOffCount = UINT64_MAX;
        settings.triggerTimeOut = 0.1;
        for (OscilloscopeChannelSettings& channel : channels) {
            channel.enabled = true;
            channel.coupling = 0;
            channel.rangeIndex = 3;
            settings.channelSettings.push_back(&channel);
        }
        channels[0].triggerEnabled = true;
        channels[0].triggerLevels[0] = 0.5;
        channels[0].triggerHystereses[0] = 0.05;
        settings.triggerInputSettings.push_back(&external);
    }
    Vk2Start(const Vk2Start&) = delete;
    Vk2Start& operator=(const Vk2Start&) = delete;

    OscilloscopeSettings settings;
    OscilloscopeChannelSettings channels[4];
    TriggerInputSettings external;
};

}  // namespace Marlix::Testing
