/*
 * Makes a scenario's keys into a running emulated VK2 or VK2D. Each ScenarioModel entry ties a key
 * reader to a builder: the reader fills Vk2ScenarioKnobs and has the EEPROM image made from them,
 * and the builder hands the knobs, the circuit and the model's input resistance to
 * ScenarioVk2::create. There the clock and the analogue path come first, then the instrument that
 * shares them, and last the pacer, which needs the finished instrument. Both models run the same
 * code and differ in their entry and input resistance.
 */
#include "emulator/vk2/scenariovk2.h"

#include <strings.h>

#include <utility>

#include "emulator/scenariosection.h"

namespace Marlix::Emulator {
namespace {

// Also keeps the highest sample frequency within its 64-bit EEPROM field: 1e9 * 2^24 is about
// 1.7e16.
constexpr double kVk2FrequencyMax = 1e9;

bool readVariant(ScenarioSection& read, Vk2EepromVariant& variant) {
    const char* text = read.text("ItemTreeVariant", nullptr);
    if (text == nullptr)
        return true;
    const std::optional<Vk2EepromVariant> parsed = vk2EepromVariantFromName(text);
    if (parsed)
        variant = *parsed;
    return parsed.has_value() || read.refuseIfPresent("ItemTreeVariant", "not a variant of the item tree");
}

// A number, or the word that stands for none.
template <class T, class Read>
bool readOrNone(ScenarioSection& read, const char* key, const char* none, std::optional<T>& value, Read number) {
    const char* text = read.text(key, nullptr);
    if (text != nullptr && strcasecmp(text, none) == 0) {
        value.reset();
        return true;
    }
    // Without the key the value keeps its default, which is not the same as the word for none:
    // ReadyAfterReads stays 0, while "never" empties it.
    if (text == nullptr)
        return true;
    T parsed{};
    if (!number(parsed))
        return false;
    value = parsed;
    return true;
}

std::shared_ptr<const ScenarioModelKeys> readVk2Keys(const ScenarioModel& model, ScenarioSection& read,
                                                     EepromContent& eeprom) {
    auto knobs = std::make_shared<Vk2ScenarioKnobs>();
    Vk2EepromContent& content = knobs->eeprom;
    bool networks = true;
    if (!readScenarioBoard(read, model, *knobs) || !read.number("VendorId", content.vendorId) ||
        !read.number("OffsetType", content.offsetType, 2) ||
        !read.real("MaxSampleFrequency", content.maxSampleFrequency, 1.0, kVk2FrequencyMax) ||
        !read.flag("ResistanceItems", networks) || !readVariant(read, content.variant) ||
        !readOrNone(read, "ReadyAfterReads", "never", knobs->readyAfterReads,
                    [&read](uint32_t& reads) { return read.number("ReadyAfterReads", reads); }) ||
        !readOrNone(read, "ExternalReference", "none", knobs->externalReference,
                    [&read](double& hertz) { return read.real("ExternalReference", hertz, 1.0, kVk2FrequencyMax); }))
        return nullptr;
    // Zero would make frontEndItem start the gains at byte 12 + 0, on top of the offsets written
    // there.
    if (content.offsetType == 0) {
        read.refuseIfPresent("OffsetType", "offset types are 1 and 2");
        return nullptr;
    }
    content.networks = networks;
    // The serial number and calibration date come from the caller's eeprom and the vendor id goes
    // back to it; the image is built last because it holds all of them.
    content.serialNumber = eeprom.serialNumber;
    content.year = eeprom.calibrationYear;
    content.month = eeprom.calibrationMonth;
    content.day = eeprom.calibrationDay;
    eeprom.vendorId = content.vendorId;
    eeprom.modelImage = vk2EepromImage(Vk2BoardModel::standard(content.offsetType), content);
    return knobs;
}

std::shared_ptr<const ScenarioModelKeys> readVk2KeysOf(ScenarioSection& read, EepromContent& eeprom) {
    return readVk2Keys(kScenarioModelVk2, read, eeprom);
}

std::shared_ptr<const ScenarioModelKeys> readVk2dKeysOf(ScenarioSection& read, EepromContent& eeprom) {
    return readVk2Keys(kScenarioModelVk2d, read, eeprom);
}

std::shared_ptr<InstrumentBehind> buildVk2(const ScenarioModelKeys* keys, const Circuit& circuit) {
    // Null keys and keys of another type both make the cast null, and the instrument then starts
    // with default knobs.
    const auto* knobs = dynamic_cast<const Vk2ScenarioKnobs*>(keys);
    return ScenarioVk2::create(knobs != nullptr ? *knobs : Vk2ScenarioKnobs{}, circuit, kVk2InputOhms);
}

std::shared_ptr<InstrumentBehind> buildVk2d(const ScenarioModelKeys* keys, const Circuit& circuit) {
    const auto* knobs = dynamic_cast<const Vk2ScenarioKnobs*>(keys);
    return ScenarioVk2::create(knobs != nullptr ? *knobs : Vk2ScenarioKnobs{}, circuit, kVk2dInputOhms);
}


// The four inputs at the terminal, when the scenario gives no circuit of the instrument's own.
Circuit wiredForVk2(const Circuit& circuit, double inputOhms) {
    // A circuit with exactly four inputs keeps its own input resistances; with any other count,
    // two say, the whole circuit is replaced and inputOhms applies to all four.
    if (circuit.inputs.size() == kVk2Channels)
        return circuit;
    Circuit direct;
    direct.inputs.assign(kVk2Channels, Circuit::Input{0, inputOhms});
    return direct;
}

}  // namespace

const ScenarioModel kScenarioModelVk2{"VK2", readVk2KeysOf, buildVk2, plugNoChips, kVk2Channels, kVk2InputOhms,
                                      kVk2Channels, false};
const ScenarioModel kScenarioModelVk2d{"VK2D", readVk2dKeysOf, buildVk2d, plugNoChips, kVk2Channels, kVk2dInputOhms,
                                       kVk2Channels, false};

std::shared_ptr<ScenarioVk2> ScenarioVk2::create(const Vk2ScenarioKnobs& knobs, const Circuit& circuit,
                                                 double inputOhms) {
    auto clock = busMemberClock(knobs.timeScale);
    auto path = boardInputs(knobs, wiredForVk2(circuit, inputOhms));
    std::shared_ptr<ScenarioVk2> instrument(new ScenarioVk2(knobs, clock, std::move(path)));
    // The pacer takes the shared pointer to the instrument, which does not exist until the
    // constructor has returned.
    instrument->pacer_ = pacerFor(clock, instrument);
    return instrument;
}

// The base is initialised before the members, so its lambda copies clock before clock_ takes it
// over. The body must use clock_ and path_, as the parameters have been moved from by then.
ScenarioVk2::ScenarioVk2(const Vk2ScenarioKnobs& knobs, std::shared_ptr<ScenarioClock> clock,
                         std::shared_ptr<AnaloguePath> path)
    : EmulatedVk2([clock] { return clock->now(); }, knobs.eeprom.offsetType,
                  Vk2BoardModel::standard(knobs.eeprom.offsetType)),
      clock_(std::move(clock)),
      path_(std::move(path)) {
    for (uint8_t ch = 0; ch < kVk2Channels; ++ch) {
        setInputSource(ch, std::make_shared<InputSource>(path_, ch));
        if (ch < knobs.resistors.size())
            setResistor(ch, knobs.resistors[ch]);
    }
    // A clock that jumps must not wait for samples nobody has asked for yet.
    deferSamples(clock_->jumps());
    setNoise(knobs.noise ? knobs.noiseRms : 0.0, knobs.noiseSeed);
    if (knobs.acCorner)
        setAcCorner(*knobs.acCorner);
    setReadyAfterReads(knobs.readyAfterReads);
    setExternalReference(knobs.externalReference);
    if (!knobs.setUpLogFile.empty())
        logSetUpsTo(knobs.setUpLogFile);
}

}  // namespace Marlix::Emulator
