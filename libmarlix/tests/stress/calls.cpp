/*
 * Generates random sequences of instrument calls and converts a call to and from one line of text.
 * generateCalls sets up a Draw over the caller's random engine and the instrument's facts;
 * Draw::call picks an operation by weight and fills its operands from helpers that mix usual
 * values with odd ones. The draws advance the shared engine, so adding, dropping or reordering one
 * changes the rest of the list that a seed gives. The text side uses one name table in both
 * directions.
 */
#include "calls.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "libmarlix.h"

namespace stress {
namespace {

struct OpName {
    Op op;
    const char* name;
};

// These names are the file format: renaming one makes lists already written with it unreadable.
constexpr std::array kOpNames{
    OpName{Op::RecordLength, "record-length"},
    OpName{Op::SampleFrequency, "sample-frequency"},
    OpName{Op::PreSampleRatio, "pre-sample-ratio"},
    OpName{Op::Resolution, "resolution"},
    OpName{Op::MeasureMode, "measure-mode"},
    OpName{Op::ChEnabled, "ch-enabled"},
    OpName{Op::ChRange, "ch-range"},
    OpName{Op::ChCoupling, "ch-coupling"},
    OpName{Op::TriggerTimeOut, "trigger-time-out"},
    OpName{Op::ChTrKind, "ch-trigger-kind"},
    OpName{Op::ChTrLevel, "ch-trigger-level"},
    OpName{Op::ChTrEnabled, "ch-trigger-enabled"},
    OpName{Op::Start, "start"},
    OpName{Op::Stop, "stop"},
    OpName{Op::Force, "force"},
    OpName{Op::Poll, "poll"},
    OpName{Op::Await, "await"},
    OpName{Op::Fetch, "fetch"},
    OpName{Op::FetchAsync, "fetch-async"},
    OpName{Op::GenSetUp, "gen-set-up"},
    OpName{Op::GenStart, "gen-start"},
    OpName{Op::GenStop, "gen-stop"},
    OpName{Op::Sleep, "sleep"},
    OpName{Op::Reopen, "reopen"},
};

// The random choices of one generation.
class Draw {
  public:
    Draw(std::mt19937_64& random, const InstrumentFacts& facts) : random_(random), facts_(facts) {}

    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }
    // Below count, so below(3) gives 0, 1 or 2. Zero is caught first because count - 1 would wrap
    // round to the largest uint64_t.
    uint64_t below(uint64_t count) { return count == 0 ? 0 : std::uniform_int_distribution<uint64_t>(0, count - 1)(random_); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    template <class T>
    T pick(const std::vector<T>& values) {
        // The list must not be empty: below(0) gives 0, and at(0) then throws.
        return values.at(below(values.size()));
    }
    uint16_t channel() { return static_cast<uint16_t>(below(facts_.channels)); }

    // A bit of the mask, or now and then a value no bit names.
    uint64_t bitOf(uint64_t mask) {
        // An empty mask has to end here, since the pick from its bits below would throw. Of the
        // odd values, 0 has no bit set and 3 has two.
        if (mask == 0 || chance(0.04))
            return pick<uint64_t>({0, 3, uint64_t{1} << 40});
        std::vector<uint64_t> bits;
        for (int i = 0; i < 64; ++i)
            if ((mask >> i) & 1u)
                bits.push_back(uint64_t{1} << i);
        return pick(bits);
    }

    uint64_t recordLength() {
        const uint64_t base = facts_.baseRecordLength;
        if (chance(0.08))
            return pick<uint64_t>({0, 1, 2, facts_.recordLengthMax, facts_.recordLengthMax + 1});
        if (chance(0.7))
            return pick<uint64_t>({base, base, base / 2, base / 5, base * 3 / 4});
        // Reaches past the base length: a base of 1000 gives 16 to 2015.
        return 16 + below(2 * base);
    }

    double sampleFrequency() {
        const double base = facts_.baseSampleFrequency;
        const double max = facts_.sampleFrequencyMax;
        // One roll is held against rising bounds, so each share is the difference between
        // neighbours: 50 % base, 12 % maximum, 18 % spread, 12 % fixed rates and 8 % odd values.
        const double roll = uniform(0.0, 1.0);
        if (roll < 0.5)
            return base;
        if (roll < 0.62)
            return max;
        // Uniform in the logarithm, so each decade is equally likely: a base of 1e6 and a maximum
        // of 1e8 spread over the three decades from 1e5. Both must be positive.
        if (roll < 0.8)
            return std::exp(uniform(std::log(base / 10.0), std::log(max)));
        if (roll < 0.92)
            return pick<double>({1e6, 1.25e6, 694444.0, 5e6, 195312.5, 100e3, 3.125e6});
        return pick<double>({max * 1.5, max + 1.0, 0.0, -5.0, 1e12, std::numeric_limits<double>::quiet_NaN()});
    }

    double range(uint16_t ch) {
        const std::vector<double>& ranges = facts_.ranges.at(ch);
        // A channel that lists no ranges takes this branch every time, as there is nothing to pick
        // from below.
        if (ranges.empty() || chance(0.08))
            return pick<double>({0.0, -1.0, 1e9, 0.3, 3.0});
        return pick(ranges);
    }

    double timeOut() {
        const double roll = uniform(0.0, 1.0);
        if (roll < 0.3)
            return -1.0;
        if (roll < 0.45)
            return 0.0;
        if (roll < 0.93)
            return uniform(0.0005, 0.05);
        return pick<double>({1e9, -2.0, std::numeric_limits<double>::quiet_NaN(), 1e-9});
    }

    uint64_t channelMask() {
        // Every channel's bit: four channels give 15. The count must stay below 64, the width of
        // the shifted value.
        if (chance(0.7))
            return (uint64_t{1} << facts_.channels) - 1;
        // Any subset of the channels, the empty one included.
        return below(uint64_t{1} << facts_.channels);
    }

    Call call() {
        const double roll = uniform(0.0, 100.0);
        Call call;
        double at = 0.0;
        // Adds up the weights as the chain below tries them, so the order of the branches sets
        // which rolls each gets. A roll of 10 fails at 4 and at 9 and is taken at 11, the
        // pre-sample ratio.
        const auto next = [&roll, &at](double weight) {
            at += weight;
            return roll < at;
        };
        if (next(4)) {
            call.op = Op::RecordLength;
            call.a = recordLength();
        } else if (next(5)) {
            call.op = Op::SampleFrequency;
            call.x = sampleFrequency();
        } else if (next(2)) {
            call.op = Op::PreSampleRatio;
            // The uniform value is drawn while the list is built, whether or not it is then
            // picked.
            call.x = chance(0.9) ? pick<double>({0.0, 0.5, 1.0, 0.25, uniform(0.0, 1.0)}) : pick<double>({-0.1, 1.1});
        } else if (next(1.5)) {
            call.op = Op::Resolution;
            call.a = facts_.resolutions.empty() || chance(0.1) ? pick<uint64_t>({0, 255, 7}) : pick(facts_.resolutions);
        } else if (next(2)) {
            call.op = Op::MeasureMode;
            call.a = chance(0.8) ? uint64_t{MARLIX_MEASUREMODE_BLOCK} : bitOf(facts_.measureModes);
        } else if (next(4)) {
            call.op = Op::ChEnabled;
            call.a = channel();
            call.b = chance(0.7) ? 1 : 0;
        } else if (next(3)) {
            call.op = Op::ChRange;
            call.a = channel();
            call.x = range(static_cast<uint16_t>(call.a));
        } else if (next(2)) {
            call.op = Op::ChCoupling;
            call.a = channel();
            const uint64_t volts = facts_.couplings.at(call.a) & (MARLIX_COUPLING_DC_VOLTS | MARLIX_COUPLING_AC_VOLTS);
            // A channel without a volts coupling draws from its whole mask, because bitOf(0) would
            // give nothing but the odd values.
            call.b = chance(0.85) && volts != 0 ? bitOf(volts) : bitOf(facts_.couplings.at(call.a));
        } else if (next(3)) {
            call.op = Op::TriggerTimeOut;
            call.x = timeOut();
        } else if (next(1.5)) {
            call.op = Op::ChTrKind;
            call.a = channel();
            call.b = bitOf(facts_.triggerKinds.at(call.a));
        } else if (next(2)) {
            call.op = Op::ChTrLevel;
            call.a = channel();
            call.x = chance(0.9) ? pick<double>({0.99, 0.5, 0.6, uniform(0.0, 1.0)}) : pick<double>({-0.5, 1.5});
        } else if (next(3)) {
            call.op = Op::ChTrEnabled;
            call.a = channel();
            call.b = chance(0.5) ? 1 : 0;
        } else if (next(11)) {
            call.op = Op::Start;
        } else if (next(5)) {
            call.op = Op::Stop;
        } else if (next(7)) {
            call.op = Op::Force;
        } else if (next(4)) {
            call.op = Op::Poll;
        } else if (next(12)) {
            call.op = Op::Await;
            call.a = 50 + below(500);
        } else if (next(12)) {
            call.op = chance(0.8) ? Op::Fetch : Op::FetchAsync;
            call.a = channelMask();
            // The second chance applies to the 35 % left by the first, so about 9 % of fetches get
            // kPastRecord and 26 % a count from 2 to the base length plus 1.
            call.b = chance(0.65) ? kWholeRecord : chance(0.25) ? kPastRecord : 2 + below(facts_.baseRecordLength);
            call.x = chance(0.7) ? 0.0 : uniform(0.0, 1.2);
        } else if (next(4)) {
            call.op = Op::Sleep;
            call.a = below(20);
        } else if (facts_.hasGenerators && next(4)) {
            const double pickGen = uniform(0.0, 1.0);
            call.op = pickGen < 0.3 ? Op::GenSetUp : pickGen < 0.7 ? Op::GenStart : Op::GenStop;
            call.x = chance(0.85) ? facts_.squareHertz : uniform(10.0, 10e3);
        } else if (next(1)) {
            call.op = Op::Reopen;
        } else {
            // Takes what the weights leave: they add up to 93 with generators. Without them
            // next(4) is not evaluated and the sum is 89, so more polls are drawn.
            call.op = Op::Poll;
        }
        return call;
    }

  private:
    // Both are references: the engine and the facts must outlive the Draw, and the caller's engine
    // moves on with it.
    std::mt19937_64& random_;
    const InstrumentFacts& facts_;
};

}  // namespace

std::string textOf(const Call& call) {
    // Stays for an operation absent from the table; parseCall rejects such a line.
    const char* name = "?";
    for (const OpName& entry : kOpNames)
        if (entry.op == call.op)
            name = entry.name;
    char text[160];
    // Writes all three operands even where the operation ignores them, as parseCall demands four
    // fields. Seventeen significant digits bring a finite double back exactly.
    std::snprintf(text, sizeof text, "%s %llu %llu %.17g", name, static_cast<unsigned long long>(call.a),
                  static_cast<unsigned long long>(call.b), call.x);
    return text;
}

std::optional<Call> parseCall(const std::string& line) {
    std::istringstream in(line);
    std::string name;
    std::string x;
    Call call;
    if (!(in >> name >> call.a >> call.b >> x))
        return std::nullopt;
    // Read as a word and converted by strtod, which accepts the "nan" that a drawn frequency or
    // time-out can write; extracting a double from the stream would fail on it.
    call.x = std::strtod(x.c_str(), nullptr);
    for (const OpName& entry : kOpNames)
        if (name == entry.name) {
            call.op = entry.op;
            return call;
        }
    return std::nullopt;
}

// Returns count calls, or one more when the last one drawn is an over-long record length, since
// the call that resets it to the base is added without looking at count.
std::vector<Call> generateCalls(std::mt19937_64& random, const InstrumentFacts& facts, std::size_t count) {
    Draw draw(random, facts);
    std::vector<Call> calls;
    while (calls.size() < count) {
        Call call = draw.call();
        calls.push_back(call);
        // A record length at its limit is only ever set and read: measuring it would take minutes.
        if (call.op == Op::RecordLength && call.a > kLongestRecord * facts.baseRecordLength)
            calls.push_back(Call{Op::RecordLength, facts.baseRecordLength, 0, 0.0});
    }
    return calls;
}

}  // namespace stress
