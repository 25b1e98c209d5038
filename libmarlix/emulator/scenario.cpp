/*
 * Turns INI text into a Scenario, then puts that scenario on a bus. Reading makes two passes over
 * the sections, instruments first and cables second, and stops at the first refusal, whose reason
 * goes back to the caller in the error string. Applying builds what sits behind each controller,
 * attaches it to the bus's cabling under its EEPROM serial number, plugs the device or schedules
 * its arrival, and lays the cables at the end. What differs between models comes from the
 * ScenarioModel found by name; a name without one gets a PlainInstrument.
 */
#include "emulator/scenario.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emulator/combinationlink.h"
#include "emulator/emulatedfx2.h"
#include "emulator/emulatedfx3.h"
#include "emulator/measuringinstrument.h"
#include "emulator/scenariomodel.h"
#include "emulator/scenariosection.h"
#include "emulator/triggerbus.h"

namespace Marlix::Emulator {
namespace {

// Sections are told apart by these prefixes, whatever their case: [Instrument A] and [instrument2]
// both describe an instrument. Apart from [Bus], a section with neither prefix is passed over
// without an error.
constexpr const char* kInstrumentPrefix = "Instrument";
constexpr const char* kCablePrefix = "Cable";
constexpr const char* kExt1Connector = "EXT 1";

// Compares over the prefix's length alone, so any text may follow it. A section name shorter than
// the prefix fails at its terminating null.
bool hasPrefix(const char* section, const char* prefix) {
    return strncasecmp(section, prefix, std::strlen(prefix)) == 0;
}

// Cables know instruments by the number in the EEPROM, not by the SerialNumber text of the config,
// so an instrument without an EEPROM cannot be an end of one.
bool isInScenario(const Scenario& scenario, uint32_t serialNumber) {
    for (const ScenarioInstrument& instrument : scenario.instruments) {
        if (instrument.eeprom && instrument.eeprom->serialNumber == serialNumber)
            return true;
    }
    return false;
}

// One end of a cable: the serial number of an instrument of the scenario and a line of it, on a
// line no cable read before holds.
bool readCableEnd(const CSimpleIniA& ini, const char* section, const Scenario& scenario, const char* serialKey,
                  const char* lineKey, CableEnd& end, std::string& error) {
    // Other keys fall back to a default when absent. These two must not, or a cable would end at a
    // place the scenario never named, so presence is checked before any value is read.
    for (const char* key : {serialKey, lineKey}) {
        if (ini.GetValue(section, key, nullptr) == nullptr) {
            error = std::string("[") + section + "] has no " + key;
            return false;
        }
    }
    // The reader writes into the same error string, so a false from it can be returned as it is.
    ScenarioSection read(ini, section, error);
    if (strcasecmp(read.text(lineKey, ""), kExt1Connector) == 0)
        end.connector = Connector::ext1;
    // The connector is settled first because "EXT 1" is not a number: for such an end the line key
    // is not parsed and end.line keeps its initial value. Otherwise the line must be at most
    // kCableLines - 1.
    if (!read.number(serialKey, end.serialNumber) ||
        (end.connector != Connector::ext1 && !read.number(lineKey, end.line, kCableLines - 1)))
        return false;
    // Returns false so that a check can end with it in one statement. A From of 27009 that is not
    // found gives "[Cable a] From=27009 names no instrument of the scenario".
    const auto refuse = [&](const char* key, const char* why) {
        error = std::string("[") + section + "] " + key + "=" + ini.GetValue(section, key, "") + " " + why;
        return false;
    };
    if (!isInScenario(scenario, end.serialNumber))
        return refuse(serialKey, "names no instrument of the scenario");
    for (const Cable& laid : scenario.cables) {
        if (end.connector == Connector::combinationLine && (laid.from == end || laid.to == end))
            return refuse(lineKey, "is a line that already holds a cable");
    }
    return true;
}

// The cable being read is not yet in scenario.cables, so its two ends are checked against each
// other here and against earlier cables in readCableEnd.
bool readCable(const CSimpleIniA& ini, const char* section, const Scenario& scenario, Cable& cable,
               std::string& error) {
    if (!readCableEnd(ini, section, scenario, "From", "FromLine", cable.from, error) ||
        !readCableEnd(ini, section, scenario, "To", "ToLine", cable.to, error))
        return false;
    if (cable.from.serialNumber == cable.to.serialNumber) {
        error = std::string("[") + section + "] To=" + ini.GetValue(section, "To", "") +
                " is the instrument the cable comes from";
        return false;
    }
    if (cable.from.connector != cable.to.connector) {
        error = std::string("[") + section + "] joins a combination line to an \"EXT 1\" connector";
        return false;
    }
    // A repeated cable between combination lines has already failed in readCableEnd, because its
    // line is taken. This check is for "EXT 1" pairs, which that test lets through.
    for (const Cable& laid : scenario.cables) {
        if (laid == cable) {
            error = std::string("[") + section + "] joins two connectors another cable joins";
            return false;
        }
    }
    return true;
}

// InputN names the node of input N, "open" for none; a model's inputs not named sit at the terminal.
std::optional<std::vector<InputWiring>> readInputWiring(const CSimpleIniA& ini, const char* section,
                                                        const ScenarioModel* model, std::string& error) {
    // Without a model there are no inputs, so the vector is empty and any InputN key is refused
    // below.
    const std::size_t inputs = model != nullptr ? model->inputs : 0;
    std::vector<InputWiring> wiring(inputs, InputWiring{"terminal", model != nullptr ? model->inputOhms : kInputOhms});
    bool named = false;
    // Runs to kMaxInputs instead of the model's own count, so that a key beyond the model's inputs
    // is refused and not silently ignored. With two inputs, Input2 sets wiring[1] and Input3 fails
    // because 3 > 2.
    for (std::size_t n = 1; n <= kMaxInputs; ++n) {
        const std::string key = "Input" + std::to_string(n);
        const char* node = ini.GetValue(section, key.c_str(), nullptr);
        if (node == nullptr)
            continue;
        if (n > inputs) {
            error = std::string("[") + section + "] " + key + "=" + node + ": the instrument has no such input";
            return std::nullopt;
        }
        wiring[n - 1].node = strcasecmp(node, "open") == 0 ? std::nullopt : std::optional<std::string>(node);
        named = true;
    }
    // ReceiverNode and the Input keys are two ways to say the same thing, so giving both is an
    // error, not a matter of precedence.
    if (named && ini.GetValue(section, "ReceiverNode", nullptr) != nullptr) {
        error = std::string("[") + section + "] ReceiverNode: the inputs are named by their Input keys";
        return std::nullopt;
    }
    // The VK7's receiver form stands unless its inputs are named one by one.
    if (!named && (model == nullptr || model->hasGenerator))
        return std::vector<InputWiring>{};
    // A model without its own generator comes here even with no Input key given, and then has each
    // input at the terminal.
    return wiring;
}

// An empty wiring list is a valid answer and only nullopt is a failure. A filled list builds the
// circuit, "direct" when there is no Circuit key; an empty one with a Circuit key takes the
// receiver form. With neither, the circuit stays unset and the read still succeeds;
// instrumentBehind then passes a default Circuit.
bool readCircuit(const CSimpleIniA& ini, const char* section, const ScenarioModel* model,
                 std::optional<Circuit>& circuit, std::string& error) {
    const std::optional<std::vector<InputWiring>> wiring = readInputWiring(ini, section, model, error);
    if (!wiring)
        return false;
    const char* ladder = ini.GetValue(section, "Circuit", nullptr);
    if (!wiring->empty())
        circuit = parseCircuit(ladder != nullptr ? ladder : "direct", *wiring, error);
    else if (ladder != nullptr)
        circuit = parseCircuit(ladder, ini.GetValue(section, "ReceiverNode", ""), error);
    else
        return true;
    // parseCircuit is not given the section's name, so it is put in front of its message here.
    if (!circuit)
        error = std::string("[") + section + "] " + error;
    return circuit.has_value();
}

// On false the instrument may be partly filled; readScenario then drops the whole scenario.
bool readInstrument(const CSimpleIniA& ini, const char* section, ScenarioInstrument& instrument, std::string& error) {
    if (ini.GetValue(section, "ProductId", nullptr) == nullptr) {
        error = std::string("[") + section + "] has no ProductId";
        return false;
    }
    instrument.config.serialNumber = ini.GetValue(section, "SerialNumber", "");
    ScenarioSection read(ini, section, error);
    InstrumentConfig& config = instrument.config;
    // This key decides whether there is an emulated controller. Without it, Model, FirmwareVersion
    // and the other EEPROM keys are not read, and instrument.model stays empty.
    if (ini.GetValue(section, "EepromSerialNumber", nullptr) != nullptr) {
        EepromContent& eeprom = instrument.eeprom.emplace();
        eeprom.text = ini.GetValue(section, "EepromText", "");
        instrument.model = ini.GetValue(section, "Model", "");
        if (!read.number("EepromSerialNumber", eeprom.serialNumber) || !read.variant("EepromVariant", eeprom.variant) ||
            !read.version("FirmwareVersion", instrument.firmwareVersion))
            return false;
        // The EEPROM content is read before this because readKeys takes it. A null result means a
        // refused key. A name that is not found is no error: modelKeys stays null and the name is
        // kept for a PlainInstrument.
        if (const ScenarioModel* model = findScenarioModel(instrument.model)) {
            instrument.modelKeys = model->readKeys(read, eeprom);
            if (!instrument.modelKeys)
                return false;
        }
    }
    if (!readCircuit(ini, section, findScenarioModel(instrument.model), instrument.circuit, error))
        return false;
    // The chain stops at the first value refused, so error holds the reason for that one and no
    // later read can replace it.
    return read.number("ProductId", config.productId) && read.version("DriverVersion", config.driverVersion) &&
           read.number("InterfaceClass", config.interfaceClass, 9) && read.number("PacketSize", config.packetSize) &&
           read.number("DeviceClass", config.deviceClass) && read.number("BcdDevice", config.bcdDevice) &&
           read.milliseconds("ArriveAfterMs", instrument.arriveAfter) &&
           read.milliseconds("RemoveAfterMs", instrument.removeAfter);
}

std::optional<Scenario> readScenario(const CSimpleIniA& ini, std::string& error) {
    Scenario scenario;
    if (!ScenarioSection(ini, "Bus", error).flag("UpperCasePaths", scenario.upperCasePaths))
        return std::nullopt;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    // GetAllSections does not promise the file's order. Sorting by load order makes instruments
    // plug in, and come back from applyScenario, in the order they are written.
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& section : sections) {
        if (!hasPrefix(section.pItem, kInstrumentPrefix))
            continue;
        ScenarioInstrument instrument;
        if (!readInstrument(ini, section.pItem, instrument, error))
            return std::nullopt;
        scenario.instruments.push_back(std::move(instrument));
    }
    // After every instrument: a cable may name one whose section comes later.
    for (const auto& section : sections) {
        if (!hasPrefix(section.pItem, kCablePrefix))
            continue;
        Cable cable;
        if (!readCable(ini, section.pItem, scenario, cable, error))
            return std::nullopt;
        scenario.cables.push_back(cable);
    }
    return scenario;
}

}  // namespace

std::optional<Scenario> loadScenario(const std::string& path, std::string& error) {
    CSimpleIniA ini;
    // SimpleIni reports failure with negative codes.
    if (ini.LoadFile(path.c_str()) < 0) {
        error = "scenario " + path + " cannot be read";
        return std::nullopt;
    }
    return readScenario(ini, error);
}

std::optional<Scenario> parseScenario(std::string_view text, std::string& error) {
    CSimpleIniA ini;
    // The length is passed along, so the view needs no terminating null.
    if (ini.LoadData(text.data(), text.size()) < 0) {
        error = "scenario text cannot be read";
        return std::nullopt;
    }
    return readScenario(ini, error);
}

namespace {

// Makes a new object at each call, so applyScenario calls it once per instrument and shares the
// result between the cabling and the controller.
std::shared_ptr<InstrumentBehind> instrumentBehind(const ScenarioInstrument& instrument) {
    if (const ScenarioModel* model = findScenarioModel(instrument.model))
        return model->build(instrument.modelKeys.get(), instrument.circuit.value_or(Circuit{}));
    return std::make_shared<PlainInstrument>(instrument.model);
}

// A model name that is not found counts as not FX3, which puts a PlainInstrument behind an FX2.
bool behindFx3(const ScenarioInstrument& instrument) {
    const ScenarioModel* model = findScenarioModel(instrument.model);
    return model != nullptr && model->controller == ScenarioController::Fx3;
}

// Signed when the scenario is applied, also for a timed arrival: a process that exits before the
// arrival destroys the statics of the signing code's library, and the arrival may still run then.
std::vector<uint8_t> eepromImageOf(const ScenarioInstrument& instrument) {
    if (!instrument.eeprom)
        return {};
    return behindFx3(instrument) ? fx3EepromImage(*instrument.eeprom) : fx2EepromImage(*instrument.eeprom);
}

// An FX3 model's instrument: its firmware running unless BcdDevice says only the boot loader does.
std::shared_ptr<EmulatedDevice> plugFx3Instrument(Bus& bus, const ScenarioInstrument& instrument,
                                                  const ScenarioModel& model,
                                                  const std::shared_ptr<InstrumentBehind>& behind,
                                                  std::vector<uint8_t> eeprom) {
    Fx3Setup setup;
    if (instrument.config.bcdDevice == 0)
        setup.firmware = instrument.firmwareVersion;
    setup.eeprom = std::move(eeprom);
    auto controller = std::make_shared<EmulatedFx3>(std::move(setup), behind);
    // The chips join the controller's I2C bus before the device is plugged, so they are present
    // from the host's first request.
    if (behind != nullptr)
        model.plugChips(*behind, controller->i2c());
    return EmulatedFx3::plug(bus, instrument.config, controller);
}

// Behind is null for an instrument without an emulated controller; eeprom is its image
// (eepromImageOf).
std::shared_ptr<EmulatedDevice> plugInstrument(Bus& bus, const ScenarioInstrument& instrument,
                                               const std::shared_ptr<InstrumentBehind>& behind,
                                               std::vector<uint8_t> eeprom) {
    if (!instrument.eeprom)
        return bus.plug(instrument.config);
    const ScenarioModel* model = findScenarioModel(instrument.model);
    // behindFx3 is true only when the model was found, so model is not null in this branch.
    if (behindFx3(instrument))
        return plugFx3Instrument(bus, instrument, *model, behind, std::move(eeprom));
    Fx2Setup setup;
    // For an FX2 it is DeviceClass that tells whether firmware runs, where an FX3 goes by
    // BcdDevice. With any other class setup.firmware is left as it was.
    if (instrument.config.deviceClass == 0)
        setup.firmware = instrument.firmwareVersion;
    setup.eeprom = std::move(eeprom);
    auto controller = std::make_shared<EmulatedFx2>(std::move(setup), behind);
    if (model != nullptr && behind != nullptr)
        model->plugChips(*behind, controller->i2c());
    return EmulatedFx2::plug(bus, instrument.config, controller);
}

}  // namespace

// Everything behind a controller is built and attached here, even for instruments that arrive
// later, so the cables can be laid at once.
std::vector<std::shared_ptr<InstrumentBehind>> applyScenario(Bus& bus, const Scenario& scenario) {
    bus.setUpperCasePaths(scenario.upperCasePaths);
    std::vector<std::shared_ptr<InstrumentBehind>> atStart;
    for (const ScenarioInstrument& instrument : scenario.instruments) {
        // Null without an EEPROM; each cast below then gives null too, and nothing is attached.
        // One object may pass several of the casts and be attached in several roles.
        const auto behind = instrument.eeprom ? instrumentBehind(instrument) : nullptr;
        if (auto measuring = std::dynamic_pointer_cast<MeasuringInstrument>(behind))
            bus.cabling().attach(instrument.eeprom->serialNumber, std::move(measuring));
        if (auto linked = std::dynamic_pointer_cast<CombinationMember>(behind))
            bus.cabling().attachCombinationMember(instrument.eeprom->serialNumber, std::move(linked));
        if (auto onBus = std::dynamic_pointer_cast<TriggerBusMember>(behind))
            bus.cabling().attachBusMember(instrument.eeprom->serialNumber, std::move(onBus));
        if (behind)
            bus.cabling().attachLines(instrument.eeprom->serialNumber, behind->combinationPins());
        // Shared by the arrival and the removal, which both run on the bus's thread when timed.
        auto device = std::make_shared<std::shared_ptr<EmulatedDevice>>();
        std::vector<uint8_t> eeprom = eepromImageOf(instrument);
        // The task keeps its own copies of the instrument and image and a share of behind, since
        // it may run after the caller's scenario is gone.
        if (instrument.arriveAfter) {
            bus.schedule(*instrument.arriveAfter,
                         [device, instrument, behind, eeprom = std::move(eeprom)](Bus& target) {
                             *device = plugInstrument(target, instrument, behind, eeprom);
                         });
        } else {
            *device = plugInstrument(bus, instrument, behind, std::move(eeprom));
            // An instrument that arrives later is left out of the result, though the cabling
            // already has it.
            if (behind)
                atStart.push_back(behind);
        }
        // Both delays are handed over at start, so the removal does not count from the arrival:
        // ArriveAfterMs=500 with RemoveAfterMs=2000 leaves the device plugged for about 1500 ms. A
        // removal that runs before any arrival finds a null device and does nothing.
        if (instrument.removeAfter) {
            bus.schedule(*instrument.removeAfter, [device](Bus& target) {
                if (*device)
                    target.unplug(*device);
            });
        }
    }
    // Waits until the loop has attached every instrument, because a cable may lead to one that
    // comes later in the list.
    for (const Cable& cable : scenario.cables)
        bus.cabling().lay(cable);
    return atStart;
}

}  // namespace Marlix::Emulator
