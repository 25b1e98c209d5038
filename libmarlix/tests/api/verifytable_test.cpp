// Every Verify function of the oscilloscope, channel, channel-trigger, generator and I2C families,
// and its Ex form given the instrument's present settings, against its setter: on the same request
// each answers the value and status the setter gives, the setter and each Verify on a fresh
// instrument, except where the Verify form has a rule of its own (0 for a refused oscilloscope
// request, no VALUE_CLIPPED for the sample frequency, no status at all from the array form of the
// sample frequency).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "instrumentfixture.h"

using namespace api_test;

namespace {

// NaN is unequal even to itself, so an answer to this request has to be compared through
// expectSame.
constexpr double kVerifyNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kVerifyPulse = 1u << 6;

enum class Object { Scope, Generator, I2CHost };

// What a Verify answers where its setter refuses a request.
enum class Refusal {
    AsSetter,  // the value in effect, as the setter returns it
    Zero,      // 0
};

using Function = std::function<double(uint32_t handle, double request)>;

// An Ex form under the present settings, read from the handle just before the call.
struct ExForm {
    // Shown in the failure trace, so that a mismatch names the form that caused it and not just
    // the pair.
    const char* name;
    Function verify;
    bool valueOnly = false;  // reports no status: its values count only where the setter takes the request
};

// One row of the table: a setter, its Verify and the rules by which their answers may differ.
// Values and requests are doubles throughout, so that one loop can drive every type. Rows are
// filled in by position, which makes the order of the fields matter: "Refusal::Zero, false, true"
// sets refusal, neverClipped and integer.
struct Pair {
    const char* name;
    Object object;
    // Runs on each fresh handle before anything else, also before the limits are read, so that
    // limits and calls see the same settings.
    std::function<void(uint32_t handle)> prepare;  // may be null
    std::function<double(uint32_t handle)> minimum;
    std::function<double(uint32_t handle)> maximum;
    std::function<double(uint32_t handle, double request)> set;
    std::function<double(uint32_t handle, double request)> verify;
    Refusal refusal = Refusal::AsSetter;
    bool neverClipped = false;      // the Verify reports a clip as a modification
    bool integer = false;           // the request crosses as an unsigned integer
    bool zeroRefusedFirst = false;  // the Verify refuses 0 before asking whether the setting applies
    std::vector<ExForm> exForms = {};
};

// Fills in the last field by name, so that a row with Ex forms can still leave out the flags in
// front of it and keep their defaults.
Pair withEx(Pair pair, std::vector<ExForm> forms) {
    pair.exForms = std::move(forms);
    return pair;
}

// What one call gave: its result and the library status read straight after it.
struct Answer {
    double value;
    int32_t status;
};

class VerifyTable : public InstrumentTest {
  protected:
    // A fresh instrument for every call: a setter must not see what an earlier call set.
    uint32_t freshHandle(Object object) {
        // The counter never hands out a number twice within a test, so each call plugs an
        // instrument of its own and opens it by that number.
        const uint32_t serialNumber = nextSerialNumber_++;
        plug(serialNumber);
        switch (object) {
            case Object::Scope:
                return kept(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber));
            case Object::Generator:
                return kept(LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber));
            case Object::I2CHost:
                return kept(LstOpenI2CHost(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber));
        }
        // Reached only with a value that is none of the three enumerators. Callers take 0 as a
        // failed open.
        return 0;
    }

    Answer call(const Pair& pair, const Function& function, double request) {
        const uint32_t handle = freshHandle(pair.object);
        EXPECT_NE(handle, 0u);
        if (pair.prepare)
            pair.prepare(handle);
        // The function under test has to be the last to touch the status before it is read.
        // Preparation comes earlier, and an Ex form reads the present settings inside this call,
        // ahead of its Verify.
        const double value = function(handle, request);
        return Answer{value, LibGetLastStatus()};
    }

    // The requests of the table: NaN, infinities, a negative, zero, the limits and just beyond.
    std::vector<double> requests(const Pair& pair) {
        const uint32_t handle = freshHandle(pair.object);
        if (pair.prepare)
            pair.prepare(handle);
        // The limits come from an instrument that is prepared like the ones under test but is not
        // used for any request.
        const double minimum = pair.minimum(handle);
        const double maximum = pair.maximum(handle);
        // Negative and NaN requests are left out here, as asUnsigned would turn them all into 0.
        // 1e18 fits 64 bits but not 32, so a 32-bit setter receives 4294967295 instead.
        if (pair.integer)
            return {0, 1, minimum, maximum, maximum + 1, 1e18};
        // The added 1 keeps the last request above the maximum even where that is 0: a maximum of
        // 0 gives 1, and one of 1e6 gives 1500001.
        return {kVerifyNaN, kInf, -kInf, -2.5, 0.0, minimum, maximum, maximum * 1.5 + 1};
    }

    uint32_t nextSerialNumber_ = 61000;
};

// Two NaN answers count as the same, which a plain EXPECT_EQ would reject. All other values must
// be equal to the last bit, with no tolerance, since setter and Verify are meant to reach the same
// number.
void expectSame(double expected, double actual) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
        EXPECT_EQ(expected, actual);
}

// Unsigned setters cross a double request, held to the type's range.
template <class T>
T asUnsigned(double request) {
    // Written as a negation so that NaN, for which every comparison is false, also ends up as 0
    // together with zero and the negatives.
    if (!(request > 0))
        return 0;
    // Converting a double beyond the type's range is undefined, so it is capped first. The 64-bit
    // maximum rounds up to 2^64 as a double, and >= therefore catches every value that would not
    // fit.
    if (request >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(request);
}

// The oscilloscope's present channel enables, as the Ex forms take them.
std::vector<uint8_t> channelEnables(uint32_t h) {
    // One byte for each channel. The Ex forms get the data pointer and the size, so the count
    // always matches the array.
    std::vector<uint8_t> enables(ScpGetChannelCount(h));
    for (uint16_t ch = 0; ch < enables.size(); ++ch)
        enables[ch] = ScpChGetEnabled(h, ch);
    return enables;
}

std::vector<Pair> scopePairs() {
    // Serves as the minimum where a row has no lower limit of its own. It only makes the request 0
    // appear twice.
    const auto noLimit = [](uint32_t) { return 0.0; };
    return {
        withEx({"RecordLength", Object::Scope, nullptr, [](uint32_t) { return 1.0; },
                [](uint32_t h) { return static_cast<double>(ScpGetRecordLengthMax(h)); },
                [](uint32_t h, double r) {
                    // Setter and Verify convert the request in the same way, so both see the same
                    // integer, capped or not.
                    return static_cast<double>(ScpSetRecordLength(h, asUnsigned<uint64_t>(r)));
                },
                [](uint32_t h, double r) {
                    return static_cast<double>(ScpVerifyRecordLength(h, asUnsigned<uint64_t>(r)));
                },
                Refusal::Zero, false, true},
               {{"RecordLengthEx",
                 [](uint32_t h, double r) {
                     // All settings are fetched into locals first. The Verify is then the last
                     // library call, and the status read afterwards is its own and not that of a
                     // getter.
                     const auto enables = channelEnables(h);
                     const auto mode = ScpGetMeasureMode(h);
                     const auto bits = ScpGetResolution(h);
                     return static_cast<double>(
                         ScpVerifyRecordLengthEx(h, asUnsigned<uint64_t>(r), mode, bits, enables.data(),
                                                 static_cast<uint16_t>(enables.size())));
                 }}}),
        withEx({"SampleFrequency", Object::Scope, nullptr, noLimit,
                [](uint32_t h) { return ScpGetSampleFrequencyMax(h); },
                [](uint32_t h, double r) { return ScpSetSampleFrequency(h, r); },
                [](uint32_t h, double r) { return ScpVerifySampleFrequency(h, r); }, Refusal::Zero, true},
               {{"SampleFrequencyEx",
                 [](uint32_t h, double r) {
                     const auto enables = channelEnables(h);
                     const auto mode = ScpGetMeasureMode(h);
                     const auto bits = ScpGetResolution(h);
                     return ScpVerifySampleFrequencyEx(h, r, mode, bits, enables.data(),
                                                       static_cast<uint16_t>(enables.size()));
                 }},
                {"SampleFrequenciesEx",
                 [](uint32_t h, double r) {
                     const auto enables = channelEnables(h);
                     const auto mode = ScpGetMeasureMode(h);
                     const auto autoMode = ScpGetAutoResolutionMode(h);
                     const auto bits = ScpGetResolution(h);
                     // The array form works in place: a single element goes in as the request and
                     // comes back as the verified frequency. The true that ends this entry marks
                     // it as valueOnly, so no status is compared for it.
                     double frequency = r;
                     ScpVerifySampleFrequenciesEx(h, &frequency, 1, mode, autoMode, bits, enables.data(),
                                                  static_cast<uint16_t>(enables.size()));
                     return frequency;
                 },
                 true}}),
        withEx({"SegmentCount", Object::Scope, nullptr, [](uint32_t) { return 1.0; },
                [](uint32_t h) { return static_cast<double>(ScpGetSegmentCountMax(h)); },
                [](uint32_t h, double r) {
                    return static_cast<double>(ScpSetSegmentCount(h, asUnsigned<uint32_t>(r)));
                },
                [](uint32_t h, double r) {
                    return static_cast<double>(ScpVerifySegmentCount(h, asUnsigned<uint32_t>(r)));
                },
                Refusal::Zero, false, true},
               {{"SegmentCountEx2",
                 [](uint32_t h, double r) {
                     const auto enables = channelEnables(h);
                     const auto mode = ScpGetMeasureMode(h);
                     // The segment count is verified against the record length in effect, where
                     // the record length and frequency forms take the resolution instead.
                     const auto length = ScpGetRecordLength(h);
                     return static_cast<double>(
                         ScpVerifySegmentCountEx2(h, asUnsigned<uint32_t>(r), mode, length, enables.data(),
                                                  static_cast<uint16_t>(enables.size())));
                 }}}),
        withEx(
            {"TriggerTimeOut", Object::Scope, nullptr, [](uint32_t) { return -1.0; },
             [](uint32_t) { return 1e6; }, [](uint32_t h, double r) { return ScpSetTriggerTimeOut(h, r); },
             [](uint32_t h, double r) { return ScpVerifyTriggerTimeOut(h, r); }, Refusal::Zero},
            {{"TriggerTimeOutEx",
              [](uint32_t h, double r) {
                  const auto mode = ScpGetMeasureMode(h);
                  // Time settings are verified against a sample frequency, so the present one is
                  // passed along. The limits of this row are fixed numbers and not read from the
                  // instrument, which makes its largest request 1500001.
                  const double rate = ScpGetSampleFrequency(h);
                  return ScpVerifyTriggerTimeOutEx(h, r, mode, rate);
              }}}),
        withEx({"TriggerDelay", Object::Scope, nullptr, noLimit, [](uint32_t) { return 1e6; },
                [](uint32_t h, double r) { return ScpSetTriggerDelay(h, r); },
                [](uint32_t h, double r) { return ScpVerifyTriggerDelay(h, r); }, Refusal::Zero},
               {{"TriggerDelayEx",
                 [](uint32_t h, double r) {
                     const auto mode = ScpGetMeasureMode(h);
                     const double rate = ScpGetSampleFrequency(h);
                     return ScpVerifyTriggerDelayEx(h, r, mode, rate);
                 }}}),
        {"ChSafeGroundThreshold", Object::Scope, nullptr, noLimit,
         [](uint32_t h) { return ScpChGetSafeGroundThresholdMax(h, 0); },
         [](uint32_t h, double r) { return ScpChSetSafeGroundThreshold(h, 0, r); },
         [](uint32_t h, double r) { return ScpChVerifySafeGroundThreshold(h, 0, r); }},
        withEx({"ChTrTime", Object::Scope, nullptr, noLimit, [](uint32_t) { return 1.0; },
                [](uint32_t h, double r) { return ScpChTrSetTime(h, 0, 0, r); },
                [](uint32_t h, double r) { return ScpChTrVerifyTime(h, 0, 0, r); }},
               {{"ChTrTimeEx2",
                 [](uint32_t h, double r) {
                     const auto mode = ScpGetMeasureMode(h);
                     const double rate = ScpGetSampleFrequency(h);
                     // Kind and condition are read from channel 0, the same channel whose first
                     // trigger time the setter and both Verify forms work on.
                     const auto kind = ScpChTrGetKind(h, 0);
                     const auto condition = ScpChTrGetCondition(h, 0);
                     return ScpChTrVerifyTimeEx2(h, 0, 0, r, mode, rate, kind, condition);
                 }}}),
    };
}

// Builds a row from plain function pointers, which lets the exported functions that take and
// return doubles be named directly. Every flag in front of the Ex forms is spelled out because the
// row is filled by position. A refused request is expected to answer as the setter does.
Pair generatorPair(const char* name, std::function<void(uint32_t)> prepare, double (*minimum)(uint32_t),
                   double (*maximum)(uint32_t), double (*set)(uint32_t, double),
                   double (*verify)(uint32_t, double), ExForm ex) {
    return Pair{name,
                Object::Generator,
                std::move(prepare),
                minimum,
                maximum,
                set,
                verify,
                Refusal::AsSetter,
                false,
                false,
                false,
                {std::move(ex)}};
}

// The range index the generator's Ex forms take for its present ranging: -1 for auto ranging.
int32_t amplitudeRangeIndex(uint32_t h) {
    // Must be asked first: under auto ranging there is still a range in effect, but the Ex form
    // has to be told -1 and not that range's index.
    if (GenGetAmplitudeAutoRanging(h) != 0)
        return -1;
    double ranges[64] = {};
    const uint32_t count = GenGetAmplitudeRanges(h, ranges, 64);
    const double range = GenGetAmplitudeRange(h);
    // Bounded by the array as well as by the count, as the count could be larger than the 64
    // entries there is room for.
    for (uint32_t i = 0; i < count && i < 64; ++i)
        if (ranges[i] == range)
            return static_cast<int32_t>(i);
    // A range found nowhere in the list is passed as auto ranging too.
    return -1;
}

std::vector<Pair> generatorPairs() {
    // Width and both edge times are tested with this signal type selected. The limits of those
    // rows are read under it as well.
    const auto pulse = [](uint32_t h) { GenSetSignalType(h, kVerifyPulse); };
    // Values in effect other than the fallback, so that a refusal shows which of the two it answers.
    const auto offset = [](uint32_t h) { GenSetOffset(h, 0.25); };
    const auto phase = [](uint32_t h) { GenSetPhase(h, 0.25); };
    const auto symmetry = [](uint32_t h) { GenSetSymmetry(h, 0.25); };
    return {
        generatorPair("Amplitude", nullptr, GenGetAmplitudeMin, GenGetAmplitudeMax, GenSetAmplitude,
                      GenVerifyAmplitude,
                      {"AmplitudeEx",
                       [](uint32_t h, double r) {
                           const auto type = GenGetSignalType(h);
                           const auto range = amplitudeRangeIndex(h);
                           // Amplitude and offset are each verified against the present value of
                           // the other, so this form reads the offset and OffsetEx the amplitude.
                           const double offset = GenGetOffset(h);
                           return GenVerifyAmplitudeEx(h, r, type, range, offset);
                       }}),
        generatorPair("Offset", offset, GenGetOffsetMin, GenGetOffsetMax, GenSetOffset, GenVerifyOffset,
                      {"OffsetEx",
                       [](uint32_t h, double r) {
                           const auto type = GenGetSignalType(h);
                           const double amplitude = GenGetAmplitude(h);
                           return GenVerifyOffsetEx(h, r, type, amplitude);
                       }}),
        generatorPair("Phase", phase, GenGetPhaseMin, GenGetPhaseMax, GenSetPhase, GenVerifyPhase,
                      {"PhaseEx",
                       [](uint32_t h, double r) {
                           const auto type = GenGetSignalType(h);
                           return GenVerifyPhaseEx(h, r, type);
                       }}),
        generatorPair("Symmetry", symmetry, GenGetSymmetryMin, GenGetSymmetryMax, GenSetSymmetry,
                      GenVerifySymmetry,
                      {"SymmetryEx",
                       [](uint32_t h, double r) {
                           const auto type = GenGetSignalType(h);
                           return GenVerifySymmetryEx(h, r, type);
                       }}),
        generatorPair("Width", pulse, GenGetWidthMin, GenGetWidthMax, GenSetWidth, GenVerifyWidth,
                      {"WidthEx",
                       [](uint32_t h, double r) {
                           const auto type = GenGetSignalType(h);
                           const double frequency = GenGetFrequency(h);
                           return GenVerifyWidthEx(h, r, type, frequency);
                       }}),
        generatorPair("LeadingEdgeTime", pulse, GenGetLeadingEdgeTimeMin, GenGetLeadingEdgeTimeMax,
                      GenSetLeadingEdgeTime, GenVerifyLeadingEdgeTime,
                      {"LeadingEdgeTimeEx",
                       [](uint32_t h, double r) {
                           const auto type = GenGetSignalType(h);
                           const double frequency = GenGetFrequency(h);
                           const double symmetry = GenGetSymmetry(h);
                           const double width = GenGetWidth(h);
                           // The edge under test comes from the request and the opposite one from
                           // the instrument. TrailingEdgeTimeEx does the same with the two
                           // swapped.
                           const double trailing = GenGetTrailingEdgeTime(h);
                           return GenVerifyLeadingEdgeTimeEx(h, r, type, frequency, symmetry, width,
                                                             trailing);
                       }}),
        generatorPair("TrailingEdgeTime", pulse, GenGetTrailingEdgeTimeMin, GenGetTrailingEdgeTimeMax,
                      GenSetTrailingEdgeTime, GenVerifyTrailingEdgeTime,
                      {"TrailingEdgeTimeEx",
                       [](uint32_t h, double r) {
                           const auto type = GenGetSignalType(h);
                           const double frequency = GenGetFrequency(h);
                           const double symmetry = GenGetSymmetry(h);
                           const double width = GenGetWidth(h);
                           const double leading = GenGetLeadingEdgeTime(h);
                           return GenVerifyTrailingEdgeTimeEx(h, r, type, frequency, symmetry, width,
                                                              leading);
                       }}),
        generatorPair("Frequency", nullptr, GenGetFrequencyMin, GenGetFrequencyMax, GenSetFrequency,
                      GenVerifyFrequency,
                      {"FrequencyEx2",
                       [](uint32_t h, double r) {
                           const auto mode = GenGetFrequencyMode(h);
                           const auto type = GenGetSignalType(h);
                           const auto length = GenGetDataLength(h);
                           const double width = GenGetWidth(h);
                           return GenVerifyFrequencyEx2(h, r, mode, type, length, width);
                       }}),
        withEx({"BurstSegmentCount", Object::Generator, nullptr,
                [](uint32_t h) { return static_cast<double>(GenGetBurstSegmentCountMin(h)); },
                [](uint32_t h) { return static_cast<double>(GenGetBurstSegmentCountMax(h)); },
                [](uint32_t h, double r) {
                    // The count is an integer, so its functions need converting wrappers and the
                    // row cannot go through generatorPair. Its last two flags make the requests
                    // integers and let the Verify refuse 0 on its own account.
                    return static_cast<double>(GenSetBurstSegmentCount(h, asUnsigned<uint64_t>(r)));
                },
                [](uint32_t h, double r) {
                    return static_cast<double>(GenVerifyBurstSegmentCount(h, asUnsigned<uint64_t>(r)));
                },
                Refusal::AsSetter, false, true, true},
               {{"BurstSegmentCountEx",
                 [](uint32_t h, double r) {
                     const auto mode = GenGetMode(h);
                     const auto type = GenGetSignalType(h);
                     const auto frequencyMode = GenGetFrequencyMode(h);
                     const double frequency = GenGetFrequency(h);
                     const auto length = GenGetDataLength(h);
                     return static_cast<double>(GenVerifyBurstSegmentCountEx(
                         h, asUnsigned<uint64_t>(r), mode, type, frequencyMode, frequency, length));
                 }}}),
    };
}

std::vector<Pair> i2cPairs() {
    // Takes all defaults: no preparation, no Ex forms, and a refusal that answers the value in
    // effect as the setter does.
    return {{"Speed", Object::I2CHost, nullptr, [](uint32_t) { return 0.0; }, I2CGetSpeedMax, I2CSetSpeed,
             I2CVerifySpeed}};
}

// What the Verify must answer, given what the setter answered to the same request.
Answer expectedVerify(const Pair& pair, double request, const Answer& set) {
    // Whatever the setter said to 0, such a Verify must answer 0 with INVALID_VALUE. In the table
    // this concerns the burst segment count, and it covers its Ex form as well.
    if (pair.zeroRefusedFirst && request == 0)
        return Answer{0.0, MARLIX_STATUS_INVALID_VALUE};
    Answer expected = set;
    // A refused setter returns the value still in effect. If that is 5000 when a record length of
    // 0 is refused, the setter answers 5000 and the Verify must answer 0, both with INVALID_VALUE.
    if (set.status == MARLIX_STATUS_INVALID_VALUE && pair.refusal == Refusal::Zero)
        expected.value = 0.0;
    // Only the status is translated. The value must still be the one the setter clipped to.
    if (pair.neverClipped && set.status == MARLIX_STATUS_VALUE_CLIPPED)
        expected.status = MARLIX_STATUS_VALUE_MODIFIED;
    return expected;
}

// The requests and the call come in as functions because they are protected members of the
// fixture, which only the test body can reach.
void runPairs(const std::vector<Pair>& pairs,
              const std::function<std::vector<double>(const Pair&)>& requestsOf,
              const std::function<Answer(const Pair&, const Function&, double)>& call) {
    for (const Pair& pair : pairs) {
        // The plain Verify goes in front of the Ex forms as one more form, so that all of them
        // pass through the same checks.
        std::vector<ExForm> forms{{pair.name, pair.verify}};
        forms.insert(forms.end(), pair.exForms.begin(), pair.exForms.end());
        for (const double request : requestsOf(pair)) {
            SCOPED_TRACE("request " + std::to_string(request));
            // The setter runs once for each request, on its own instrument, and its answer is the
            // measure for every form that follows.
            const Answer set = call(pair, pair.set, request);
            const Answer expected = expectedVerify(pair, request, set);
            for (const ExForm& form : forms) {
                SCOPED_TRACE(form.name);
                const Answer verified = call(pair, form.verify, request);
                if (form.valueOnly) {
                    // This form's status says nothing, as it would be left over from an earlier
                    // getter. After a refusal there is no agreed value either, so the request is
                    // then passed over.
                    if (set.status != MARLIX_STATUS_INVALID_VALUE)
                        expectSame(set.value, verified.value);
                    continue;
                }
                expectSame(expected.value, verified.value);
                EXPECT_EQ(expected.status, verified.status);
            }
        }
    }
}

TEST_F(VerifyTable, EveryVerifyAnswersAsItsSetterWould) {
    std::vector<Pair> pairs = scopePairs();
    for (auto more : {generatorPairs(), i2cPairs()})
        pairs.insert(pairs.end(), more.begin(), more.end());
    runPairs(
        pairs, [&](const Pair& pair) { return requests(pair); },
        [&](const Pair& pair, const Function& function, double request) {
            return call(pair, function, request);
        });
}

TEST_F(VerifyTable, AmplitudeVerifyExRefusesARangeIndexTheGeneratorLacks) {
    const uint32_t gen = freshHandle(Object::Generator);
    ASSERT_NE(gen, 0u);
    const uint32_t sine = 1u << 0;
    double ranges[16] = {};
    const uint32_t rangeCount = GenGetAmplitudeRanges(gen, ranges, 16);
    // Half the maximum, so that the amplitude itself should be no reason for a refusal and the
    // outcome depends on the range index.
    const double amplitude = GenGetAmplitudeMax(gen) / 2;
    // -1 stands for auto ranging and is accepted. Valid indexes run from 0 to rangeCount - 1: with
    // three ranges, 2 would be the last and 3 is refused. Index 0 is expected to pass only if
    // there is a range at all.
    struct Case {
        int32_t rangeIndex;
        bool accepted;
    } cases[] = {{-1, true},
                 {0, rangeCount > 0},
                 {static_cast<int32_t>(rangeCount), false},
                 {-2, false},
                 {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rangeIndex);
        const double verified = GenVerifyAmplitudeEx(gen, amplitude, sine, c.rangeIndex, 0.0);
        if (c.accepted) {
            // Accepted means only that the index was not refused. A clipped or modified amplitude
            // passes too.
            EXPECT_NE(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
        } else {
            EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
            EXPECT_EQ(verified, 0.0);
        }
    }
}

}  // namespace
