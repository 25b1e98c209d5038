// Generator functions through the interface, on the fake instrument's generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "instrumentfixture.h"

using namespace api_test;

namespace {

// Exercises the generator's handle functions against a fake instrument, checking both what a call
// returns and what LibGetLastStatus says about it. The fixture plugs in the instrument, keeps a
// pointer to its fake generator and opens a handle. Tests then change settings through the handle
// and bring about hardware conditions, such as lost control or a failing start, through the fake.
// The status describes the latest call, so it has to be read before another call is made. A
// refused setter returns the value still in force, which is why many tests read a setting before
// trying to change it.
constexpr uint32_t kSerial = 38003;
constexpr double kGenNaN = std::numeric_limits<double>::quiet_NaN();

// Turns a type's number into its single bit, so typeMask(2) is 4. The number must stay below 32,
// as a wider shift of a 32-bit value is undefined.
constexpr uint32_t typeMask(uint32_t type) {
    return 1u << type;
}
constexpr uint32_t kSine = typeMask(0);
constexpr uint32_t kSquare = typeMask(2);
constexpr uint32_t kDC = typeMask(3);
constexpr uint32_t kArbitrary = typeMask(5);
constexpr uint32_t kPulse = typeMask(6);

class GenFunctions : public InstrumentTest {
  protected:
    // The instrument must be plugged in before the open, which looks it up by serial number.
    void SetUp() override {
        InstrumentTest::SetUp();
        fake = plug(kSerial)->generator();
        gen = kept(LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, kSerial));
        // A failed open gives 0. A fatal failure in SetUp makes GoogleTest skip the test body, so
        // no test runs on that handle.
        ASSERT_NE(gen, 0u);
    }
    // The setter returns the type in force, so equality proves the switch was made. The ASSERT
    // leaves just this helper, not the test that called it.
    void useType(uint32_t mask) { ASSERT_EQ(GenSetSignalType(gen, mask), mask); }

    // The hardware side of the generator that gen names; null until SetUp has plugged the
    // instrument in.
    Marlix::Fakes::FakeGenerator* fake = nullptr;
    uint32_t gen = 0;
};

TEST_F(GenFunctions, SettersReportWhatBecameOfTheRequest) {
    const double frequency = GenGetFrequency(gen);
    EXPECT_EQ(GenSetFrequency(gen, 0.0), frequency);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);

    // Too large a request is not refused but cut to the maximum, with its own status.
    const double maximum = GenGetAmplitudeMax(gen);
    EXPECT_EQ(GenSetAmplitude(gen, maximum + 5), maximum);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_VALUE_CLIPPED);

    // Keeps both requests below under the maximum, so clipping cannot be the reason for their
    // status.
    ASSERT_GT(maximum, 0.2);
    // 0.1234 lies between two steps and becomes 0.123, reported as modified; 0.15 lies on a step
    // and is taken unchanged.
    EXPECT_DOUBLE_EQ(GenSetAmplitude(gen, 0.1234), 0.123);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_VALUE_MODIFIED);
    EXPECT_DOUBLE_EQ(GenSetAmplitude(gen, 0.15), 0.15);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);

    // A negative amplitude is refused rather than raised to the minimum, so the value set just
    // before stays.
    const double kept = GenGetAmplitude(gen);
    EXPECT_EQ(GenSetAmplitude(gen, -1.0), kept);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
}

// A NaN would slip through every limit and quantiser of the front object.
TEST_F(GenFunctions, SettersRefuseNaN) {
    // Pairs a setter with its getter and a signal type that has the setting. Under another type
    // the answer could be NOT_SUPPORTED, as for symmetry with DC, and the NaN check would not be
    // reached.
    struct Row {
        const char* what;
        uint32_t type;
        double (*set)(uint32_t, double);
        double (*get)(uint32_t);
    };
    const Row rows[] = {
        {"amplitude", kSine, GenSetAmplitude, GenGetAmplitude},
        {"offset", kDC, GenSetOffset, GenGetOffset},
        {"phase", kSine, GenSetPhase, GenGetPhase},
        {"symmetry", kSquare, GenSetSymmetry, GenGetSymmetry},
        {"width", kPulse, GenSetWidth, GenGetWidth},
        {"leading edge", kPulse, GenSetLeadingEdgeTime, GenGetLeadingEdgeTime},
        {"trailing edge", kPulse, GenSetTrailingEdgeTime, GenGetTrailingEdgeTime},
        {"frequency", kSine, GenSetFrequency, GenGetFrequency},
    };
    for (const Row& row : rows) {
        useType(row.type);
        const double before = row.get(gen);
        // NaN compares unequal to everything, itself included, so a NaN that got through would
        // fail this comparison and the one after the getter.
        EXPECT_EQ(row.set(gen, kGenNaN), before) << row.what;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE) << row.what;
        EXPECT_EQ(row.get(gen), before) << row.what;
    }
}

TEST_F(GenFunctions, WhileNotControllableOnlyTheCurrentValueSucceeds) {
    // Takes the amplitude the setter reports, since that is the value the later requests are
    // measured against.
    const double amplitude = GenSetAmplitude(gen, 1.0);
    fake->changeControllable(false);
    EXPECT_FALSE(GenIsControllable(gen));
    EXPECT_EQ(GenSetAmplitude(gen, 2.0), amplitude);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_CONTROLLABLE);
    // Asking for the value already in force changes nothing, so it succeeds even without control.
    EXPECT_EQ(GenSetAmplitude(gen, amplitude), amplitude);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    // The refused type change answers with the type still in force, sine.
    EXPECT_EQ(GenSetSignalType(gen, kSquare), kSine);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_CONTROLLABLE);
    EXPECT_FALSE(GenStart(gen));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_CONTROLLABLE);
}

TEST_F(GenFunctions, SymmetryFallsBackToAHalf) {
    useType(kDC);
    // DC has no symmetry, so getter and setter both answer 0.5 instead of 0, and the requested 0.2
    // is ignored.
    EXPECT_EQ(GenGetSymmetry(gen), 0.5);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(GenSetSymmetry(gen, 0.2), 0.5);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);
    EXPECT_FALSE(GenHasSymmetry(gen));
    // The fallback also holds when the handle names no object; just the status differs.
    EXPECT_EQ(GenGetSymmetry(gen + 100), 0.5);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
}

TEST_F(GenFunctions, EnumerationArgumentsNeedExactlyOneKnownBit) {
    struct Row {
        const char* what;
        // Returns 64 bits so that functions on 32-bit types and on 64-bit modes fit one table.
        std::function<uint64_t(uint32_t)> call;
        uint64_t expected;
    };
    // A mask can fail in two ways: kSine | kSquare is 1 | 4 = 5 and has two bits, while
    // typeMask(7) is a single bit that is still not accepted. Refused setters return the sine type
    // or mode 1 still in force; the Ex queries have no such value and return 0.
    const Row rows[] = {
        {"two types", [](uint32_t g) { return GenSetSignalType(g, kSine | kSquare); }, kSine},
        {"type 7", [](uint32_t g) { return GenSetSignalType(g, typeMask(7)); }, kSine},
        {"type unsupported", [](uint32_t g) { return GenGetFrequencyModesEx(g, typeMask(9)); }, 0},
        {"two modes", [](uint32_t g) { return GenSetMode(g, 0b11); }, 1},
        {"mode 12", [](uint32_t g) { return GenSetMode(g, uint64_t{1} << 12); }, 1},
        {"frequency mode 2", [](uint32_t g) { return GenSetFrequencyMode(g, 0b100); }, 1},
        {"frequency mode sine lacks", [](uint32_t g) { return GenGetModesEx(g, kSine, 0b10); }, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.call(gen), row.expected) << row.what;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE) << row.what;
    }
    EXPECT_EQ(GenGetSignalType(gen), kSine);
    // DC accepts the same frequency mode bit that sine refused in the table.
    EXPECT_EQ(GenGetModesEx(gen, kDC, 0b10), GenGetModesEx(gen, kDC, 0));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << "a type without frequency modes ignores the mask";
}

TEST_F(GenFunctions, StartRefusalsSayWhy) {
    // This mode waits for a trigger, and the test has enabled none, so the start is refused.
    ASSERT_EQ(GenSetMode(gen, 1u << 2), 1u << 2);
    EXPECT_FALSE(GenStart(gen));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NO_TRIGGER_ENABLED);

    // Back to a mode that needs no trigger, so that the start gets as far as the scripted failure.
    ASSERT_EQ(GenSetMode(gen, 1u), 1u);
    Marlix::Fakes::FakeGeneratorScript script;
    script.startFailure = "no answer";
    fake->setScript(script);
    EXPECT_FALSE(GenStart(gen));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    EXPECT_FALSE(GenIsRunning(gen));
}

TEST_F(GenFunctions, StatusFollowsTheRun) {
    // hardwareStatus is what the fake is scripted to report, status what GenGetStatus must make of
    // it, and lastStatus what the library must say about that call.
    struct Row {
        const char* what;
        uint64_t mode;
        bool start;
        uint32_t hardwareStatus;
        uint32_t status;
        int32_t lastStatus;
    };
    // The same hardware value 4 gives 1 while stopped but 0 with NOT_SUPPORTED while running. In
    // the burst row the result is 1 | 4 = 5 although the hardware reports 0.
    const Row rows[] = {
        {"stopped", 1, false, 4, 1, MARLIX_STATUS_SUCCESS},
        {"running", 1, true, 1, 2, MARLIX_STATUS_SUCCESS},
        {"running, no status", 1, true, 4, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"bursting", 2, true, 0, 1 | 4, MARLIX_STATUS_SUCCESS},
    };
    for (const Row& row : rows) {
        // The rows share one generator, and a row that started it leaves it running.
        GenStop(gen);
        Marlix::Fakes::FakeGeneratorScript script;
        script.status = row.hardwareStatus;
        fake->setScript(script);
        ASSERT_EQ(GenSetMode(gen, row.mode), row.mode) << row.what;
        if (row.start) {
            ASSERT_TRUE(GenStart(gen)) << row.what;
        }
        EXPECT_EQ(GenGetStatus(gen), row.status) << row.what;
        EXPECT_EQ(LibGetLastStatus(), row.lastStatus) << row.what;
    }
}

TEST_F(GenFunctions, DataLoads) {
    useType(kArbitrary);
    const uint64_t shortest = GenGetDataLengthMin(gen);
    const uint64_t longest = GenGetDataLengthMax(gen);
    // No pointer and no length together are a valid request, which leaves the shortest length.
    GenSetData(gen, nullptr, 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(GenGetDataLength(gen), shortest);

    // A length without data is refused, and so is data without a length further down.
    GenSetData(gen, nullptr, 5);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
    // One sample more than the maximum, so the overlong request still points at memory that
    // exists.
    const std::vector<float> samples(longest + 1, 0.5f);
    GenSetData(gen, samples.data(), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
    GenSetData(gen, samples.data(), longest + 1);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    GenSetData(gen, samples.data(), longest);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(GenGetDataLength(gen), longest);
    // Too few samples are accepted with a changed length, whereas too many fail outright.
    GenSetData(gen, samples.data(), shortest - 1);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_VALUE_MODIFIED);
    EXPECT_NE(GenGetDataLength(gen), shortest - 1);

    GenSetDataEx(gen, nullptr, 0, kArbitrary, 1);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE) << "the reserved word";
    // The type comes from the argument here: arbitrary is still selected, yet naming sine is
    // enough for a refusal.
    GenSetDataEx(gen, nullptr, 0, kSine, 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);

    useType(kSine);
    GenSetData(gen, nullptr, 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);
}

TEST_F(GenFunctions, BurstGuards) {
    ASSERT_EQ(GenSetMode(gen, 1), 1u);
    EXPECT_EQ(GenGetBurstCount(gen), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);

    ASSERT_EQ(GenSetMode(gen, 2), 2u);
    const uint64_t count = GenGetBurstCount(gen);
    const uint64_t countMaximum = GenGetBurstCountMax(gen);
    // A count of 0 is refused and leaves the old count, while one above the maximum is clipped to
    // it.
    EXPECT_EQ(GenSetBurstCount(gen, 0), count);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
    EXPECT_EQ(GenSetBurstCount(gen, countMaximum + 1), countMaximum);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_VALUE_CLIPPED);

    ASSERT_EQ(GenSetMode(gen, 1u << 10), 1u << 10);
    const uint64_t maximum = GenGetBurstSegmentCountMax(gen);
    ASSERT_GT(maximum, 0u);
    // Verifying clips as setting does, but a refused 0 comes back as 0 rather than as the count in
    // force.
    EXPECT_EQ(GenVerifyBurstSegmentCount(gen, maximum + 1000), maximum);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_VALUE_CLIPPED);
    EXPECT_EQ(GenVerifyBurstSegmentCount(gen, 0), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
}

TEST_F(GenFunctions, SettingsOfTheExFunctionsAreChecked) {
    // The lambda has its own low and high, so this query does not touch the markers declared
    // below.
    const double sineMaximum = [&] {
        double low = 0, high = 0;
        GenGetFrequencyMinMaxEx(gen, 1, kSine, &low, &high);
        return high;
    }();
    ASSERT_GT(sineMaximum, 0);
    // No valid range gives -1, so finding it afterwards shows that the refused queries wrote
    // nothing.
    double low = -1, high = -1;
    struct Row {
        const char* what;
        int32_t status;
    };
    std::vector<Row> rows;
    // Saves the status at once, before the next call replaces it; the rows are judged together
    // later.
    const auto record = [&](const char* what) { rows.push_back({what, LibGetLastStatus()}); };

    GenGetWidthMinMaxEx(gen, kPulse, sineMaximum * 2, &low, &high);
    record("frequency above the type's maximum");
    GenGetLeadingEdgeTimeMinMaxEx(gen, kSquare, 1000, 1.5, 0, 0, &low, &high);
    record("symmetry above 1 for a square");
    GenGetLeadingEdgeTimeMinMaxEx(gen, kSquare, 1000, -0.1, 0, 0, &low, &high);
    record("symmetry below 0 for a square");
    // At 1000 Hz the period is 1e-3 s, so this width is 1e-9 s too long.
    GenVerifyLeadingEdgeTimeEx(gen, 1e-6, kPulse, 1000, 0.5, 1e-3 + 1e-9, 0);
    record("width above the period for a pulse");
    // The width is held against the requested frequency: 1 MHz has a period of 1e-6 s, a
    // thousandth of the 1e-3 s asked for.
    GenVerifyFrequencyEx2(gen, 1e6, 1, kPulse, 0, 1e-3);
    record("width above the requested frequency's period");
    GenVerifyWidthEx(gen, 1e-6, kPulse, 0);
    record("frequency 0");
    GenGetAmplitudeMinMaxEx(gen, kSine | kSquare, &low, &high);
    record("two types");
    for (const Row& row : rows)
        EXPECT_EQ(row.status, MARLIX_STATUS_INVALID_VALUE) << row.what;
    EXPECT_EQ(low, -1);
    EXPECT_EQ(high, -1);

    // An excess of 1e-13 s is tolerated. Other statuses are allowed, because the edge time itself
    // may still be adjusted.
    GenVerifyLeadingEdgeTimeEx(gen, 1e-6, kPulse, 1000, 0.5, 1e-3 + 1e-13, 0);
    EXPECT_NE(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE) << "a width within the rounding allowance";
    // The symmetry is valid this time, so the answer is about the type; the bad symmetries above
    // were reported first.
    GenGetLeadingEdgeTimeMinMaxEx(gen, kSquare, 1000, 0.5, 0, 0, &low, &high);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED) << "a square has no edge times";
    // A caller interested in one limit may pass null for the other.
    GenGetWidthMinMaxEx(gen, kPulse, 1000, &low, nullptr);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_GT(low, 0);
}

}  // namespace

namespace {

TEST_F(GenFunctions, AmplitudeRanges) {
    double ranges[2] = {};
    // The result is the number of ranges there are, 3, although the array has room for just two.
    ASSERT_EQ(GenGetAmplitudeRanges(gen, ranges, 2), 3u);
    EXPECT_EQ(ranges[0], 0.2);
    EXPECT_EQ(ranges[1], 2.0);

    struct Row {
        double request;
        double range;
        int32_t status;
    };
    // The order matters. 5.0 does not fit the 2.0 range and selects 12.0, 20.0 is clipped to 12.0,
    // and the two refused requests return the 12.0 left by the rows before them.
    const Row rows[] = {
        {2.0, 2.0, MARLIX_STATUS_SUCCESS},
        {5.0, 12.0, MARLIX_STATUS_VALUE_MODIFIED},
        {20.0, 12.0, MARLIX_STATUS_VALUE_CLIPPED},
        {0.0, 12.0, MARLIX_STATUS_INVALID_VALUE},
        {kGenNaN, 12.0, MARLIX_STATUS_INVALID_VALUE},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(GenSetAmplitudeRange(gen, row.request), row.range) << row.request;
        EXPECT_EQ(LibGetLastStatus(), row.status) << row.request;
    }
    EXPECT_TRUE(GenSetAmplitudeAutoRanging(gen, 1));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_TRUE(GenGetAmplitudeAutoRanging(gen));
}

TEST_F(GenFunctions, OutputFlags) {
    // The flag is an integer, and 2 shows that a nonzero value other than 1 also means on.
    EXPECT_TRUE(GenSetOutputOn(gen, 2));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_TRUE(GenGetOutputOn(gen));
    EXPECT_TRUE(GenSetOutputInvert(gen, 1));
    EXPECT_TRUE(GenGetOutputInvert(gen));
    fake->changeControllable(false);
    // The result is the state in force, not the one requested, so a refused switch-off returns
    // true.
    EXPECT_TRUE(GenSetOutputOn(gen, 0)) << "the output stays on";
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_CONTROLLABLE);
}

}  // namespace
