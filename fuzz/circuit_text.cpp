// The circuit text of an emulator scenario: the ladder up to the first line break, the receiver's
// node after it. A circuit that reads has its receiver on the ladder and values within their
// bounds, and builds a path whose inputs carry finite voltages under a drive.
#include <cmath>
#include <string>

#include "emulator/analoguepath.h"
#include "support/fuzzsupport.h"

namespace {

using Marlix::Emulator::CircuitElement;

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
    const double smallest = resistor ? 1e-3 : inductor ? 1e-12 : 1e-15;
    const double largest = resistor ? 1e12 : inductor ? 1e3 : 1.0;
    return element.parts.empty() && element.value >= smallest && element.value <= largest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string ladder = input.substr(0, lineEnd);
    const std::string receiver = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);
    std::string error;
    const auto circuit = Marlix::Emulator::parseCircuit(ladder, receiver, error);
    if (!circuit) {
        Fuzz::Require(!error.empty(), "a refused circuit says why");
        return 0;
    }
    std::size_t nodes = 1;
    for (const auto& step : circuit->steps) {
        Fuzz::Require(valuesWithinBounds(step.element), "element values lie within their bounds");
        nodes += step.series ? 1 : 0;
    }
    Fuzz::Require(circuit->receiverNode < nodes, "the receiver is on the ladder");

    Marlix::Emulator::AnaloguePath path(*circuit);
    Marlix::Emulator::GeneratorDrive drive;
    drive.connected = true;
    drive.levels = {1.0, -1.0, 0.5, 0.0, -0.25, 1.0, 1.0, -1.0};
    drive.sampleRate = 1e6;
    drive.lowPassHz = size % 2 == 0 ? 0.0 : 2e5;
    path.setDrive(drive);
    for (const double t : {0.0, 1.3e-6, 7.9e-6, 1e3}) {
        const auto v = path.voltagesAt(t);
        Fuzz::Require(std::isfinite(v[0]) && std::isfinite(v[1]), "the inputs carry finite voltages");
    }
    return 0;
}
