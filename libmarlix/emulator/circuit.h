#pragma once
// The circuit between a source's terminal and an instrument's inputs: a ladder of series and shunt
// elements from the terminal on, and each input wired to a node of it or left open. The inputs'
// impedances are part of the circuit; the source's impedance is added by the model. The VK7's two
// inputs are the first case: its source input at the terminal, its receiver input at a named node.
//
// The text form, as a scenario writes it:
//
//   series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm      receiver named "out"
//   series 1 kOhm, node out, shunt 159.155 nF
//   shunt (1 kOhm || 10 nF) + 1 uH, series 2.2 kOhm, node far, shunt 100 pF
//   direct                                                       every input at the terminal
//
// A "series" element leads from the present node to a new one, a "shunt" element ties the present
// node to ground, "node NAME" names the present node ("terminal" is the first one's name). An
// element is a value with a unit (Ohm, H, F) and an optional prefix (f p n u µ m k M G), or a
// combination: "+" in series, "||" in parallel (binding tighter), brackets to group.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Marlix::Emulator {

constexpr double kInputOhms = 1e6;  // the VK7's inputs
// A circuit's inputs are few; their voltages travel by value (periodicresponse.h).
constexpr std::size_t kMaxInputs = 8;
// The VK7's inputs in its circuit, indexed by channel.
constexpr uint8_t kReceiverInput = 0;
constexpr uint8_t kSourceInput = 1;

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
    struct Input {
        // Ladder nodes count from 0, the terminal, one more after each series element. None: the
        // input is open and reads 0 V.
        std::optional<std::size_t> node;
        double ohms = kInputOhms;  // to ground
    };
    // Empty: the inputs are wired directly to the terminal.
    std::vector<Step> steps;
    // Indexed by channel, at most kMaxInputs; by default the VK7's two, both at the terminal.
    std::vector<Input> inputs{Input{0, kInputOhms}, Input{0, kInputOhms}};
};

// How a scenario wires an input: the name of its node ("terminal" is the first), none for open.
struct InputWiring {
    std::optional<std::string> node;
    double ohms = kInputOhms;
};

// Nothing, with the reason in error, for a text that does not describe a circuit that can be
// modelled. The VK7's two inputs: the receiver at the node named receiver ("direct" takes none, or
// "terminal"), the source input at the terminal, both of kInputOhms.
std::optional<Circuit> parseCircuit(std::string_view ladder, std::string_view receiver, std::string& error);
// The same for inputs wired one by one, indexed by channel; at least one, at most kMaxInputs, each
// impedance above 0.
std::optional<Circuit> parseCircuit(std::string_view ladder, std::span<const InputWiring> inputs, std::string& error);

}  // namespace Marlix::Emulator
