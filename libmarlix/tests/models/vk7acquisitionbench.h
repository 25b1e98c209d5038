#pragma once
// The VK7 oscilloscope measuring on the emulated VK7: a signal wired to both inputs, the event pipe
// on, the emulated time run on by the test, the object's events heard.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "emulator/analoguepath.h"
#include "models/vk7scopebench.h"
#include "models/vk7startsettings.h"

namespace Marlix::Testing {

// A generator's sine wired straight to both inputs.
inline std::shared_ptr<Emulator::AnaloguePath> sinePath(double amplitude, double hertz) {
    std::string error;
    const auto circuit = Emulator::parseCircuit("direct", "", error);
    if (!circuit)
        throw std::logic_error(error);
    auto path = std::make_shared<Emulator::AnaloguePath>(*circuit);
    constexpr int kLevels = 1000;
    Emulator::GeneratorDrive drive;
    drive.connected = true;
    drive.levels.resize(kLevels);
    for (int k = 0; k < kLevels; ++k)
        drive.levels[k] = amplitude * std::sin(2.0 * std::numbers::pi * k / kLevels);
    drive.sampleRate = hertz * kLevels;
    path->setDrive(drive);
    return path;
}

inline Emulator::Vk7ScopeCalibrationOptions ohmOption(int level) {
    Emulator::Vk7ScopeCalibrationOptions options;
    options.ohmOptionLevel = level;
    return options;
}

class Vk7AcquisitionBench : public Vk7ScopeBench {
  public:
    // The board the emulator models and the calibration its EEPROM holds.
    explicit Vk7AcquisitionBench(const Emulator::Vk7ScopeModel& model = Emulator::Vk7ScopeModel::standard(),
                                 const Emulator::Vk7ScopeCalibrationOptions& options = {})
        : Vk7ScopeBench({}, model) {
        buildScope(vk7InstrumentTree(options, model));
        vk7->setOhmOptionLevel(options.ohmOptionLevel);
        time = 1.0;
        scope->addListener({&HeardEvents::hear, &heard});
        if (!fx2->enableEventPipe())
            throw std::logic_error("no event pipe");
    }
    ~Vk7AcquisitionBench() {
        scope->removeListener({&HeardEvents::hear, &heard});
        // The event thread holds the object while it delivers an event; the object, and the
        // transport with it, must go before the driver does.
        for (int wait = 0; wait < 5000 && scope->refCount() > 1; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void wire(const std::shared_ptr<Emulator::AnaloguePath>& path) {
        for (uint8_t ch = 0; ch < 2; ++ch)
            vk7->setInputSource(ch, std::make_shared<Emulator::InputSource>(path, ch));
    }

    // Moves the emulated time on; true when the instrument raised an event.
    bool run(double seconds) {
        time = time + seconds;
        return vk7->advance();
    }

    std::size_t heardOf(uint32_t event) {
        const auto all = heard.all();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), event));
    }
    // Until the object has passed on count events of the kind.
    bool waitForEvent(uint32_t event, std::size_t count) { return waitForEventFor(event, count, std::chrono::seconds(30)); }
    bool waitForEventFor(uint32_t event, std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(heard.mutex);
        return heard.changed.wait_for(lock, limit, [&] {
            return static_cast<std::size_t>(std::count(heard.events.begin(), heard.events.end(), event)) >= count;
        });
    }

    // Starts and runs the emulated time until the measurement's data ready has been passed on.
    void measure(const OscilloscopeSettings& settings, double seconds = 1.0) {
        const std::size_t before = heardOf(kHardwareEventDataReady);
        if (!scope->start(&settings, false))
            throw std::logic_error("the start was refused");
        run(seconds);
        if (!waitForEvent(kHardwareEventDataReady, before + 1))
            throw std::logic_error("no data ready");
    }

    // The next record, count samples from start, as the channel's 16-bit codes.
    std::vector<uint16_t> fetch(uint16_t channel, uint32_t start, uint32_t count, uint32_t* got = nullptr) {
        std::vector<uint16_t> samples(count);
        void* buffers[2] = {nullptr, nullptr};
        buffers[channel] = samples.data();
        const uint32_t n = scope->getData(buffers, 2, start, count);
        if (got != nullptr)
            *got = n;
        samples.resize(n);
        return samples;
    }

    HeardEvents heard;
};

}  // namespace Marlix::Testing
