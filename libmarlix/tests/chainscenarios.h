#pragma once
// Chains of cabled VK7 and VK8 instruments of the shipped scenarios, through the C interface: the
// members in a row, and the combined item the library lists for them.
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulatedscenario.h"
#include "emulator/scenario.h"
#include "emulator/vk7/scenariovk7.h"
#include "emulator/vk8/scenariovk8.h"
#include "libmarlix.h"
#include "vk12scenarios.h"

namespace Marlix::Testing::chains {

// The serial numbers of the shipped vk8.ini's and vk7.ini's instruments. A member is one of them
// renumbered within its thousand.
constexpr uint32_t kVk8 = 25001;
constexpr uint32_t kVk7 = 27001;

inline bool isVk8(uint32_t serial) {
    return serial / 1000 == kVk8 / 1000;
}

inline uint16_t channelCountOf(uint32_t serial) {
    return isVk8(serial) ? 4 : 2;
}

// A chain a test runs on: its name and its members in cable order, the master first.
struct Chain {
    const char* name;
    std::vector<uint32_t> serials;
};

inline void PrintTo(const Chain& chain, std::ostream* out) {
    *out << chain.name;
}

// The members, each the instrument of its model's shipped scenario renumbered, cabled in a row in
// the order given: a VK7's generator wired straight to its inputs, a VK8's inputs all at the
// terminal of its 1 kHz sine of 1.5 V. Their emulated time runs at the time scale given.
inline Emulator::Scenario cabledChain(const std::vector<uint32_t>& serials, double timeScale = 1.0) {
    std::vector<Emulator::Scenario> parts;
    const auto scaled = [timeScale](Emulator::ScenarioBoard& board) { board.timeScale = timeScale; };
    for (const uint32_t serial : serials) {
        if (!isVk8(serial) && serial / 1000 != kVk7 / 1000)
            throw std::invalid_argument(std::to_string(serial) + " is the number of no VK7 or VK8 member");
        const char* file = isVk8(serial) ? "vk8.ini" : "vk7.ini";
        const uint32_t shipped = isVk8(serial) ? kVk8 : kVk7;
        parts.push_back(serial == shipped ? shippedScenario(file) : vk12::renumbered(file, shipped, serial));
        if (isVk8(serial))
            adjustKeys<Emulator::Vk8ScenarioKnobs>(parts.back(), scaled);
        else
            adjustKeys<Emulator::Vk7ScenarioKnobs>(parts.back(), scaled);
    }
    Emulator::Scenario scenario = vk12::joinedScenarios(parts);
    for (Emulator::ScenarioInstrument& instrument : scenario.instruments)
        if (isVk8(instrument.eeprom->serialNumber))
            instrument.circuit.reset();
    for (std::size_t i = 0; i + 1 < serials.size(); ++i)
        scenario.cables.push_back(Emulator::Cable{{serials[i], 1}, {serials[i + 1], 0}});
    return scenario;
}

// The serial number of the combined item the library lists; 0 for none.
inline uint32_t combinedSerial() {
    uint32_t combined = 0;
    for (uint32_t i = 0; i < LstGetCount(); ++i)
        if (LstDevGetProductId(MARLIX_IDKIND_INDEX, i) == PRODUCT_ID_COMBINED)
            combined = LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, i);
    return combined;
}

}  // namespace Marlix::Testing::chains
