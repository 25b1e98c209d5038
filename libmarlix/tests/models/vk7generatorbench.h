#pragma once
// The VK7 generator object on an emulated VK7 behind its FX2 controller, reached through the driver
// port as the library reaches an instrument, with the calibration the emulator writes or a tree the
// test builds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "base/eeprom.h"
#include "base/iffchunk.h"
#include "emulator/bus.h"
#include "emulator/drivertableadapter.h"
#include "emulator/eepromimage.h"
#include "emulator/emulatedfx2.h"
#include "emulator/vk7/vk7generatorcalibration.h"
#include "emulator/vk7/vk7instrument.h"
#include "hardware/generatorsettings.h"
#include "models/eepromtree.h"
#include "models/vk7/hardwaregeneratorvk7.h"
#include "platform/driverport.h"
#include "usb/fx2.h"
#include "usb/usbbench.h"
#include "usb/usbiosimpledriverfx2.h"

namespace Marlix::Testing {

inline std::vector<uint8_t> vk7CalibrationTree(const Emulator::Vk7CalibrationOptions& options = {},
                                               const Emulator::Vk7GeneratorModel& model = {}) {
    Emulator::EepromContent content;
    content.serialNumber = 27001;
    Emulator::addVk7GeneratorCalibration(content, model, options);
    return Emulator::identityTree(content);
}

// A calibration tree written by hand, for tables whose codes the test must know.
// Range gain codes 0, 390, ..., 3900, 4095 in every range, offset codes 100 + 160 k at -12 + k
// volts, fine offsets centred, and nothing optional.
struct HandTree {
    HandTree() {
        std::vector<uint8_t> identity(34, 0);
        root->addChild(std::make_unique<IffChunk>(chunkId("EIDT"), identity.data(), 34));
        generator = root->addContainer(kRiffTag, chunkId("EGEN"));
        codes("EFOF", std::vector<uint16_t>(25, 0x800));
        std::vector<uint16_t> coarse(25);
        for (uint16_t k = 0; k < 25; ++k)
            coarse[k] = static_cast<uint16_t>(100 + 160 * k);  // 160 codes per volt
        codes("EOFF", coarse);
        std::vector<uint16_t> gain(36);
        for (std::size_t i = 0; i < 36; ++i)
            gain[i] = static_cast<uint16_t>(i % 12 == 11 ? 4095 : 390 * (i % 12));
        codes("EGAI", gain);
    }
    // Stored shifted left by 4, as the instrument keeps converter codes.
    void codes(const char (&id)[5], const std::vector<uint16_t>& values) {
        std::vector<uint8_t> bytes;
        for (const uint16_t value : values) {
            const auto stored = static_cast<uint16_t>(value << 4);
            bytes.insert(bytes.end(), {static_cast<uint8_t>(stored), static_cast<uint8_t>(stored >> 8)});
        }
        raw(id, bytes);
    }
    void doubles(const char (&id)[5], const std::vector<double>& values) {
        std::vector<uint8_t> bytes(values.size() * 8);
        std::memcpy(bytes.data(), values.data(), bytes.size());
        raw(id, bytes);
    }
    void raw(const char (&id)[5], const std::vector<uint8_t>& bytes) {
        generator->setChunkData(chunkId(id), bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    std::vector<uint8_t> bytes() const { return serializedTree(*root); }

    std::unique_ptr<IffChunk> root = std::make_unique<IffChunk>(kRiffTag, chunkId("EINS"));
    IffChunk* generator = nullptr;
};

// The hardware events an object raised, in order, for a test that waits for them.
struct HeardEvents {
    static void hear(void* user, AbstractHardware*, uint32_t eventId, uint32_t) {
        auto* heard = static_cast<HeardEvents*>(user);
        std::lock_guard lock(heard->mutex);
        heard->events.push_back(eventId);
        heard->changed.notify_all();
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return events.size() >= count; });
    }
    std::vector<uint32_t> all() {
        std::lock_guard lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> events;
};

class Vk7GeneratorBench {
  public:
    explicit Vk7GeneratorBench(Emulator::Vk7GeneratorModel model = {},
                               Emulator::Vk7ScopeModel scope = Emulator::Vk7ScopeModel::standard())
        : vk7(std::make_shared<Emulator::EmulatedVk7>(model, [this] { return time.load(); }, scope)) {
        driverUseTable(Emulator::driverTableFor(bus));
        Emulator::Fx2Setup setup;
        setup.firmware = versionOf(2, 2, 12, 0);
        controller = std::make_shared<Emulator::EmulatedFx2>(std::move(setup), vk7);
        vk7->plugChips(controller->i2c());
        device = Emulator::EmulatedFx2::plug(*bus, Testing::instrument(), controller);
        transport = createUSBIOSimpleDriverFX2(driverOpen(bus->pathOf(*device)));
        fx2 = ObjectRef<FX2>(new FX2(ObjectRef<AbstractUSBIOFX2>(dynamic_cast<AbstractUSBIOFX2*>(transport.get()))));
    }
    ~Vk7GeneratorBench() {
        generator = nullptr;
        fx2 = nullptr;
        releaseTransport(transport);
        driverUseTable(MarlixDriverTable{});
    }
    Vk7GeneratorBench(const Vk7GeneratorBench&) = delete;
    Vk7GeneratorBench& operator=(const Vk7GeneratorBench&) = delete;

    HardwareGeneratorVK7& build(const std::vector<uint8_t>& tree = vk7CalibrationTree()) {
        generator = ObjectRef<HardwareGeneratorVK7>(new HardwareGeneratorVK7(fx2, *eepromOf(tree)));
        return *generator;
    }

    // Burst ends reach the listener over the event pipe; stopHearing takes it out before it goes.
    void hearEvents(HeardEvents& heard) {
        generator->addListener({&HeardEvents::hear, &heard});
        EXPECT_TRUE(fx2->enableEventPipe());
    }
    void stopHearing(HeardEvents& heard) { generator->removeListener({&HeardEvents::hear, &heard}); }

    // Returns once every event the instrument raised so far has been delivered: the event thread
    // delivers in order, so a marker pushed now arrives after them.
    bool drainEvents() {
        struct Marker {
            std::mutex mutex;
            std::condition_variable arrived;
            bool seen = false;
        } marker;
        constexpr uint8_t kMarker = 0xEE;  // no layer acts on it
        const auto heard = [](void* user, uint8_t event) {
            if (event != kMarker)
                return;
            auto* m = static_cast<Marker*>(user);
            std::lock_guard lock(m->mutex);
            m->seen = true;
            m->arrived.notify_all();
        };
        transport->listeners().add(heard, static_cast<void*>(&marker));
        device->pushEvents(std::vector<uint8_t>{kMarker});
        bool seen = false;
        {
            std::unique_lock lock(marker.mutex);
            seen = marker.arrived.wait_for(lock, std::chrono::seconds(30), [&] { return marker.seen; });
        }
        transport->listeners().remove(heard, static_cast<void*>(&marker));
        return seen;
    }

    // What the emulated generator saw, in order: "FPGA 71 := 1", "converter 1 := 1625", ...
    std::vector<std::string> log() const {
        std::vector<std::string> out;
        for (const auto& entry : vk7->generator().log())
            out.push_back(entry.what);
        return out;
    }
    std::vector<std::string> logSince(std::size_t first) const {
        const auto all = log();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(first, all.size())), all.end()};
    }
    // The last value the log shows for an entry that starts with the prefix ("converter 1 := ").
    std::string lastValue(const std::string& prefix) const {
        std::string value;
        for (const auto& what : log()) {
            if (what.rfind(prefix, 0) == 0)
                value = what.substr(prefix.size());
        }
        return value;
    }

    std::atomic<double> time{0.0};
    std::shared_ptr<Emulator::Bus> bus = std::make_shared<Emulator::Bus>();
    std::shared_ptr<Emulator::EmulatedVk7> vk7;
    std::shared_ptr<Emulator::EmulatedFx2> controller;
    std::shared_ptr<Emulator::EmulatedDevice> device;
    ObjectRef<AbstractUSBIO> transport;
    ObjectRef<FX2> fx2;
    ObjectRef<HardwareGeneratorVK7> generator;
};

// A sine of 1 V at 1 kHz on range 1 with the output on, as the front object hands it over.
inline GeneratorSettings sineSettings() {
    GeneratorSettings settings;
    settings.outputOn = true;
    settings.signalType = 0;
    settings.amplitude = 1.0;
    settings.amplitudeRangeIndex = 1;
    settings.frequency[0] = 1000.0;
    settings.frequency[1] = 1e6;
    settings.symmetry = 0.5;
    settings.dataLength = 1024;
    return settings;
}

}  // namespace Marlix::Testing
