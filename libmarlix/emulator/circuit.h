#pragma once
// The circuit between a generator's terminal and the instrument's two inputs: a ladder of series
// and shunt elements from the terminal on, the source input at the terminal and the receiver input
// at a named node. The generator's source impedance and the inputs' 1 MΩ are added by the model.
//
// The text form, as a scenario writes it:
//
//   series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm      receiver named "out"
//   series 1 kOhm, node out, shunt 159.155 nF
//   shunt (1 kOhm || 10 nF) + 1 uH, series 2.2 kOhm, node far, shunt 100 pF
//   direct                                                       both inputs at the terminal
//
// A "series" element leads from the present node to a new one, a "shunt" element ties the present
// node to ground, "node NAME" names the present node ("terminal" is the first one's name). An
// element is a value with a unit (Ohm, H, F) and an optional prefix (f p n u µ m k M G), or a
// combination: "+" in series, "||" in parallel (binding tighter), brackets to group.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Marlix::Emulator {

struct CircuitElement {
    enum class Kind { Resistor, Inductor, Capacitor, Series, Parallel };
    Kind kind = Kind::Resistor;
    double value = 0.0;                 // ohms, henries or farads
    std::vector<CircuitElement> parts;  // of a combination
};

struct Circuit {
    struct Step {
        bool series = false;  // else a shunt at the present node
        CircuitElement element;
    };
    // Empty: the inputs are wired directly to the terminal.
    std::vector<Step> steps;
    // Ladder nodes count from 0, the terminal, one more after each series element.
    std::size_t receiverNode = 0;
};

// Nothing, with the reason in error, for a text that does not describe a circuit that can be
// modelled. receiver names the receiver's node; "direct" takes none (or "terminal").
std::optional<Circuit> parseCircuit(std::string_view ladder, std::string_view receiver, std::string& error);

}  // namespace Marlix::Emulator
