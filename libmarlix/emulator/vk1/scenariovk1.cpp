/*
 * Turns a scenario's VK1 keys into an instrument with a matching EEPROM. kScenarioModelVk1 carries
 * the two steps: readVk1Keys parses the knobs and writes the image from them, and buildVk1 later
 * makes the instrument from the same knobs. ScenarioVk1 then ties one clock, one analogue path and
 * a pacer together.
 */
#include "emulator/vk1/scenariovk1.h"

#include <cmath>
#include <utility>

#include "emulator/scenariosection.h"
#include "emulator/vk1/vk1eeprom.h"
#include "emulator/vk1/vk1generatormodel.h"

namespace Marlix::Emulator {
namespace {

constexpr double kVk1FrequencyMin = 1.0;
constexpr double kVk1FrequencyMax = 1e9;
// The largest 32-bit word, 2^32 - 1: a MaxSignalFrequency up to here still fits the EEPROM's field
// once rounded.
constexpr double kWordMax = 4294967295.0;

std::shared_ptr<const ScenarioModelKeys> readVk1Keys(ScenarioSection& read, EepromContent& eeprom) {
    auto knobs = std::make_shared<Vk1ScenarioKnobs>();
    // The chain stops at the first key that fails, and the null return leaves modelImage
    // unwritten.
    if (!readScenarioBoard(read, kScenarioModelVk1, *knobs) || !read.number("Vk1Type", knobs->type) ||
        !read.real("HighestSampleFrequency", knobs->highestSampleFrequency, kVk1FrequencyMin, kVk1FrequencyMax) ||
        !read.number("ResistanceVariant", knobs->resistanceVariant, 2) ||
        !read.real("MaxSignalFrequency", knobs->maxSignalFrequency, 0.0, kWordMax))
        return nullptr;
    eeprom.modelImage = vk1ScenarioEeprom(*knobs, eeprom.serialNumber);
    return knobs;
}

std::shared_ptr<InstrumentBehind> buildVk1(const ScenarioModelKeys* keys, const Circuit& circuit) {
    // A null pointer or another model's keys both cast to null, which selects the default knobs.
    const auto* knobs = dynamic_cast<const Vk1ScenarioKnobs*>(keys);
    return ScenarioVk1::create(knobs != nullptr ? *knobs : Vk1ScenarioKnobs{}, circuit);
}


// Both inputs at the terminal, when the scenario gives no circuit of the VK1's own.
Circuit wiredForVk1(const Circuit& circuit) {
    // The constructor uses inputs 0 and 1, so any count but two replaces the whole circuit, not
    // just its inputs.
    if (circuit.inputs.size() == 2)
        return circuit;
    Circuit direct;
    direct.inputs = {Circuit::Input{0, kVk1InputOhms}, Circuit::Input{0, kVk1InputOhms}};
    return direct;
}

}  // namespace

const ScenarioModel kScenarioModelVk1{"VK1", readVk1Keys, buildVk1, plugNoChips, 2, kVk1InputOhms, 2, false};

std::vector<uint8_t> vk1ScenarioEeprom(const Vk1ScenarioKnobs& knobs, uint32_t serialNumber) {
    Vk1EepromContent content;
    content.type = knobs.type;
    content.serialNumber = serialNumber;
    content.maxSampleFrequency = static_cast<float>(knobs.highestSampleFrequency);
    // The constructor gives EmulatedVk1 the same standard board and variant; change both together,
    // or the stored calibration no longer describes the emulated board.
    Vk1BoardModel::standard(knobs.resistanceVariant).calibrate(content, knobs.resistanceVariant);
    content.generator = Vk1GeneratorModel::standard().fields();
    // Overwrites one of the standard fields, so it must follow their assignment. Rounds to whole
    // hertz: 2.5 is stored as 3.
    content.generator->maxSignalFrequency = static_cast<uint32_t>(std::llround(knobs.maxSignalFrequency));
    return vk1EepromImage(content);
}

std::shared_ptr<ScenarioVk1> ScenarioVk1::create(const Vk1ScenarioKnobs& knobs, const Circuit& circuit) {
    auto clock = busMemberClock(knobs.timeScale);
    auto path = boardInputs(knobs, wiredForVk1(circuit));
    std::shared_ptr<ScenarioVk1> instrument(new ScenarioVk1(knobs, clock, std::move(path)));
    // The pacer takes the shared pointer, which exists only after construction, so the constructor
    // cannot make it.
    instrument->pacer_ = pacerFor(clock, instrument);
    return instrument;
}

// The base is initialised before clock_, so its time function captures its own copy of the
// pointer.
ScenarioVk1::ScenarioVk1(const Vk1ScenarioKnobs& knobs, std::shared_ptr<ScenarioClock> clock,
                         std::shared_ptr<AnaloguePath> path)
    : EmulatedVk1([clock] { return clock->now(); }, Vk1BoardModel::standard(knobs.resistanceVariant),
                  knobs.resistanceVariant),
      clock_(std::move(clock)),
      path_(std::move(path)) {
    if (!knobs.source) {
        // The listener belongs to the generator, which this object owns: the raw pointer outlives it.
        EmulatedVk1Generator* generator = &this->generator();
        const auto drive = [generator] { return generator->drive(); };
        generator->setChangeListener([path = path_, drive] { path->followDrive(drive); });
        // Hands over the drive once at the start; the listener covers later changes.
        path_->followDrive(drive);
    }
    for (uint8_t channel = 0; channel < 2; ++channel) {
        setInputSource(channel, std::make_shared<InputSource>(path_, channel));
        // With one resistor given, only channel 0 is set.
        if (channel < knobs.resistors.size())
            setResistor(channel, knobs.resistors[channel]);
    }
    setNoise(knobs.noise ? knobs.noiseRms : 0.0, knobs.noiseSeed);
    if (!knobs.setUpLogFile.empty())
        logSetUpsTo(knobs.setUpLogFile);
}

}  // namespace Marlix::Emulator
