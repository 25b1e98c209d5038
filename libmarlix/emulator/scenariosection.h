#pragma once
// One section of a scenario file read key by key: every reader leaves the value as it is when the
// key is absent, and answers false with the reason in the error when a value is not understood.
// The generic keys and each model's own keys (scenariomodel.h) are read through it.

// Only the narrow form is read; the wide converters are not needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <strings.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "emulator/eepromimage.h"

namespace Marlix::Emulator {

class ScenarioSection {
  public:
    ScenarioSection(const CSimpleIniA& ini, const char* section, std::string& error)
        : ini_(ini), section_(section), error_(error) {}

    // The key's text as written, the fallback when it is absent.
    const char* text(const char* key, const char* fallback) const { return ini_.GetValue(section_, key, fallback); }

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

    // Ohms within bounds that keep an emulated board physical, or "open" for none.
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

    bool has(const char* key) const { return ini_.GetValue(section_, key, nullptr) != nullptr; }
    // Refuses a key that is present, saying why; true when it is absent.
    bool refuseIfPresent(const char* key, const std::string& why) {
        const char* text = ini_.GetValue(section_, key, nullptr);
        if (text == nullptr)
            return true;
        error_ = std::string("[") + section_ + "] " + key + "=" + text + ": " + why;
        return false;
    }

  private:
    static constexpr double kResistorMin = 1e-3;
    static constexpr double kResistorMax = 1e12;

    bool fail(const char* key, const char* text) {
        error_ = std::string("[") + section_ + "] " + key + "=" + text + " is not a valid value";
        return false;
    }

    const CSimpleIniA& ini_;
    const char* section_;
    std::string& error_;
};

}  // namespace Marlix::Emulator
