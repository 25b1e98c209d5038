/*
 * Builds an emulated instrument from a scenario's knobs and keeps it moving in real time. The
 * generator's drive feeds an analogue path, which both scope inputs read, while a thread calls
 * advance() about every millisecond. That thread holds the instrument only weakly and shares the
 * Pacer state, so it does not keep the instrument alive and can safely outlast it.
 */
#include "emulator/scenariovk7.h"

#include <chrono>
#include <utility>

#include "emulator/vk7generatorcalibration.h"
#include "emulator/vk7scopecalibration.h"
#include "emulator/vk7scopemodel.h"

namespace Marlix::Emulator {
namespace {

constexpr auto kPacerPeriod = std::chrono::milliseconds(1);

// The start is captured once, here, so copies of the returned function all count from the same
// zero.
EmulatedVk7Generator::TimeSource realTime() {
    return [start = std::chrono::steady_clock::now()] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

}  // namespace

void addVk7ScenarioCalibration(EepromContent& content, const Vk7ScenarioKnobs& knobs) {
    addVk7GeneratorCalibration(content, {}, {});
    Vk7ScopeCalibrationOptions options;
    // The same knob is set on the instrument in the constructor; the EEPROM and the emulated
    // hardware have to agree on it.
    options.ohmOptionLevel = knobs.ohmOptionLevel;
    addVk7ScopeCalibration(content, Vk7ScopeModel::standard(), options);
}

std::shared_ptr<ScenarioVk7> ScenarioVk7::create(const Vk7ScenarioKnobs& knobs, const Circuit& circuit) {
    auto path = std::make_shared<AnaloguePath>(circuit);
    std::shared_ptr<ScenarioVk7> instrument(new ScenarioVk7(knobs, realTime(), std::move(path)));
    // Started only once a shared_ptr owns the instrument, since the thread needs a weak_ptr made
    // from it.
    instrument->thread_ = std::thread(pace, std::weak_ptr(instrument), instrument->pacer_);
    return instrument;
}

ScenarioVk7::ScenarioVk7(const Vk7ScenarioKnobs& knobs, EmulatedVk7Generator::TimeSource now,
                         std::shared_ptr<AnaloguePath> path)
    : EmulatedVk7({}, now), clock_(now), path_(std::move(path)) {
    // The listener belongs to the generator, which this object owns: the raw pointer outlives it.
    EmulatedVk7Generator* generator = &this->generator();
    generator->setChangeListener([path = path_, generator] { path->setDrive(generator->drive()); });
    // The listener hears only later changes, so the drive as it stands now is handed over once by
    // hand.
    path_->setDrive(generator->drive());
    for (uint8_t channel = 0; channel < 2; ++channel) {
        setInputSource(channel, std::make_shared<InputSource>(path_, channel));
        setResistor(channel, knobs.resistors[channel]);
    }
    setNoise(knobs.noise ? knobs.noiseRms : 0.0, knobs.noiseSeed);
    setOhmOptionLevel(knobs.ohmOptionLevel);
    if (knobs.temperature)
        setTemperature(*knobs.temperature);
    if (knobs.acCorner)
        setAcCorner(*knobs.acCorner);
    if (!knobs.setUpLogFile.empty())
        logSetUpsTo(knobs.setUpLogFile);
}

ScenarioVk7::~ScenarioVk7() {
    {
        std::lock_guard lock(pacer_->mutex);
        pacer_->stopping = true;
    }
    pacer_->changed.notify_all();
    if (!thread_.joinable())
        return;
    // The pacer thread can drop the last reference after a step, which runs this destructor on
    // that thread, and a thread cannot join itself.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // it holds only the pacer's state from here on and ends at once
    else
        thread_.join();
}

void ScenarioVk7::pace(std::weak_ptr<ScenarioVk7> instrument, std::shared_ptr<Pacer> pacer) {
    std::unique_lock lock(pacer->mutex);
    while (!pacer->changed.wait_for(lock, kPacerPeriod, [&] { return pacer->stopping; })) {
        // Unlocked for the step because the destructor takes this mutex. The temporary owner is
        // gone before the lock is taken again, so a destructor run from here does not deadlock.
        lock.unlock();
        if (const auto held = instrument.lock())
            held->advance();
        lock.lock();
    }
}

}  // namespace Marlix::Emulator
