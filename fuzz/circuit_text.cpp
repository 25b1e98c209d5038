// The circuit text of an emulator scenario: the ladder up to the first line break, then a line per
// input with its node's name ("open" for none) and optionally its impedance in ohms. The second
// line alone also reads as the VK7's receiver node. A circuit that reads has its inputs on the
// ladder and values within their bounds, and builds a path whose inputs carry finite voltages
// under a drive and under a sine.
#include <charconv>
#include <cmath>
#include <string>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "emulator/analoguepath.h"
#include "support/fuzzsupport.h"

namespace {

using Marlix::Emulator::Circuit;
using Marlix::Emulator::CircuitElement;

// Recurses through the element tree. A series or parallel group needs at least two parts that each
// pass in turn, while a leaf must have no parts and a value inside the range of its kind.
bool valuesWithinBounds(const CircuitElement& element) {
    if (element.kind == CircuitElement::Kind::Series || element.kind == CircuitElement::Kind::Parallel) {
        if (element.parts.size() < 2)
            return false;
        for (const CircuitElement& part : element.parts)
            if (!valuesWithinBounds(part))
                return false;
        return true;
    }
    const bool resistor = element.kind == CircuitElement::Kind::Resistor;
    const bool inductor = element.kind == CircuitElement::Kind::Inductor;
    // A kind that is neither resistor nor inductor takes the last range, 1e-15 to 1.0. A value of
    // 1e-13 passes there but fails as an inductor, whose least is 1e-12. NaN fails the comparisons
    // below.
    const double smallest = resistor ? 1e-3 : inductor ? 1e-12 : 1e-15;
    const double largest = resistor ? 1e12 : inductor ? 1e3 : 1.0;
    return element.parts.empty() && element.value >= smallest && element.value <= largest;
}

// The views point into the given text, which must outlive them. At least one entry comes back,
// even for empty text, so the caller may take front(); "a\n" gives "a" and an empty line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> found;
    while (true) {
        const std::size_t end = text.find('\n');
        found.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return found;
        text.remove_prefix(end + 1);
    }
}

// The line "in 50" gives node "in" and 50 ohms. An empty line names an empty node, which is not
// the same as "open".
Marlix::Emulator::InputWiring wiringOf(std::string_view line) {
    Marlix::Emulator::InputWiring wiring;
    const std::size_t space = line.find(' ');
    const std::string_view node = line.substr(0, space);
    if (node != "open")
        wiring.node = std::string(node);
    if (space != std::string_view::npos) {
        const std::string_view ohms = line.substr(space + 1);
        // The result is not looked at: text that is no number leaves the default impedance, while
        // "-5" or "inf" is stored and left for parseCircuit to deal with.
        std::from_chars(ohms.data(), ohms.data() + ohms.size(), wiring.ohms);
    }
    return wiring;
}

void checkCircuit(const Circuit& circuit) {
    // Counts the ladder's nodes from one, and each series step adds another. Two series steps and
    // one other step give 3, so inputs may sit on nodes 0 to 2.
    std::size_t nodes = 1;
    for (const auto& step : circuit.steps) {
        Fuzz::Require(valuesWithinBounds(step.element), "element values lie within their bounds");
        nodes += step.series ? 1 : 0;
    }
    Fuzz::Require(!circuit.inputs.empty() && circuit.inputs.size() <= Marlix::Emulator::kMaxInputs,
                  "a circuit has 1 to kMaxInputs inputs");
    for (const auto& input : circuit.inputs) {
        Fuzz::Require(!input.node || *input.node < nodes, "every input is on the ladder or open");
        Fuzz::Require(input.ohms > 0.0 && std::isfinite(input.ohms), "every input has an impedance");
    }

    Marlix::Emulator::AnaloguePath path(circuit);
    Marlix::Emulator::GeneratorDrive drive;
    drive.connected = true;
    drive.levels = {1.0, -1.0, 0.5, 0.0, -0.25, 1.0, 1.0, -1.0};
    drive.sampleRate = 1e6;
    // The parity of the node count picks the low-pass setting, so different ladders reach both.
    drive.lowPassHz = nodes % 2 == 0 ? 0.0 : 2e5;
    const auto finite = [&] {
        for (const double t : {0.0, 1.3e-6, 7.9e-6, 1e3}) {
            const auto v = path.voltagesAt(t);
            for (const double volts : v)
                Fuzz::Require(std::isfinite(volts), "the inputs carry finite voltages");
        }
    };
    path.setDrive(drive);
    finite();
    Marlix::Emulator::ScenarioSource sine;
    sine.amplitude = 1.0;
    sine.offset = 0.25;
    sine.frequencyHz = 1234.5;
    // Only a domain_error from setSource ends the check quietly; other exceptions escape and count
    // as a finding.
    try {
        path.setSource(sine);
    } catch (const std::domain_error&) {
        return;  // a lossless resonance at the sine's frequency
    }
    finite();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts = lines(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string ladder(parts.front());
    std::string error;
    const auto vk7 = Marlix::Emulator::parseCircuit(ladder, parts.size() > 1 ? parts[1] : std::string_view(), error);
    if (vk7)
        checkCircuit(*vk7);
    else
        Fuzz::Require(!error.empty(), "a refused circuit says why");

    std::vector<Marlix::Emulator::InputWiring> inputs;
    for (std::size_t i = 1; i < parts.size(); ++i)
        inputs.push_back(wiringOf(parts[i]));
    // Cleared so that a reason left by the first parse cannot satisfy the check on the second.
    error.clear();
    const auto wired = Marlix::Emulator::parseCircuit(ladder, inputs, error);
    if (wired)
        checkCircuit(*wired);
    else
        Fuzz::Require(!error.empty(), "a refused circuit says why");
    return 0;
}
