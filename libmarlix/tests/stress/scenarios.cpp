/*
 * Turns one of a fixed set of instrument combinations into a scenario file for the emulator.
 * writeScenario asks instrumentSection for a section per serial number and joins neighbouring
 * instruments with cables; instrumentSection picks the shipped file by the thousands of the serial
 * number, copies its settings and puts its own signal, noise and time scale in place of the
 * shipped ones. The combinations live in one static table, so the pointers findScenario hands out
 * stay valid while the program runs. A serial number without a shipped file, an unreadable file
 * and a failed write are thrown, not returned.
 */
#include "scenarios.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace stress {
namespace {

constexpr uint32_t kVk7 = 27001;
constexpr uint32_t kVk8 = 25001;
constexpr uint32_t kVk1 = 13001;
constexpr uint32_t kVk2 = 15001;

struct Shipped {
    uint32_t serialBase;  // serial numbers of this model count up from it
    const char* file;
    // The number that stands in the file itself, which instrumentSection replaces by the wanted
    // one.
    uint32_t shippedSerial;
};

const Shipped kShipped[] = {
    {27000, "vk7.ini", 27001}, {18000, "rn4.ini", 18001},  {19000, "lq930.ini", 19001}, {13000, "vk1.ini", 13001},
    {15000, "vk2.ini", 15001}, {20000, "vk2d.ini", 20001}, {25000, "vk8.ini", 25001},
};

// Compares thousands, so 27003 finds the entry of 27000 and reads vk7.ini; this is how a chain
// gets several instruments from one shipped file.
const Shipped& shippedFor(uint32_t serial) {
    for (const Shipped& shipped : kShipped)
        if (serial / 1000 == shipped.serialBase / 1000)
            return shipped;
    throw std::invalid_argument("no shipped scenario for serial number " + std::to_string(serial));
}

std::string readShipped(const char* file) {
    std::ifstream in(std::string(STRESS_SCENARIO_DIR) + "/" + file);
    if (!in)
        throw std::runtime_error(std::string("cannot read the shipped scenario ") + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool startsWith(const std::string& line, const char* prefix) {
    return line.rfind(prefix, 0) == 0;
}

// The shipped file's one instrument section, renumbered, its inputs at the source's terminal (a
// VK7's at its generator), without noise, on the scenario's time scale.
std::string instrumentSection(uint32_t serial, const ScenarioSignal& signal) {
    const Shipped& shipped = shippedFor(serial);
    std::istringstream lines(readShipped(shipped.file));
    std::ostringstream out;
    bool inInstrument = false;
    const std::string shippedText = std::to_string(shipped.shippedSerial);
    for (std::string line; std::getline(lines, line);) {
        if (startsWith(line, "[")) {
            // Copying goes on until a header that is not an instrument's turns it off.
            inInstrument = startsWith(line, "[Instrument");
            if (inInstrument)
                out << "[Instrument " << serial << "]\n";
            continue;
        }
        if (!inInstrument || line.empty() || startsWith(line, ";"))
            continue;
        // These settings are written anew after the loop or left out; copied as well, NoiseRms and
        // TimeScale could stand twice in the section.
        if (startsWith(line, "Circuit=") || startsWith(line, "Input") || startsWith(line, "CommonMode") ||
            startsWith(line, "Source") || startsWith(line, "Noise") || startsWith(line, "TimeScale"))
            continue;
        if (startsWith(line, "SerialNumber=") || startsWith(line, "EepromSerialNumber=")) {
            // The table's shippedSerial must match the file: a find without a hit gives npos, and
            // replace then throws std::out_of_range.
            line.replace(line.find(shippedText), shippedText.size(), std::to_string(serial));
        }
        out << line << "\n";
    }
    if (isVk7Serial(serial)) {
        out << "Circuit=direct\n";
    } else {
        out << "SourceWave=square\nSourceAmplitude=1\nSourceOhms=50\n";
        // Seventeen digits keep the frequency exact: 1e6 / 1500 would be written as 666.667 at the
        // default precision of six.
        out.precision(17);
        out << "SourceFrequency=" << signal.squareHertz << "\nSourcePhase=" << signal.phaseDegrees << "\n";
    }
    out << "NoiseRms=0\nTimeScale=" << signal.timeScale << "\n\n";
    return out.str();
}

}  // namespace

bool isVk7Serial(uint32_t serial) {
    return serial / 1000 == kVk7 / 1000;
}

const std::vector<ScenarioKind>& scenarioKinds() {
    static const std::vector<ScenarioKind> kinds = {
        {"vk7", Combination::Single, {kVk7}},
        {"rn4", Combination::Single, {18001}},
        {"lq930", Combination::Single, {19001}},
        {"vk1", Combination::Single, {kVk1}},
        {"vk2", Combination::Single, {kVk2}},
        {"vk2d", Combination::Single, {20001}},
        {"vk8", Combination::Single, {kVk8}},
        {"vk7-vk7", Combination::Chain, {kVk7, kVk7 + 1}},
        {"vk7-vk7-vk7", Combination::Chain, {kVk7, kVk7 + 1, kVk7 + 2}},
        {"vk8-vk8", Combination::Chain, {kVk8, kVk8 + 1}},
        {"vk8-vk8-vk8", Combination::Chain, {kVk8, kVk8 + 1, kVk8 + 2}},
        {"vk8-vk7", Combination::Chain, {kVk8, kVk7}},
        {"vk7-vk8", Combination::Chain, {kVk7, kVk8}},
        {"vk8-vk7-vk7", Combination::Chain, {kVk8, kVk7, kVk7 + 1}},
        {"vk7-vk7-vk8", Combination::Chain, {kVk7, kVk7 + 1, kVk8}},
        {"vk1-vk2", Combination::Vk12, {kVk1, kVk2}},
        {"vk1-vk1", Combination::Vk12, {kVk1, kVk1 + 1}},
    };
    return kinds;
}

const ScenarioKind* findScenario(const std::string& name) {
    for (const ScenarioKind& kind : scenarioKinds())
        if (kind.name == name)
            return &kind;
    return nullptr;
}

std::string writeScenario(const ScenarioKind& kind, const ScenarioSignal& signal, const std::string& folder) {
    std::ostringstream text;
    text << "; " << kind.name << ", written by the stress run\n[Bus]\nUpperCasePaths=0\n\n";
    for (const uint32_t serial : kind.serials)
        text << instrumentSection(serial, signal);
    // Three instruments get cables 0 and 1, first to second and second to third. Testing i + 1
    // against the size, not i against the size less one, also holds for an empty list.
    for (std::size_t i = 0; kind.combination != Combination::Single && i + 1 < kind.serials.size(); ++i) {
        text << "[Cable " << i << "]\nFrom=" << kind.serials[i] << "\nTo=" << kind.serials[i + 1] << "\n";
        if (kind.combination == Combination::Chain)
            text << "FromLine=1\nToLine=0\n\n";
        else
            text << "FromLine=EXT 1\nToLine=EXT 1\n\n";
    }
    const std::string path = folder + "/" + kind.name + ".ini";
    std::ofstream out(path);
    out << text.str();
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace stress
