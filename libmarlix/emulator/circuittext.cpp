/*
 * Reads the text of a ladder into a circuit and wires its inputs to nodes by name. The reader is a
 * recursive-descent parser that moves one position through the text, while the node names and the
 * last node's number stay in it for the wiring step. It must therefore read the ladder before it
 * is asked for nodes. Both public forms end in the same wiring function, which also solves the
 * circuit once as a test. On a failure the reason is left in the error string and nothing is
 * returned.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "emulator/circuit.h"
#include "emulator/circuitmodel.h"

namespace Marlix::Emulator {
namespace {

// Bounds that keep a scenario's circuit to a size the state matrices handle quickly.
constexpr std::size_t kMaxValues = 64;
// Each bracket recurses through expression(), so this bounds the stack: 16 nested brackets are
// read, the 17th is refused.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxNameLength = 32;

// Compares without regard to case. The casts matter because std::tolower is undefined for negative
// char values, which bytes of UTF-8 text can be.
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

class LadderReader {
  public:
    // The reader keeps a view of the text and a reference to the error string; both must outlive
    // it.
    LadderReader(std::string_view text, std::string& error) : text_(text), error_(error) {}

    // The ladder's steps, its names learnt; no inputs yet.
    std::optional<Circuit> read() {
        Circuit circuit;
        circuit.inputs.clear();
        skipSpaces();
        // word() only looks ahead, so the six letters are stepped over separately. An empty text
        // is not "direct" and fails in readSteps() for want of a keyword.
        if (sameWord(word(), "direct")) {
            at_ += 6;
            skipSpaces();
            if (at_ != text_.size())
                return fail("nothing may follow \"direct\"");
        } else if (!readSteps(circuit)) {
            return std::nullopt;
        }
        return circuit;
    }

    std::optional<std::size_t> node(std::string_view name) const {
        const auto named = std::find_if(names_.begin(), names_.end(),
                                        [&](const auto& known) { return sameWord(known.first, name); });
        if (named == names_.end())
            return std::nullopt;
        return named->second;
    }

    // An element in series at the ladder's end leaves its far node to the inputs there alone.
    bool endsInSeries() const { return node_ > 0; }
    std::size_t lastNode() const { return node_; }

  private:
    bool readSteps(Circuit& circuit) {
        // A comma leads back to the top, where a further step is required, so a ladder ending in a
        // comma is refused.
        while (true) {
            skipSpaces();
            const std::string_view keyword = word();
            at_ += keyword.size();
            if (sameWord(keyword, "series") || sameWord(keyword, "shunt")) {
                std::optional<CircuitElement> element = expression(0);
                if (!element)
                    return false;
                const bool series = sameWord(keyword, "series");
                circuit.steps.push_back({series, std::move(*element)});
                // Only a series element moves on to a new node. In "series 1 kOhm, node out, shunt
                // 10 nF" the name and the shunt both belong to node 1.
                node_ += series ? 1 : 0;
            } else if (sameWord(keyword, "node")) {
                if (!nameNode())
                    return false;
            } else {
                return failed("expected \"series\", \"shunt\" or \"node\"");
            }
            skipSpaces();
            if (at_ == text_.size())
                return true;
            if (text_[at_] != ',')
                return failed("expected ',' between the ladder's steps");
            ++at_;
        }
    }

    bool nameNode() {
        skipSpaces();
        const std::string_view name = word();
        at_ += name.size();
        if (name.empty() || name.size() > kMaxNameLength)
            return failed("a node needs a name of 1 to 32 letters, digits, '_' or '-'");
        // Names are unique regardless of case, and a node has one name at most. As "terminal" is
        // entered from the start, node 0 cannot be named again: "node" before the first series
        // element fails here.
        for (const auto& [known, knownNode] : names_) {
            if (sameWord(known, name))
                return failed("the node name \"" + std::string(name) + "\" is given twice");
            if (knownNode == node_)
                return failed("the node \"" + known + "\" is named twice");
        }
        names_.emplace_back(name, node_);
        return true;
    }

    // A series combination of parallel combinations.
    std::optional<CircuitElement> expression(int depth) {
        return combination(depth, CircuitElement::Kind::Series, "+");
    }

    // One routine serves both levels. At the series level each part is itself read as a parallel
    // combination, which makes "||" bind tighter: "10 Ohm + 1 kOhm || 10 nF" becomes a series of
    // 10 Ohm and a parallel pair. A single part is returned bare, so a plain value comes out as a
    // leaf.
    std::optional<CircuitElement> combination(int depth, CircuitElement::Kind kind, std::string_view joint) {
        CircuitElement combined{kind, 0.0, {}};
        do {
            std::optional<CircuitElement> part =
                kind == CircuitElement::Kind::Series ? combination(depth, CircuitElement::Kind::Parallel, "||")
                                                     : factor(depth);
            if (!part)
                return std::nullopt;
            combined.parts.push_back(std::move(*part));
        } while (take(joint));
        if (combined.parts.size() == 1)
            return std::move(combined.parts.front());
        return combined;
    }

    // The depth grows with brackets only, not with the length of a sum or a parallel list.
    std::optional<CircuitElement> factor(int depth) {
        if (take("(")) {
            if (depth >= kMaxDepth)
                return fail("brackets nest too deep");
            std::optional<CircuitElement> inner = expression(depth + 1);
            if (!inner)
                return std::nullopt;
            if (!take(")"))
                return fail("expected ')'");
            return inner;
        }
        return value();
    }

    std::optional<CircuitElement> value() {
        skipSpaces();
        // The count runs over the whole ladder, not over one step.
        if (++values_ > kMaxValues)
            return fail("more than 64 values");
        const std::size_t numberEnd = numberLength();
        double number = 0.0;
        // The number is parsed only within the length that numberLength() accepted, and must use
        // it up; this keeps out signs, inf and nan, which std::from_chars would partly take by
        // itself. A number too large for a double comes back as an error status.
        const auto [end, status] = std::from_chars(text_.data() + at_, text_.data() + at_ + numberEnd, number);
        if (numberEnd == 0 || status != std::errc() || end != text_.data() + at_ + numberEnd)
            return fail("expected a value such as 10 Ohm, 2.2 mH or 25 nF");
        at_ += numberEnd;
        skipSpaces();
        std::size_t unitEnd = at_;
        // Bytes with the top bit set are parts of multi-byte UTF-8 characters, so a micro or an
        // ohm sign counts as a letter of the unit.
        while (unitEnd < text_.size() &&
               (std::isalpha(static_cast<unsigned char>(text_[unitEnd])) || (text_[unitEnd] & 0x80) != 0))
            ++unitEnd;
        std::string_view unit = text_.substr(at_, unitEnd - at_);
        at_ = unitEnd;
        CircuitElement element;
        // Taking the unit off the end leaves just the prefix: "kOhm" leaves "k", "mH" leaves "m",
        // and "F" leaves nothing, which scales by 1.
        if (unit.ends_with("Ohm") || unit.ends_with("ohm")) {
            element.kind = CircuitElement::Kind::Resistor;
            unit.remove_suffix(3);
        } else if (unit.ends_with("\u03A9")) {
            element.kind = CircuitElement::Kind::Resistor;
            unit.remove_suffix(std::string_view("\u03A9").size());
        } else if (unit.ends_with("H")) {
            element.kind = CircuitElement::Kind::Inductor;
            unit.remove_suffix(1);
        } else if (unit.ends_with("F")) {
            element.kind = CircuitElement::Kind::Capacitor;
            unit.remove_suffix(1);
        } else {
            return fail("a value needs a unit: Ohm, H or F");
        }
        const std::optional<double> scale = prefixScale(unit);
        if (!scale)
            return fail("\"" + std::string(unit) + "\" is not a unit prefix (f p n u m k M G)");
        element.value = number * *scale;
        // Beyond these the time constants of one circuit part further than double precision spans.
        const auto [smallest, largest, range] =
            element.kind == CircuitElement::Kind::Resistor   ? std::tuple(1e-3, 1e12, "1 mOhm to 1 TOhm")
            : element.kind == CircuitElement::Kind::Inductor ? std::tuple(1e-12, 1e3, "1 pH to 1 kH")
                                                             : std::tuple(1e-15, 1.0, "1 fF to 1 F");
        // Zero falls below each range, so the later divisions by a value are sound; the negated
        // test would refuse NaN as well.
        if (!(element.value >= smallest && element.value <= largest))
            return fail(std::string("values lie within ") + range);
        return element;
    }

    static std::optional<double> prefixScale(std::string_view prefix) {
        // Case matters here, as "m" is 1e-3 and "M" is 1e6. The micro sign and the Greek letter mu
        // look alike but are different characters, so both are listed.
        static const std::pair<std::string_view, double> kPrefixes[] = {
            {"", 1.0}, {"f", 1e-15}, {"p", 1e-12}, {"n", 1e-9}, {"u", 1e-6}, {"\u00B5", 1e-6}, {"\u03BC", 1e-6},
            {"m", 1e-3}, {"k", 1e3}, {"M", 1e6}, {"G", 1e9}};
        for (const auto& [name, scale] : kPrefixes)
            if (prefix == name)
                return scale;
        return std::nullopt;
    }

    // Digits with an optional fraction and exponent; no sign, no hexadecimal, no inf or nan.
    std::size_t numberLength() const {
        std::size_t end = at_;
        auto digits = [&] {
            const std::size_t from = end;
            while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end])))
                ++end;
            return end - from;
        };
        // Digits may be missing on one side of the point: "5." and ".5" are numbers, "." alone is
        // not.
        std::size_t mantissa = digits();
        if (end < text_.size() && text_[end] == '.') {
            ++end;
            mantissa += digits();
        }
        if (mantissa == 0)
            return 0;
        if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
            // An "e" without digits after it is given back and read as the start of the unit: "2e3
            // Ohm" is 2000 Ohm, while in "2eH" the number is 2 and the "e" is then refused as a
            // prefix.
            const std::size_t before = end;
            ++end;
            if (end < text_.size() && (text_[end] == '+' || text_[end] == '-'))
                ++end;
            if (digits() == 0)
                end = before;
        }
        return end - at_;
    }

    std::string_view word() const {
        std::size_t end = at_;
        while (end < text_.size() && isNameCharacter(text_[end]))
            ++end;
        return text_.substr(at_, end - at_);
    }

    // Steps over the token only if it comes next; otherwise just the spaces before it are gone, so
    // another token can be tried from the same place.
    bool take(std::string_view token) {
        skipSpaces();
        if (text_.substr(at_, token.size()) != token)
            return false;
        at_ += token.size();
        return true;
    }

    void skipSpaces() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
            ++at_;
    }

    // Returning nullopt lets a caller record the reason and return nothing in one statement,
    // whatever its optional holds. The position counts from 1 and is where reading stood, which
    // can be after the offending word.
    std::nullopt_t fail(const std::string& reason) {
        error_ = "circuit: " + reason + " at character " + std::to_string(at_ + 1);
        return std::nullopt;
    }

    bool failed(const std::string& reason) {
        fail(reason);
        return false;
    }

    std::string_view text_;
    std::string& error_;
    std::size_t at_ = 0;
    std::size_t values_ = 0;
    // The ladder node after the series elements read so far, and the nodes' names.
    std::size_t node_ = 0;
    // The terminal is known in advance, so inputs can be wired to it even in a "direct" circuit.
    std::vector<std::pair<std::string, std::size_t>> names_{{"terminal", 0}};
};

}  // namespace

namespace {

// The ladder with its inputs wired; names the input in errors through inputName.
std::optional<Circuit> wired(std::string_view ladder, std::span<const InputWiring> inputs,
                             const std::function<std::string(std::size_t)>& inputName, std::string& error) {
    if (inputs.empty() || inputs.size() > kMaxInputs) {
        error = "circuit: 1 to " + std::to_string(kMaxInputs) + " inputs";
        return std::nullopt;
    }
    LadderReader reader(ladder, error);
    std::optional<Circuit> circuit = reader.read();
    if (!circuit)
        return std::nullopt;
    bool lastNodeWired = false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const InputWiring& input = inputs[i];
        // The negated comparison refuses NaN along with zero and negative values. The impedance is
        // checked for an open input too.
        if (!(input.ohms > 0.0) || !std::isfinite(input.ohms)) {
            error = "circuit: " + inputName(i) + " needs an impedance above 0";
            return std::nullopt;
        }
        Circuit::Input placed{std::nullopt, input.ohms};
        if (input.node) {
            placed.node = reader.node(*input.node);
            if (!placed.node) {
                error = "circuit: the " + inputName(i) + " node \"" + *input.node + "\" is not in the ladder";
                return std::nullopt;
            }
            // Inputs may share a node; one of them at the last node is enough to give a closing
            // series element a purpose.
            lastNodeWired = lastNodeWired || *placed.node == reader.lastNode();
        }
        circuit->inputs.push_back(placed);
    }
    // endsInSeries() is true once a series element has been read anywhere, which ensures that
    // steps is not empty before back() looks at the last one. "series 10 Ohm, node out" passes
    // with an input at "out" and is refused with the inputs only at "terminal".
    if (reader.endsInSeries() && circuit->steps.back().series && !lastNodeWired) {
        error = "circuit: the last series element leads nowhere: end it with a shunt or an input's node";
        return std::nullopt;
    }
    // A circuit that reads but cannot be solved is refused here, not when a source drives it.
    if (!circuitStateSpace(*circuit, 50.0, 0.0, error))
        return std::nullopt;
    return circuit;
}

}  // namespace

std::optional<Circuit> parseCircuit(std::string_view ladder, std::string_view receiver, std::string& error) {
    // An empty name is accepted only for a ladder without steps, where it means the terminal. In
    // that case the ladder is read twice, once here to find out and again in wired().
    std::string_view wanted = receiver;
    if (wanted.empty()) {
        // Only a direct circuit leaves its receiver's node to be understood.
        const std::optional<Circuit> bare = LadderReader(ladder, error).read();
        if (!bare)
            return std::nullopt;
        if (!bare->steps.empty()) {
            error = "circuit: no receiver node named";
            return std::nullopt;
        }
        wanted = "terminal";
    }
    // The array is filled by the channel constants, since wired() keeps the order and a circuit's
    // inputs are indexed by channel. The impedances stay at their default.
    std::array<InputWiring, 2> inputs;
    inputs[kReceiverInput].node = std::string(wanted);
    inputs[kSourceInput].node = "terminal";
    return wired(ladder, inputs, [](std::size_t i) { return std::string(i == kReceiverInput ? "receiver" : "source input"); },
                 error);
}

std::optional<Circuit> parseCircuit(std::string_view ladder, std::span<const InputWiring> inputs, std::string& error) {
    // Channels count from 0, but messages number the inputs from 1.
    return wired(ladder, inputs, [](std::size_t i) { return "input " + std::to_string(i + 1); }, error);
}

}  // namespace Marlix::Emulator
