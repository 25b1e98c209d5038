#include "emulator/scenario.h"

// Only the narrow form is read; the wide converters are not needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <strings.h>

#include "emulator/emulatedfx2.h"

namespace Marlix::Emulator {
namespace {

constexpr const char* kInstrumentPrefix = "Instrument";
constexpr const char* kVk7Model = "VK7";
// Bounds that keep the emulated board physical.
constexpr double kNoiseMax = 10.0;
constexpr double kResistorMin = 1e-3;
constexpr double kResistorMax = 1e12;
constexpr double kTemperatureMin = -55.0;
constexpr double kTemperatureMax = 125.0;
constexpr double kAcCornerMin = 1e-3;
constexpr double kAcCornerMax = 1e6;
constexpr double kTimeScaleMax = 1e3;

class SectionReader {
  public:
    SectionReader(const CSimpleIniA& ini, const char* section, std::string& error)
        : ini_(ini), section_(section), error_(error) {}

    // A whole-text number, decimal or 0x hexadecimal, within the maximum.
    template <class T>
    bool number(const char* key, T& value, uint64_t maximum = std::numeric_limits<T>::max()) {
        const char* text = ini_.GetValue(section_, key, nullptr);
        if (text == nullptr)
            return true;
        char* end = nullptr;
        errno = 0;
        const unsigned long long parsed = std::strtoull(text, &end, 0);
        if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || parsed > maximum)
            return fail(key, text);
        value = static_cast<T>(parsed);
        return true;
    }

    bool milliseconds(const char* key, std::optional<std::chrono::milliseconds>& value) {
        if (ini_.GetValue(section_, key, nullptr) == nullptr)
            return true;
        uint32_t count = 0;
        if (!number(key, count))
            return false;
        value = std::chrono::milliseconds(count);
        return true;
    }

    // major.minor.revision.build, major in the highest word.
    bool version(const char* key, uint64_t& value) {
        const char* text = ini_.GetValue(section_, key, nullptr);
        if (text == nullptr)
            return true;
        uint64_t words = 0;
        const char* at = text;
        for (int word = 0; word < 4; ++word) {
            char* end = nullptr;
            errno = 0;
            const unsigned long parsed = std::strtoul(at, &end, 10);
            const char expected = word < 3 ? '.' : '\0';
            if (errno != 0 || end == at || *at == '-' || parsed > 0xFFFF || *end != expected)
                return fail(key, text);
            words = words << 16 | parsed;
            at = end + 1;
        }
        value = words;
        return true;
    }

    bool variant(const char* key, EepromVariant& value) {
        const char* text = ini_.GetValue(section_, key, nullptr);
        if (text == nullptr)
            return true;
        const std::optional<EepromVariant> parsed = eepromVariantFromName(text);
        if (!parsed)
            return fail(key, text);
        value = *parsed;
        return true;
    }

    // A whole-text finite decimal number within [minimum, maximum].
    bool real(const char* key, double& value, double minimum, double maximum) {
        const char* text = ini_.GetValue(section_, key, nullptr);
        if (text == nullptr)
            return true;
        char* end = nullptr;
        errno = 0;
        const double parsed = std::strtod(text, &end);
        if (errno != 0 || end == text || *end != '\0' || !std::isfinite(parsed) || parsed < minimum ||
            parsed > maximum)
            return fail(key, text);
        value = parsed;
        return true;
    }
    bool real(const char* key, std::optional<double>& value, double minimum, double maximum) {
        if (ini_.GetValue(section_, key, nullptr) == nullptr)
            return true;
        double read = 0.0;
        if (!real(key, read, minimum, maximum))
            return false;
        value = read;
        return true;
    }

    // Ohms, or "open" for none.
    bool resistor(const char* key, std::optional<double>& value) {
        const char* text = ini_.GetValue(section_, key, nullptr);
        if (text != nullptr && strcasecmp(text, "open") == 0) {
            value.reset();
            return true;
        }
        return real(key, value, kResistorMin, kResistorMax);
    }

    bool flag(const char* key, bool& value) {
        uint32_t number = value ? 1 : 0;
        if (!this->number(key, number, 1))
            return false;
        value = number != 0;
        return true;
    }

  private:
    bool fail(const char* key, const char* text) {
        error_ = std::string("[") + section_ + "] " + key + "=" + text + " is not a valid value";
        return false;
    }

    const CSimpleIniA& ini_;
    const char* section_;
    std::string& error_;
};

bool readVk7Knobs(SectionReader& read, Vk7ScenarioKnobs& knobs) {
    uint32_t level = 0;
    if (!read.real("NoiseRms", knobs.noiseRms, 0.0, kNoiseMax) || !read.number("NoiseSeed", knobs.noiseSeed) ||
        !read.flag("Noise", knobs.noise) || !read.number("OhmOptionLevel", level, 3) ||
        !read.resistor("Resistor1", knobs.resistors[0]) || !read.resistor("Resistor2", knobs.resistors[1]) ||
        !read.real("Temperature", knobs.temperature, kTemperatureMin, kTemperatureMax) ||
        !read.real("AcCorner", knobs.acCorner, kAcCornerMin, kAcCornerMax) ||
        !read.real("TimeScale", knobs.timeScale, 0.0, kTimeScaleMax))
        return false;
    knobs.ohmOptionLevel = static_cast<int>(level);
    return true;
}

bool readInstrument(const CSimpleIniA& ini, const char* section, ScenarioInstrument& instrument, std::string& error) {
    if (ini.GetValue(section, "ProductId", nullptr) == nullptr) {
        error = std::string("[") + section + "] has no ProductId";
        return false;
    }
    instrument.config.serialNumber = ini.GetValue(section, "SerialNumber", "");
    SectionReader read(ini, section, error);
    InstrumentConfig& config = instrument.config;
    if (ini.GetValue(section, "EepromSerialNumber", nullptr) != nullptr) {
        EepromContent& eeprom = instrument.eeprom.emplace();
        eeprom.text = ini.GetValue(section, "EepromText", "");
        instrument.model = ini.GetValue(section, "Model", "");
        if (!read.number("EepromSerialNumber", eeprom.serialNumber) || !read.variant("EepromVariant", eeprom.variant) ||
            !read.version("FirmwareVersion", instrument.firmwareVersion))
            return false;
        if (instrument.model == kVk7Model) {
            instrument.vk7.setUpLogFile = ini.GetValue(section, "SetUpLogFile", "");
            if (!readVk7Knobs(read, instrument.vk7))
                return false;
            addVk7ScenarioCalibration(eeprom, instrument.vk7);
        }
    }
    if (const char* ladder = ini.GetValue(section, "Circuit", nullptr)) {
        instrument.circuit = parseCircuit(ladder, ini.GetValue(section, "ReceiverNode", ""), error);
        if (!instrument.circuit) {
            error = std::string("[") + section + "] " + error;
            return false;
        }
    }
    return read.number("ProductId", config.productId) && read.version("DriverVersion", config.driverVersion) &&
           read.number("InterfaceClass", config.interfaceClass, 9) && read.number("PacketSize", config.packetSize) &&
           read.number("DeviceClass", config.deviceClass) && read.number("BcdDevice", config.bcdDevice) &&
           read.milliseconds("ArriveAfterMs", instrument.arriveAfter) &&
           read.milliseconds("RemoveAfterMs", instrument.removeAfter);
}

std::optional<Scenario> readScenario(const CSimpleIniA& ini, std::string& error) {
    Scenario scenario;
    if (!SectionReader(ini, "Bus", error).flag("UpperCasePaths", scenario.upperCasePaths))
        return std::nullopt;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& section : sections) {
        if (strncasecmp(section.pItem, kInstrumentPrefix, std::strlen(kInstrumentPrefix)) != 0)
            continue;
        ScenarioInstrument instrument;
        if (!readInstrument(ini, section.pItem, instrument, error))
            return std::nullopt;
        scenario.instruments.push_back(std::move(instrument));
    }
    return scenario;
}

}  // namespace

std::optional<Scenario> loadScenario(const std::string& path, std::string& error) {
    CSimpleIniA ini;
    if (ini.LoadFile(path.c_str()) < 0) {
        error = "scenario " + path + " cannot be read";
        return std::nullopt;
    }
    return readScenario(ini, error);
}

std::optional<Scenario> parseScenario(std::string_view text, std::string& error) {
    CSimpleIniA ini;
    if (ini.LoadData(text.data(), text.size()) < 0) {
        error = "scenario text cannot be read";
        return std::nullopt;
    }
    return readScenario(ini, error);
}

namespace {

std::shared_ptr<InstrumentBehind> instrumentBehind(const ScenarioInstrument& instrument) {
    if (instrument.model == kVk7Model)
        return ScenarioVk7::create(instrument.vk7, instrument.circuit.value_or(Circuit{}));
    return std::make_shared<PlainInstrument>(instrument.model);
}

// Behind is null for an instrument without an emulated controller.
std::shared_ptr<EmulatedDevice> plugInstrument(Bus& bus, const ScenarioInstrument& instrument,
                                               const std::shared_ptr<InstrumentBehind>& behind) {
    if (!instrument.eeprom)
        return bus.plug(instrument.config);
    Fx2Setup setup;
    if (instrument.config.deviceClass == 0)
        setup.firmware = instrument.firmwareVersion;
    setup.eeprom = fx2EepromImage(*instrument.eeprom);
    auto controller = std::make_shared<EmulatedFx2>(std::move(setup), behind);
    if (const auto vk7 = std::dynamic_pointer_cast<EmulatedVk7>(behind))
        vk7->plugChips(controller->i2c());
    return EmulatedFx2::plug(bus, instrument.config, controller);
}

}  // namespace

std::vector<std::shared_ptr<InstrumentBehind>> applyScenario(Bus& bus, const Scenario& scenario) {
    bus.setUpperCasePaths(scenario.upperCasePaths);
    std::vector<std::shared_ptr<InstrumentBehind>> atStart;
    for (const ScenarioInstrument& instrument : scenario.instruments) {
        const auto behind = instrument.eeprom ? instrumentBehind(instrument) : nullptr;
        // Shared by the arrival and the removal, which both run on the bus's thread when timed.
        auto device = std::make_shared<std::shared_ptr<EmulatedDevice>>();
        if (instrument.arriveAfter) {
            bus.schedule(*instrument.arriveAfter, [device, instrument, behind](Bus& target) {
                *device = plugInstrument(target, instrument, behind);
            });
        } else {
            *device = plugInstrument(bus, instrument, behind);
            if (behind)
                atStart.push_back(behind);
        }
        if (instrument.removeAfter) {
            bus.schedule(*instrument.removeAfter, [device](Bus& target) {
                if (*device)
                    target.unplug(*device);
            });
        }
    }
    return atStart;
}

}  // namespace Marlix::Emulator
