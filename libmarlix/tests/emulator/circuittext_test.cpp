// The circuit text of a scenario: what it reads, and what it refuses with a reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "emulator/circuit.h"
#include "emulator/scenario.h"

using namespace Marlix::Emulator;
using Kind = CircuitElement::Kind;
using testing::HasSubstr;

namespace {

// The element as a short text: R10, L0.01, C2.5e-08, (a+b), (a|b).
std::string shape(const CircuitElement& element) {
    // std::to_string prints six decimals, so 25 nF in farads would read 0.000000. Inductors are
    // therefore scaled to µH and capacitors to pF: 25 nF becomes C25000.000000p.
    switch (element.kind) {
        case Kind::Resistor:
            return "R" + std::to_string(element.value);
        case Kind::Inductor:
            return "L" + std::to_string(element.value * 1e6) + "u";
        case Kind::Capacitor:
            return "C" + std::to_string(element.value * 1e12) + "p";
        default:
            break;
    }
    // Every combination gets its own brackets, so the text shows how the parser grouped the parts.
    // Once text is longer than the opening bracket a part has been written, and the next one needs
    // a separator.
    std::string text = "(";
    for (const CircuitElement& part : element.parts)
        text += (text.size() > 1 ? (element.kind == Kind::Series ? "+" : "|") : "") + shape(part);
    return text + ")";
}

// Steps appear in ladder order. The receiver's node is printed by number, and value() throws if
// that input is not connected, so this is for circuits with a wired receiver only.
std::string shape(const Circuit& circuit) {
    std::string text;
    for (const Circuit::Step& step : circuit.steps)
        text += (step.series ? "series " : "shunt ") + shape(step.element) + "; ";
    return text + "receiver at " + std::to_string(circuit.inputs.at(kReceiverInput).node.value());
}

TEST(CircuitText, ReadsLaddersValuesAndCombinations) {
    struct Case {
        const char* ladder;
        const char* receiver;
        std::string expected;
    };
    // Nodes count from 0 at the terminal, and each series step leads on to the next: with "node a"
    // after one series step the receiver is at 1, whatever follows. Node names and units match in
    // either case, but prefixes do not: 1 MOhm reads as 1000000 Ω and 1 mOhm as 0.001 Ω.
    const Case cases[] = {
        {"series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm", "out",
         "series (R10.000000+L10000.000000u+C25000.000000p); shunt R50.000000; receiver at 1"},
        {"direct", "", "receiver at 0"},
        {"  DIRECT  ", "terminal", "receiver at 0"},
        {"shunt 1 kOhm, series 2.2kOhm, node Far_1, shunt 4.7 \u00B5F", "far_1",
         "shunt R1000.000000; series R2200.000000; shunt C4700000.000000p; receiver at 1"},
        // Parallel binds tighter than series; brackets group.
        {"series 1 Ohm + 2 Ohm || 3 \u03A9, node a, shunt (1 Ohm + 2 Ohm) || 3 Ohm", "a",
         "series (R1.000000+(R2.000000|R3.000000)); shunt ((R1.000000+R2.000000)|R3.000000); receiver at 1"},
        {"series 1e3 ohm, node a, shunt 1.5E-3 H || 10 uF || 1 MOhm || 1 mOhm", "a",
         "series R1000.000000; shunt (L1500.000000u|C10000000.000000p|R1000000.000000|R0.001000); receiver at 1"},
        {"series 1 pF, node a, series 2 nH, node b, shunt 3 GOhm || 5 fF", "a",
         "series C1.000000p; series L0.002000u; shunt (R3000000000.000000|C0.005000p); receiver at 1"},
        {"shunt 50 Ohm", "terminal", "shunt R50.000000; receiver at 0"},
        // Capacitors in series and inductors in parallel have a steady state.
        {"series 1 nF + 2 nF, node a, shunt 1 mH || 1 mH", "a",
         "series (C1000.000000p+C2000.000000p); shunt (L1000.000000u|L1000.000000u); receiver at 1"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto circuit = parseCircuit(c.ladder, c.receiver, error);
        // The circuit is dereferenced next, so a refusal has to end the test here, with the
        // parser's reason.
        ASSERT_TRUE(circuit) << c.ladder << ": " << error;
        EXPECT_EQ(shape(*circuit), c.expected) << c.ladder;
    }
}

TEST(CircuitText, RefusesWithAReason) {
    struct Case {
        const char* ladder;
        const char* receiver;
        const char* reason;
    };
    // Each reason is a fragment of the message, enough to tell which rule refused the text. Most
    // rows break a single rule: 2000 GOhm is 2 TOhm, over the limit of 1 TOhm, and 1e400 does not
    // fit a double and so is no value at all. In the last row 1 F discharges through 1 GOhm beside
    // the input's 1 MOhm, hence about 10^6 s, while 1 pF charges through the source's 50 Ohm in 50
    // ps.
    const Case cases[] = {
        {"", "", "expected \"series\", \"shunt\" or \"node\""},
        {"series", "", "expected a value"},
        {"series 10", "", "needs a unit"},
        {"series 10 Xyz", "", "needs a unit"},
        {"series 10 mH z", "", "expected ','"},
        {"series 10 qOhm", "", "\"q\" is not a unit prefix"},
        {"series -5 Ohm", "", "expected a value"},
        {"series 0 Ohm, node a", "a", "within 1 mOhm to 1 TOhm"},
        {"series 2000 GOhm, node a", "a", "within 1 mOhm to 1 TOhm"},
        {"series 0.5 pH, node a", "a", "within 1 pH to 1 kH"},
        {"series 2 F, node a", "a", "within 1 fF to 1 F"},
        {"series 1e400 Ohm, node a", "a", "expected a value"},
        {"series inf Ohm, node a", "a", "expected a value"},
        {"series 0x10 Ohm, node a", "a", "needs a unit"},
        {"series 1 Ohm,, node a", "a", "expected \"series\""},
        {"series 1 Ohm, node a,", "a", "expected \"series\""},
        {"series (1 Ohm, node a", "a", "expected ')'"},
        {"series 1 Ohm), node a", "a", "expected ','"},
        {"series 1 Ohm +, node a", "a", "expected a value"},
        {"series 1 Ohm ||| 2 Ohm, node a", "a", "expected a value"},
        {"direct, shunt 1 Ohm", "", "nothing may follow"},
        {"direct", "out", "\"out\" is not in the ladder"},
        {"shunt 1 Ohm", "", "no receiver node"},
        {"series 1 Ohm, node a", "b", "\"b\" is not in the ladder"},
        {"node", "", "needs a name"},
        {"series 1 Ohm, node a, node b", "a", "named twice"},
        {"series 1 Ohm, node a, series 1 Ohm, node A", "a", "given twice"},
        {"node terminal", "terminal", "given twice"},
        {"series 1 Ohm, node a, series 1 Ohm, shunt 1 Ohm, series 1 Ohm", "a", "leads nowhere"},
        // No steady state: a node only inductors reach, a charge on capacitors alone, a loop of
        // inductors.
        {"series 1 mH, node a, shunt 1 mH, series 1 mH, node b, shunt 1 Ohm", "b", "only through inductors"},
        {"series 1 nF, node a, shunt 2 nF, series 1 nF, node b, shunt 1 Ohm", "b", "settled by no resistance"},
        {"series 1 Ohm, node a, shunt (1 mH + (1 mH || 1 Ohm)) || (1 mH + (1 mH || 1 nF))", "a",
         "settled by no resistance"},
        // Time constants from 50 ps to 10^6 s: beyond double precision.
        {"series 1 mOhm + 1 pF, node a, shunt 1 GOhm || 1 F", "a", "too slowly for its fastest part"},
    };
    for (const Case& c : cases) {
        // A new string for each case, so a reason left by the case before cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(parseCircuit(c.ladder, c.receiver, error)) << c.ladder;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.ladder;
    }
}

TEST(CircuitText, BoundsItsSize) {
    // The 17 brackets are never closed, yet the reason expected is the depth: the limit has to act
    // while the brackets open, before a missing ')' could be noticed.
    std::string deep = "shunt ";
    for (int i = 0; i < 17; ++i)
        deep += "(";
    std::string error;
    EXPECT_FALSE(parseCircuit(deep + "1 Ohm", "terminal", error));
    EXPECT_THAT(error, HasSubstr("nest too deep"));

    std::string many = "shunt 1 Ohm";
    // Starting at 1 counts the value already in the text: 63 more make 64, the most allowed. The
    // 65th is added only in the refused call below.
    for (int i = 1; i < 64; ++i)
        many += " + 1 Ohm";
    EXPECT_TRUE(parseCircuit(many, "terminal", error)) << error;
    EXPECT_FALSE(parseCircuit(many + " + 1 Ohm", "terminal", error));
    EXPECT_THAT(error, HasSubstr("more than 64 values"));
}

TEST(CircuitText, ScenarioNamesAnInstrumentsCircuit) {
    // The process id keeps test processes running at the same time from writing over each other's
    // file.
    const std::string path = testing::TempDir() + "circuit-scenario-" + std::to_string(::getpid()) + ".ini";
    auto load = [&](const char* text, std::string& error) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before loadScenario opens the file. Each call replaces the earlier contents.
        std::ofstream(path) << text;
        return loadScenario(path, error);
    };
    std::string error;
    const auto scenario = load("[Instrument VK7]\nProductId=0x1B\n"
                               "Circuit=series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm\nReceiverNode=out\n"
                               "[Instrument Other]\nProductId=0x21\n",
                               error);
    ASSERT_TRUE(scenario) << error;
    // Checked before the dereference below; the circuit is optional for an instrument.
    ASSERT_TRUE(scenario->instruments[0].circuit);
    EXPECT_EQ(shape(*scenario->instruments[0].circuit),
              "series (R10.000000+L10000.000000u+C25000.000000p); shunt R50.000000; receiver at 1");
    // Without a Circuit key the instrument has no circuit at all, which is not the same as a
    // "direct" one.
    EXPECT_FALSE(scenario->instruments[1].circuit);

    // The ladder itself is valid, but without ReceiverNode nothing says where the receiver
    // connects. The message has to name the section, so that a file with several instruments shows
    // which one is wrong.
    EXPECT_FALSE(load("[Instrument VK7]\nProductId=0x1B\nCircuit=series 10 Ohm, node out\n", error));
    EXPECT_THAT(error, HasSubstr("[Instrument VK7] circuit: no receiver node named"));
    std::remove(path.c_str());
}

}  // namespace

TEST(CircuitText, WiresInputsOneByOne) {
    std::string error;
    // The inputs keep the order of this list. An entry without a node is an input left
    // unconnected; it still takes its place, so the third entry stays at index 2. "OUT" finds the
    // node "out" whatever the case.
    const InputWiring wiring[] = {{"OUT", 2.1e6}, {std::nullopt, 1e6}, {"terminal", 50.0}};
    const auto circuit = parseCircuit("series 1 kOhm, node out, shunt 1 nF", wiring, error);
    ASSERT_TRUE(circuit) << error;
    // The size is asserted first because the lines below index the inputs.
    ASSERT_EQ(circuit->inputs.size(), 3u);
    // Node 1 is the far side of the one series element; the terminal, before it, is node 0.
    EXPECT_EQ(circuit->inputs[0].node, 1u);
    EXPECT_EQ(circuit->inputs[0].ohms, 2.1e6);
    EXPECT_FALSE(circuit->inputs[1].node);
    EXPECT_EQ(circuit->inputs[2].node, 0u);
    EXPECT_EQ(circuit->inputs[2].ohms, 50.0);
    // An input at the end of a last series element gives it somewhere to lead.
    const InputWiring atTheEnd[] = {{"out", 1e3}};
    EXPECT_TRUE(parseCircuit("series 1 kOhm, node out", atTheEnd, error)) << error;

    struct Case {
        const char* ladder;
        std::vector<InputWiring> inputs;
        const char* reason;
    };
    // Messages count inputs from 1, so the entry at index 1 is "input 2". Nine inputs are one too
    // many and none is too few. In the row that leads nowhere, one input sits at the terminal and
    // the other is unconnected, so nothing draws current at the end of the series element.
    const Case cases[] = {
        {"direct", {}, "1 to 8 inputs"},
        {"direct", std::vector<InputWiring>(9, InputWiring{"terminal", 1e6}), "1 to 8 inputs"},
        {"series 1 Ohm, node a, shunt 1 Ohm", {{"a", 1e6}, {"b", 1e6}}, "the input 2 node \"b\" is not in the ladder"},
        {"direct", {{"terminal", 0.0}}, "input 1 needs an impedance above 0"},
        {"direct", {{"terminal", std::nan("")}}, "impedance above 0"},
        {"series 1 Ohm, node a", {{"terminal", 1e6}, {std::nullopt, 1e6}}, "leads nowhere"},
        {"series 1 Ohm, node", {{"terminal", 1e6}}, "needs a name"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parseCircuit(c.ladder, c.inputs, error)) << c.ladder;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.ladder;
    }
}
