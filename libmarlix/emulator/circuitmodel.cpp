/*
 * Turns a ladder circuit into the matrices of a linear system by nodal analysis. Each step's
 * element is simplified, spread into two-terminal branches and stamped into conductance and
 * capacitance matrices. The node voltages are then split into a part held by capacitors and a part
 * that the resistors fix at each instant. The states are the held voltages, then the inductor
 * currents, then the low-pass output if there is one. A linear solve that fails is how a circuit
 * without a single steady state is recognised and refused.
 */
#include "emulator/circuitmodel.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace Marlix::Emulator {
namespace {

using Kind = CircuitElement::Kind;

bool isLeaf(const CircuitElement& element) {
    return element.kind != Kind::Series && element.kind != Kind::Parallel;
}

// Like leaves of one combination merged into one, nested combinations of the same kind flattened:
// so inductors in parallel or capacitors in series leave no circulating current or floating
// charge without a steady state.
CircuitElement simplified(const CircuitElement& element) {
    // The recursion simplifies the parts first, so lifting one level of a like combination
    // flattens the whole nest: 10 Ohm + (5 Ohm + 10 nF) becomes 15 Ohm + 10 nF.
    if (isLeaf(element))
        return element;
    std::vector<CircuitElement> parts;
    for (const CircuitElement& part : element.parts) {
        CircuitElement simple = simplified(part);
        if (simple.kind == element.kind) {
            for (CircuitElement& inner : simple.parts)
                parts.push_back(std::move(inner));
        } else {
            parts.push_back(std::move(simple));
        }
    }
    const bool series = element.kind == Kind::Series;
    CircuitElement result{element.kind, 0.0, {}};
    for (const Kind leaf : {Kind::Resistor, Kind::Inductor, Kind::Capacitor}) {
        // Resistors and inductors add in series, capacitors in parallel; the others add reciprocally.
        const bool adds = series != (leaf == Kind::Capacitor);
        // Values that do not add are summed as reciprocals: two 100 nF in series give 1e7 + 1e7,
        // and its reciprocal is 50 nF. This needs values other than 0.
        double sum = 0.0;
        bool any = false;
        for (const CircuitElement& part : parts)
            if (part.kind == leaf) {
                sum += adds ? part.value : 1.0 / part.value;
                any = true;
            }
        if (any)
            result.parts.push_back({leaf, adds ? sum : 1.0 / sum, {}});
    }
    for (CircuitElement& part : parts)
        if (!isLeaf(part))
            result.parts.push_back(std::move(part));
    // A combination left with one part is replaced by it, so that the enclosing one can merge it
    // in turn: in 100 Ohm + (1 kOhm || 1 kOhm) the bracket becomes a 500 Ohm leaf and the sum 600
    // Ohm.
    if (result.parts.size() == 1)
        return std::move(result.parts.front());
    return result;
}

// Ground is the 0 V reference and has no row in the matrices; code that indexes by node must test
// for it first.
constexpr int kGround = -1;

struct Branch {
    Kind kind;
    int from;
    int to;
    double value;
};

struct Netlist {
    int nodes = 0;
    std::vector<Branch> branches;

    // Parallel parts share both end nodes. A series of n parts takes n - 1 new inner nodes from
    // the counter, so a combination must have at least one part.
    void add(const CircuitElement& element, int from, int to) {
        if (isLeaf(element)) {
            branches.push_back({element.kind, from, to, element.value});
        } else if (element.kind == Kind::Parallel) {
            for (const CircuitElement& part : element.parts)
                add(part, from, to);
        } else {
            int at = from;
            for (std::size_t i = 0; i + 1 < element.parts.size(); ++i) {
                const int next = nodes++;
                add(element.parts[i], at, next);
                at = next;
            }
            add(element.parts.back(), at, to);
        }
    }
};

// The symmetric stamp of a two-terminal admittance between two nodes.
void stamp(Matrix& m, int from, int to, double value) {
    if (from != kGround)
        m(from, from) += value;
    if (to != kGround)
        m(to, to) += value;
    if (from != kGround && to != kGround) {
        m(from, to) -= value;
        m(to, from) -= value;
    }
}

}  // namespace

std::optional<StateSpace> circuitStateSpace(const Circuit& circuit, double sourceOhms, double lowPassHz,
                                            std::string& error) {
    Netlist net;
    int ladderNode = 0;
    // The ladder's own nodes are numbered before an element can add inner ones, so that an input's
    // node indexes the matrices directly: with two series steps the ladder has nodes 0 to 2 and
    // the first inner node is 3.
    net.nodes = 1;
    for (const Circuit::Step& step : circuit.steps)
        if (step.series)
            ++net.nodes;
    for (const Circuit::Step& step : circuit.steps) {
        const CircuitElement element = simplified(step.element);
        if (step.series) {
            net.add(element, ladderNode, ladderNode + 1);
            ++ladderNode;
        } else {
            net.add(element, ladderNode, kGround);
        }
    }

    // Node equations C v' = -G v - BL iL + e Gs vs, inductors L iL' = BL^T v, with vs the voltage
    // behind the source impedance.
    const auto nodes = static_cast<std::size_t>(net.nodes);
    std::vector<Branch> inductors;
    std::vector<Branch> capacitors;
    Matrix g(nodes, nodes);
    Matrix cn(nodes, nodes);
    for (const Branch& branch : net.branches) {
        if (branch.kind == Kind::Resistor) {
            stamp(g, branch.from, branch.to, 1.0 / branch.value);
        } else if (branch.kind == Kind::Capacitor) {
            stamp(cn, branch.from, branch.to, branch.value);
            capacitors.push_back(branch);
        } else {
            inductors.push_back(branch);
        }
    }
    if (circuit.inputs.empty() || circuit.inputs.size() > kMaxInputs) {
        error = "circuit: 1 to " + std::to_string(kMaxInputs) + " inputs";
        return std::nullopt;
    }
    // Inputs at the same node load it together: two of 1 MOhm at the terminal add 2 uS there. An
    // open input loads nothing.
    std::vector<double> inputConductance(nodes, 0.0);
    for (const Circuit::Input& input : circuit.inputs) {
        if (input.node && *input.node >= nodes) {
            error = "circuit: an input lies beyond the ladder";
            return std::nullopt;
        }
        if (input.node)
            inputConductance[*input.node] += 1.0 / input.ohms;
    }
    // The source enters as its Norton equivalent: this conductance from the terminal to ground,
    // and a current of the conductance times vs into the terminal, set in driven below.
    const double sourceConductance = 1.0 / sourceOhms;
    for (std::size_t node = 0; node < nodes; ++node)
        g(node, node) += node == 0 ? sourceConductance + inputConductance[node] : inputConductance[node];
    const std::size_t inductorCount = inductors.size();
    Matrix bl(nodes, inductorCount);
    // With +1 at the start and -1 at the end of a branch, the transposed matrix times the node
    // voltages gives the voltage across each branch.
    auto incidence = [](Matrix& m, std::size_t column, const Branch& branch) {
        if (branch.from != kGround)
            m(static_cast<std::size_t>(branch.from), column) = 1.0;
        if (branch.to != kGround)
            m(static_cast<std::size_t>(branch.to), column) = -1.0;
    };
    for (std::size_t l = 0; l < inductorCount; ++l)
        incidence(bl, l, inductors[l]);
    Matrix bc(nodes, capacitors.size());
    for (std::size_t k = 0; k < capacitors.size(); ++k)
        incidence(bc, k, capacitors[k]);

    // Node voltages split into what the capacitors hold (w1, states) and the rest (w2, fixed at
    // each instant by the resistors): v = Q1 w1 + Q2 w2.
    std::size_t held = 0;
    const Matrix q = orthonormalBasis(bc, held);
    const std::size_t free = nodes - held;
    const Matrix q1 = q.block(0, 0, nodes, held);
    const Matrix q2 = q.block(0, held, nodes, free);
    // The variables xi = (w1, iL, vs); e Gs as a column.
    const std::size_t xiSize = held + inductorCount + 1;
    Matrix driven(nodes, xiSize);  // [0 | -BL | e Gs]
    driven.setBlock(0, held, bl.scaled(-1.0));
    driven(0, xiSize - 1) = sourceConductance;
    Matrix picksW1(held, xiSize);
    for (std::size_t i = 0; i < held; ++i)
        picksW1(i, i) = 1.0;

    // The resistive nodes: Q2^T (-G v + driven xi) = 0 gives w2 = X xi.
    Matrix x(free, xiSize);
    // Q2 is orthogonal to the capacitor columns, so multiplying by its transpose removes C v' and
    // leaves plain algebra. The solve fails when a node has no resistive path, as between a series
    // and a shunt inductor with no input there. With no free voltages there is nothing to solve.
    if (free > 0) {
        const Matrix q2t = q2.transposed();
        const auto solved = solve(q2t * g * q2, q2t * (driven - g * q1 * picksW1));
        if (!solved) {
            error = "circuit: a node is reached only through inductors";
            return std::nullopt;
        }
        x = *solved;
    }
    const Matrix v = q1 * picksW1 + q2 * x;  // node voltages from xi

    const std::size_t stateCount = held + inductorCount;
    Matrix k(stateCount, xiSize);  // (w1, iL)' = K xi
    // The other half of the split: multiplied by Q1 transposed, the node equations keep C v', and
    // only w1 has a rate in it.
    if (held > 0) {
        const Matrix q1t = q1.transposed();
        const auto w1Rate = solve(q1t * cn * q1, q1t * (driven - g * v));
        if (!w1Rate) {
            error = "circuit: the capacitances cannot be solved";
            return std::nullopt;
        }
        k.setBlock(0, 0, *w1Rate);
    }
    // An inductor's current changes at the voltage across it divided by its inductance; these rows
    // follow the held voltages.
    const Matrix inductorRate = bl.transposed() * v;
    for (std::size_t l = 0; l < inductorCount; ++l)
        for (std::size_t c = 0; c < xiSize; ++c)
            k(held + l, c) = inductorRate(l, c) / inductors[l].value;
    // Solving against the identity only tests that the state matrix can be inverted, that is, that
    // a constant source leads to one steady state. Two separate shunt inductors at one node fail
    // here, since a current circling through both is damped by nothing; simplification merges only
    // within one step.
    if (stateCount > 0 && !solve(k.block(0, 0, stateCount, stateCount), Matrix::identity(stateCount))) {
        error = "circuit: a charge or a current in it is settled by no resistance, or too slowly for its fastest part";
        return std::nullopt;
    }

    const std::size_t inputCount = circuit.inputs.size();
    Matrix outputs(inputCount, xiSize);
    // An open input keeps its row of zeros and so reads 0 V.
    for (std::size_t r = 0; r < inputCount; ++r)
        if (const auto node = circuit.inputs[r].node)
            for (std::size_t c = 0; c < xiSize; ++c)
                outputs(r, c) = v(*node, c);
    StateSpace system;
    if (lowPassHz > 0.0) {
        // The low-pass's output is one more state and drives the source impedance.
        const double corner = 2.0 * std::numbers::pi * lowPassHz;
        // The last column of k belongs to vs, which is now the low-pass state, so k fits unchanged
        // above the new row. That row is x' = corner (u - x). The direct term d stays zero,
        // because u reaches the inputs only through this state.
        system.a = Matrix(stateCount + 1, stateCount + 1);
        system.a.setBlock(0, 0, k);
        system.a(stateCount, stateCount) = -corner;
        system.b = Matrix(stateCount + 1, 1);
        system.b(stateCount, 0) = corner;
        system.c = outputs;
        system.d = Matrix(inputCount, 1);
    } else {
        // Here vs is the input itself, so the last column is split off: from k it becomes b, from
        // the outputs d.
        system.a = k.block(0, 0, stateCount, stateCount);
        system.b = k.block(0, stateCount, stateCount, 1);
        system.c = outputs.block(0, 0, inputCount, stateCount);
        system.d = outputs.block(0, stateCount, inputCount, 1);
    }
    return system;
}

}  // namespace Marlix::Emulator
