#include "emulator/vk7/scenariovk7.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "emulator/scenariosection.h"
#include "emulator/vk7/vk7generatorcalibration.h"
#include "emulator/vk7/vk7scopecalibration.h"
#include "emulator/vk7/vk7scopemodel.h"

namespace Marlix::Emulator {
namespace {

std::shared_ptr<const ScenarioModelKeys> readVk7Keys(ScenarioSection& read, EepromContent& eeprom) {
    auto knobs = std::make_shared<Vk7ScenarioKnobs>();
    uint32_t level = 0;
    if (!readScenarioBoard(read, kScenarioModelVk7, *knobs) || !read.number("OhmOptionLevel", level, 3))
        return nullptr;
    knobs->ohmOptionLevel = static_cast<int>(level);
    addVk7ScenarioCalibration(eeprom, *knobs);
    return knobs;
}

std::shared_ptr<InstrumentBehind> buildVk7(const ScenarioModelKeys* keys, const Circuit& circuit) {
    const auto* knobs = dynamic_cast<const Vk7ScenarioKnobs*>(keys);
    return ScenarioVk7::create(knobs != nullptr ? *knobs : Vk7ScenarioKnobs{}, circuit);
}

void plugVk7Chips(InstrumentBehind& behind, I2cBus& bus) {
    if (auto* vk7 = dynamic_cast<EmulatedVk7*>(&behind))
        vk7->plugChips(bus);
}

constexpr auto kTriggerExpected = std::chrono::microseconds(300);

}  // namespace

const ScenarioModel kScenarioModelVk7{"VK7", readVk7Keys, buildVk7, plugVk7Chips, 2, kInputOhms, 2, true};

void addVk7ScenarioCalibration(EepromContent& content, const Vk7ScenarioKnobs& knobs) {
    addVk7GeneratorCalibration(content, {}, {});
    Vk7ScopeCalibrationOptions options;
    options.ohmOptionLevel = knobs.ohmOptionLevel;
    addVk7ScopeCalibration(content, Vk7ScopeModel::standard(), options);
}

std::shared_ptr<ScenarioVk7> ScenarioVk7::create(const Vk7ScenarioKnobs& knobs, const Circuit& circuit) {
    auto clock = busMemberClock(knobs.timeScale);
    auto path = std::make_shared<AnaloguePath>(circuit);
    std::shared_ptr<ScenarioVk7> instrument(new ScenarioVk7(knobs, clock, std::move(path)));
    instrument->pacer_ = pacerFor(clock, instrument);
    return instrument;
}

bool ScenarioVk7::setUp(std::span<const uint8_t> packet) {
    const bool started = EmulatedVk7::setUp(packet);
    if (!started)
        return false;
    pacer_->wake();
    if (clock_->jumps())
        return true;
    // In real time a trigger the clock has passed already is found here, and the record's samples
    // worked out, while the pacer wakes to raise the events; it may have stepped already.
    if (advanceHoldingEvents()) {
        pacer_->wake();
        return true;
    }
    // The samples are shared out as soon as the trigger is found, mostly within this time.
    if (auto workers = sampleWorkers())
        workers->expect(kTriggerExpected);
    return true;
}

ScenarioVk7::ScenarioVk7(const Vk7ScenarioKnobs& knobs, std::shared_ptr<ScenarioClock> clock,
                         std::shared_ptr<AnaloguePath> path)
    : EmulatedVk7({}, [clock] { return clock->now(); }), clock_(std::move(clock)), path_(std::move(path)) {
    // The listener belongs to the generator, which this object owns: the raw pointer outlives it.
    EmulatedVk7Generator* generator = &this->generator();
    const auto drive = [generator] { return generator->drive(); };
    generator->setChangeListener([path = path_, drive] { path->followDrive(drive); });
    path_->followDrive(drive);
    for (uint8_t channel = 0; channel < 2; ++channel) {
        setInputSource(channel, std::make_shared<InputSource>(path_, channel));
        setResistor(channel, knobs.resistors[channel]);
    }
    for (std::size_t channel = 0; channel < knobs.commonModes.size(); ++channel)
        path_->setCommonMode(static_cast<uint8_t>(channel), knobs.commonModes[channel]);
    setNoise(knobs.noise ? knobs.noiseRms : 0.0, knobs.noiseSeed);
    // A clock that jumps must not wait for samples nobody has asked for yet; on one in real time,
    // a record is worked out while its time passes.
    deferSamples(clock_->jumps());
    sampleAhead(!clock_->jumps());
    // A new generator setting's steady state is worked out at the set-up, on the program's time.
    if (auto workers = sampleWorkers())
        path_->shareWork([workers = std::move(workers)](std::size_t parts, const std::function<void(std::size_t)>& part) {
            workers->share(parts, part);
        });
    setOhmOptionLevel(knobs.ohmOptionLevel);
    if (knobs.temperature)
        setTemperature(*knobs.temperature);
    if (knobs.acCorner)
        setAcCorner(*knobs.acCorner);
    if (!knobs.setUpLogFile.empty())
        logSetUpsTo(knobs.setUpLogFile);
}

}  // namespace Marlix::Emulator
