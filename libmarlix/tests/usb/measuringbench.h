#pragma once
// The test oscilloscope on the generic emulated instrument, held as a device item holds it, with a
// settings block of its own and a recorder of the oscilloscope's events. The instrument moves on
// only when the test steps it, unless a clock paces it.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "emulator/genericinstrument.h"
#include "emulator/instrumentclock.h"
#include "hardware/oscilloscopesettings.h"
#include "testinstrument/instrumentitem.h"
#include "testinstrument/testinstrument.h"
#include "testinstrument/testoscilloscope.h"
#include "usb/discoverybench.h"
#include "usb/fx2bench.h"
#include "usb/instrumentbench.h"
#include "usb/usbbench.h"

namespace Marlix::Testing {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The oscilloscope events heard, in order, with the transport's streaming flag at each.
struct ScopeEvents {
    struct Heard {
        uint32_t eventId;
        bool streaming;
    };

    static void hear(void* user, AbstractHardware*, uint32_t eventId, uint32_t) {
        auto* self = static_cast<ScopeEvents*>(user);
        std::lock_guard lock(self->mutex);
        self->heard.push_back(Heard{eventId, self->transport != nullptr && self->transport->isStreaming()});
        self->changed.notify_all();
    }
    void listenTo(AbstractHardware& hardware, AbstractUSBIO* io) {
        transport = io;
        hardware.addListener({&ScopeEvents::hear, this});
    }
    void stopListening(AbstractHardware& hardware) { hardware.removeListener({&ScopeEvents::hear, this}); }
    bool waitFor(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return heard.size() >= count; });
    }
    // Waits until the events heard from position from on contain the given ids in that order.
    bool waitForSequence(std::size_t from, std::vector<uint32_t> sequence,
                         std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] {
            std::size_t matched = 0;
            for (std::size_t i = from; i < heard.size() && matched < sequence.size(); ++i) {
                if (heard[i].eventId == sequence[matched])
                    ++matched;
            }
            return matched == sequence.size();
        });
    }
    std::vector<uint32_t> ids() {
        std::lock_guard lock(mutex);
        std::vector<uint32_t> all;
        for (const Heard& h : heard)
            all.push_back(h.eventId);
        return all;
    }
    std::vector<Heard> all() {
        std::lock_guard lock(mutex);
        return heard;
    }

    AbstractUSBIO* transport = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Heard> heard;
};

// A settings block with four channels, all DC on the 2 V range; channels 0 and 1 enabled.
struct ScopeSettings {
    ScopeSettings() {
        for (auto& channel : channels) {
            channel.coupling = 0;
            channel.rangeIndex = 1;
            settings.channelSettings.push_back(&channel);
        }
        channels[0].enabled = true;
        channels[1].enabled = true;
        settings.resolution = 16;
        settings.triggerHoldOffCount = UINT64_MAX;
        // The instrument waits for the trigger the test places.
        settings.triggerTimeOut = -1;
    }
    ScopeSettings(const ScopeSettings&) = delete;
    ScopeSettings& operator=(const ScopeSettings&) = delete;

    std::array<OscilloscopeChannelSettings, kTestScopeChannels> channels;
    OscilloscopeSettings settings;
};

// The generic instrument's ramp on channel 0 and, unless asked otherwise, constants on the others.
inline std::shared_ptr<Emulator::GenericInstrument> genericInstrument() {
    auto instrument = std::make_shared<Emulator::GenericInstrument>();
    instrument->setSource(0, std::make_shared<Emulator::RampSource>());
    instrument->setSource(1, std::make_shared<Emulator::ConstantSource>(0xB1B1));
    instrument->setSource(2, std::make_shared<Emulator::ConstantSource>(0xC2C2));
    instrument->setSource(3, std::make_shared<Emulator::ConstantSource>(0xD3D3));
    return instrument;
}

inline Emulator::Fx2Setup genericSetup(uint32_t serialNumber) {
    Emulator::Fx2Setup setup;
    setup.firmware = kVk7Firmware;
    Emulator::EepromContent content = instrumentEeprom();
    content.serialNumber = serialNumber;
    setup.eeprom = Emulator::fx2EepromImage(content);
    return setup;
}

// Plugs an FX2 instrument with the generic instrument behind its controller; it takes the cables
// laid at its serial number, on its combination lines too unless the bench leaves its expander out.
inline std::shared_ptr<Emulator::EmulatedDevice> plugGeneric(
    InstrumentBus& bus, std::shared_ptr<Emulator::GenericInstrument> generic, uint16_t packetSize = 512,
    uint32_t serialNumber = instrumentEeprom().serialNumber) {
    bus.bus->cabling().attach(serialNumber, generic);
    auto controller = std::make_shared<Emulator::EmulatedFx2>(genericSetup(serialNumber), generic);
    if (bus.genericCombiExpander) {
        controller->i2c().plug(Emulator::kVk7CombiExpanderAddress, generic->combiExpander());
        bus.bus->cabling().attachLines(serialNumber, generic->combiExpander());
    }
    bus.fx2.push_back(controller);
    Emulator::InstrumentConfig config = instrument(versionOf(8, 1, 0, 0), packetSize, kVk7UsbId);
    config.serialNumber = std::to_string(serialNumber);
    return Emulator::EmulatedFx2::plug(*bus.bus, config, controller);
}

struct MeasuringBench {
    explicit MeasuringBench(uint16_t packetSize = 512,
                            InstrumentFactory createDevice = createMeasuringDeviceFX2)
        : device(plugGeneric(bus, generic, packetSize)) {
        item.emplace(*bus.bus, *device, createUSBIOSimpleDriverFX2, createDevice);
        scope = dynamic_cast<TestOscilloscopeFX2*>(item->oscilloscope.get());
        events.listenTo(*scope, item->transport.get());
    }
    ~MeasuringBench() {
        if (scope != nullptr)
            events.stopListening(*scope);
        clock.reset();
        // Its event thread may hold the transport for a delivery and end with it later: at the
        // process's exit that is after the library joined the threads that ended themselves.
        ObjectRef<AbstractUSBIO> transport = item->transport;
        item.reset();
        releaseTransport(transport);
    }
    MeasuringBench(const MeasuringBench&) = delete;
    MeasuringBench& operator=(const MeasuringBench&) = delete;

    // The FX2 commands sent since the log was cleared.
    std::vector<Bytes> commands() const { return fx2CommandsOf(*device); }
    std::size_t logged(uint32_t code, bool result = true) const {
        std::size_t count = 0;
        for (const auto& request : device->requestLog())
            count += request.code == code && request.result == result ? 1 : 0;
        return count;
    }
    void pace(double timeScale) { clock.emplace(generic, timeScale); }

    // Starts the settings' channels at 1 MHz; false when the oscilloscope refused.
    bool start(uint32_t measureMode, uint64_t recordLength, double preSampleRatio = 0.0) {
        OscilloscopeSettings& block = settings.settings;
        block.measureMode = measureMode;
        block.recordLength = recordLength;
        block.preSampleRatio = preSampleRatio;
        block.sampleFrequency = 1e6;
        return scope->start(&block, false);
    }

    InstrumentBus bus;
    std::shared_ptr<Emulator::GenericInstrument> generic = genericInstrument();
    std::shared_ptr<Emulator::EmulatedDevice> device;
    std::optional<InstrumentItem> item;
    TestOscilloscopeFX2* scope = nullptr;
    ScopeEvents events;
    ScopeSettings settings;
    std::optional<Emulator::InstrumentClock> clock;
};

}  // namespace Marlix::Testing
