// The stress's reading of a square wave: whole records pass however a channel's coupling bends the
// flat halves, and records with a stretch lost, repeated or taken from elsewhere in the signal fail.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "invariants.h"

namespace {

constexpr double kPeriod = 750.0;
constexpr int kLength = 3000;
constexpr double kTolerance = 2.0;

double squareAt(double t) {
    return std::fmod(std::fmod(t, kPeriod) + kPeriod, kPeriod) < kPeriod / 2 ? 1.0 : -1.0;
}

// A +-1 square through a first-order high-pass of time constant tau (samples), read in steps of lsb:
// between edges it decays to zero and, on a coarse converter, reads exactly zero for long stretches.
std::vector<float> acSquare(double tau, double lsb, double shift) {
    std::vector<float> out;
    const double a = tau / (tau + 1.0);
    double previous = squareAt(shift - 20000);
    double y = 0.0;
    for (int k = -20000; k < kLength; ++k) {
        const double in = squareAt(k + shift);
        y = a * (y + in - previous);
        previous = in;
        if (k >= 0)
            out.push_back(static_cast<float>(lsb * std::round(y / lsb)));
    }
    return out;
}

std::vector<float> dcSquare(double shift) {
    std::vector<float> out;
    for (int k = 0; k < kLength; ++k)
        out.push_back(static_cast<float>(squareAt(k + shift)));
    return out;
}

std::vector<float> spliced(const std::vector<float>& a, const std::vector<float>& b, int at) {
    std::vector<float> out(a.begin(), a.begin() + at);
    out.insert(out.end(), b.begin() + at, b.end());
    return out;
}

std::vector<float> lost(std::vector<float> v, int at, int count) {
    v.erase(v.begin() + at, v.begin() + at + count);
    return v;
}

std::vector<float> repeated(std::vector<float> v, int at, int count) {
    const std::vector<float> copy(v.begin() + at, v.begin() + at + count);
    v.insert(v.begin() + at + count, copy.begin(), copy.end());
    v.resize(v.size() - count);
    return v;
}

struct Case {
    std::string name;
    std::vector<float> samples;
    bool faulty;
};

TEST(SquareReading, WholeRecordsPassAndBrokenOnesFailOnDcAndAcCoupledChannels) {
    std::vector<Case> cases;
    const std::vector<float> dc = dcSquare(0.3);
    cases.push_back({"DC whole", dc, false});
    cases.push_back({"DC spliced", spliced(dc, dcSquare(100.3), 1200), true});
    cases.push_back({"DC 10 samples lost", lost(dc, 700, 10), true});
    cases.push_back({"DC 10 samples twice", repeated(dc, 500, 10), true});
    // 0.5 of the swing per step and tau 159 is the 8-bit VK1 record the zero-crossing rule took for spliced.
    for (const double lsb : {0.5, 0.3125, 1e-4}) {
        for (const double tau : {159.0, 15.9, 3.4}) {
            const std::string name = "AC lsb " + std::to_string(lsb) + " tau " + std::to_string(tau);
            const std::vector<float> ac = acSquare(tau, lsb, 0.3);
            cases.push_back({name + " whole", ac, false});
            cases.push_back({name + " spliced", spliced(ac, acSquare(tau, lsb, 250.3), 1200), true});
            cases.push_back({name + " 50 samples lost", lost(ac, 900, 50), true});
        }
    }
    for (const Case& c : cases) {
        const stress::SquareReading reading = stress::readSquare(c.samples, 0, 0, kPeriod, kTolerance);
        EXPECT_EQ(!reading.fault.empty(), c.faulty) << c.name << ": " << reading.fault;
        // A whole record of four periods shows its edges, not the first alone.
        if (!c.faulty) {
            EXPECT_GE(reading.edges, 7) << c.name;
        }
    }
}

// The wait for a record that must come: at ordinary rates a lost record is still told within about
// the limit, and where the emulator must work out tens of millions of samples per member first it
// is given the time they take. A VK7 chain reopened runs at 200 MHz with the 0.1 s time-out and a
// trigger armed that the square never meets; under asan on a loaded machine its record took over a
// minute and was reported lost, although it came.
TEST(RecordWait, GrowsWithTheSamplesTheMembersWorkOutOnly) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    const milliseconds limit = seconds(60);
    struct WaitCase {
        const char* name;
        double samples;
        std::size_t members;
        milliseconds atLeast;
        milliseconds atMost;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const WaitCase cases[] = {
        {"1 MHz, 0.05 s time-out, three members", 0.05 * 1e6 + 5000, 3, limit, limit + seconds(1)},
        {"no samples", 0.0, 2, limit, limit},
        {"samples not known", nan, 2, limit, limit},
        {"reopened VK7 chain, 200 MHz, 0.1 s", 0.1 * 200e6 + 1000, 2, limit + seconds(120), limit + seconds(600)},
        {"the same on three members", 0.1 * 200e6 + 1000, 3, limit + seconds(180), limit + seconds(900)},
    };
    for (const WaitCase& c : cases) {
        const milliseconds wait = stress::recordWait(limit, c.samples, c.members);
        EXPECT_GE(wait, c.atLeast) << c.name;
        EXPECT_LE(wait, c.atMost) << c.name;
    }
}

}  // namespace

