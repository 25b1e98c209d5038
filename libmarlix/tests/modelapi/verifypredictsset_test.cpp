// What a Verify function answers is what its setter then takes, in every state a caller can put
// an oscilloscope in (measure mode, resolution or auto resolution, channels), on every emulated
// model, on chains and on a VK12 pair; a setter never takes more than the maximum its getter
// reports, and a value taken is taken again unchanged, so re-applying a setting never moves it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "chainscenarios.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "vk12scenarios.h"

namespace modelapi::verifypredictsset {
namespace {

using Marlix::Testing::ServedScenario;
using Marlix::Testing::shippedScenario;

enum class Opening { Single, Chain, Vk12Pair };

struct Instrument {
    const char* name;
    Opening opening;
    const char* file = nullptr;           // a single instrument's shipped scenario
    std::vector<uint32_t> serials = {};  // a chain's members in cable order
};

void PrintTo(const Instrument& instrument, std::ostream* out) {
    *out << instrument.name;
}

// The channels a state enables.
enum class Channels { All, First, Last };

const char* nameOf(Channels channels) {
    switch (channels) {
        case Channels::All:
            return "all channels";
        case Channels::First:
            return "first channel";
        case Channels::Last:
            return "last channel";
    }
    return "";
}

class VerifyPredictsSet : public ScenarioApi, public testing::WithParamInterface<Instrument> {
  protected:
    void SetUp() override {
        const Instrument& instrument = GetParam();
        switch (instrument.opening) {
            case Opening::Single:
                served = std::make_unique<ServedScenario>(shippedScenario(instrument.file));
                break;
            case Opening::Chain:
                served = std::make_unique<ServedScenario>(
                    Marlix::Testing::chains::cabledChain(instrument.serials, 1.0));
                break;
            case Opening::Vk12Pair:
                served = std::make_unique<ServedScenario>(
                    Marlix::Testing::vk12::joinedScenarios({"vk1.ini", "vk2.ini"}));
                break;
        }
        LibInit();
        LstUpdate();
        open();
    }

    void open() {
        switch (GetParam().opening) {
            case Opening::Single:
                openOscilloscope();
                break;
            case Opening::Chain:
                scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, Marlix::Testing::chains::combinedSerial());
                break;
            case Opening::Vk12Pair:
                // Built once; the list keeps it from then on.
                if (const uint32_t combined = Marlix::Testing::chains::combinedSerial()) {
                    scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, combined);
                    break;
                }
                for (const uint32_t serial : {Marlix::Testing::vk12::kVk1First, Marlix::Testing::vk12::kVk2First})
                    members.push_back(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serial));
                scope = LstCreateAndOpenCombinedDevice(members.data(), static_cast<uint32_t>(members.size()));
                break;
        }
        ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
    }

    void close() {
        if (scope != 0)
            ObjClose(scope);
        scope = 0;
        for (const uint32_t member : members)
            ObjClose(member);
        members.clear();
    }

    void TearDown() override {
        close();
        ScenarioApi::TearDown();
    }

    std::vector<uint8_t> resolutions() {
        std::vector<uint8_t> listed(ScpGetResolutions(scope, nullptr, 0));
        ScpGetResolutions(scope, listed.data(), static_cast<uint32_t>(listed.size()));
        return listed;
    }

    void enable(Channels channels) {
        const uint16_t count = ScpGetChannelCount(scope);
        const auto wanted = [&](uint16_t ch) {
            return channels == Channels::All || (channels == Channels::First && ch == 0) ||
                   (channels == Channels::Last && ch + 1 == count);
        };
        // The wanted ones on first: an oscilloscope may refuse to lose its last channel.
        for (uint16_t ch = 0; ch < count; ++ch)
            if (wanted(ch))
                ScpChSetEnabled(scope, ch, 1);
        for (uint16_t ch = 0; ch < count; ++ch)
            if (!wanted(ch))
                ScpChSetEnabled(scope, ch, 0);
    }

    // The requests asked in a state: past the maximum, at it and just below it, fractions of it that
    // fall between the instruments' steps, and fixed values the fuzzers met.
    std::vector<double> frequencyRequests() {
        const double maximum = ScpGetSampleFrequencyMax(scope);
        return {maximum * 1.5,   maximum,        maximum * 0.9999, maximum * 0.7, maximum * 0.51,
                maximum / 7.3,   maximum / 1e3,  50e6,             12.5e6,        1e6,
                781250.0,        694444.0,       100e3,            10016.03,      1234.5,
                2.0635733,       0.5};
    }

    // Verify, then set, the same request: the set takes what the verify predicted, reports the
    // same difference, reads back, stays within the maximum and is taken again unchanged.
    void checkSampleFrequencies(const std::string& state) {
        for (const double request : frequencyRequests()) {
            std::ostringstream where;
            where.precision(17);
            where << state << ", request " << request << " Hz";
            const double predicted = ScpVerifySampleFrequency(scope, request);
            const int32_t predictedStatus = LibGetLastStatus();
            const double taken = ScpSetSampleFrequency(scope, request);
            const int32_t takenStatus = LibGetLastStatus();
            ASSERT_NE(taken, 0.0) << where.str();
            EXPECT_EQ(predicted, taken) << where.str() << ": verify " << predicted << ", set " << taken;
            EXPECT_EQ(predictedStatus == MARLIX_STATUS_SUCCESS, predicted == request) << where.str();
            EXPECT_EQ(takenStatus == MARLIX_STATUS_SUCCESS, taken == request) << where.str();
            EXPECT_EQ(ScpGetSampleFrequency(scope), taken) << where.str();
            EXPECT_LE(taken, ScpGetSampleFrequencyMax(scope)) << where.str();
            EXPECT_EQ(ScpVerifySampleFrequency(scope, taken), taken) << where.str() << ": taken again";
            checkRecordLengthStillValid(where.str());
        }
    }

    // A change of state that a setter makes on the way (auto resolution picking another
    // resolution) leaves the stored record length one the instrument takes in the new state.
    void checkRecordLengthStillValid(const std::string& where) {
        const uint64_t stored = ScpGetRecordLength(scope);
        EXPECT_EQ(ScpVerifyRecordLength(scope, stored), stored) << where << ": the record length stored";
        EXPECT_LE(stored, ScpGetRecordLengthMax(scope)) << where;
    }

    // Leaves the longest record the state takes, which a later change of resolution may not take.
    void checkRecordLengths(const std::string& state) {
        const uint64_t maximum = ScpGetRecordLengthMax(scope);
        for (const uint64_t request : {uint64_t{1}, uint64_t{1000}, uint64_t{5000}, maximum / 2 + 1, maximum - 1,
                                       maximum, maximum + 1, uint64_t{1} << 62}) {
            const std::string where = state + ", record length " + std::to_string(request);
            const uint64_t predicted = ScpVerifyRecordLength(scope, request);
            const uint64_t taken = ScpSetRecordLength(scope, request);
            EXPECT_EQ(predicted, taken) << where;
            EXPECT_EQ(ScpGetRecordLength(scope), taken) << where;
            EXPECT_LE(taken, ScpGetRecordLengthMax(scope)) << where;
            EXPECT_EQ(ScpVerifyRecordLength(scope, taken), taken) << where << ": taken again";
        }
    }

    // Verify, then set, the same request: the set takes the value and the status predicted.
    template <class Verify, class Set>
    void checkTriggerTiming(const std::string& where, double request, Verify&& verify, Set&& set) {
        const double predicted = verify(scope, request);
        const int32_t predictedStatus = LibGetLastStatus();
        EXPECT_EQ(set(scope, request), predicted) << where;
        EXPECT_EQ(LibGetLastStatus(), predictedStatus) << where;
    }

    // The trigger's time-out and delay depend on the sample frequency of the state. A request just
    // beside the value in effect falls on that value again, which the setter takes as it did the
    // first time.
    void checkTriggerTimings(const std::string& state) {
        if (ScpHasTrigger(scope) == 0)
            return;
        for (const double request : {1e-7, 0.123456789, 0.0164, 700.0, -1.0}) {
            const std::string where = state + ", trigger time-out " + std::to_string(request);
            checkTriggerTiming(where, request, ScpVerifyTriggerTimeOut, ScpSetTriggerTimeOut);
            EXPECT_EQ(ScpGetTriggerTimeOut(scope), ScpVerifyTriggerTimeOut(scope, request)) << where;
            const double inEffect = ScpGetTriggerTimeOut(scope);
            if (inEffect >= 0)  // not beside -1, which waits without limit
                checkTriggerTiming(where + ", then just above it", std::nextafter(inEffect, 1e9),
                                   ScpVerifyTriggerTimeOut, ScpSetTriggerTimeOut);
        }
        if (ScpHasTriggerDelay(scope) == 0)
            return;
        for (const double request : {1e-9, 0.123456789, 1e9}) {
            const std::string where = state + ", trigger delay " + std::to_string(request);
            checkTriggerTiming(where, request, ScpVerifyTriggerDelay, ScpSetTriggerDelay);
            EXPECT_LE(ScpGetTriggerDelay(scope), ScpGetTriggerDelayMax(scope)) << where;
            const double beside = std::nextafter(ScpGetTriggerDelay(scope), 1e9);
            checkTriggerTiming(where + ", then just above it", beside, ScpVerifyTriggerDelay, ScpSetTriggerDelay);
        }
    }

    std::vector<uint32_t> members;
};

// Every listed measure mode and channel choice, with each resolution set by hand and then with
// each mode of auto resolution the oscilloscope offers.
TEST_P(VerifyPredictsSet, InEveryStateOfModeResolutionAndChannels) {
    const uint32_t modes = ScpGetMeasureModes(scope);
    const uint32_t autoModes = ScpGetAutoResolutionModes(scope);
    for (const uint32_t mode : {kBlock, kStream}) {
        if ((modes & mode) == 0)
            continue;
        ASSERT_EQ(ScpSetMeasureMode(scope, mode), mode);
        for (const Channels channels : {Channels::All, Channels::First, Channels::Last}) {
            enable(channels);
            const std::string base =
                std::string(mode == kBlock ? "block" : "stream") + ", " + nameOf(channels) + ", ";
            for (const uint8_t resolution : resolutions()) {
                ASSERT_EQ(ScpSetResolution(scope, resolution), resolution);
                const std::string state = base + std::to_string(resolution) + " bits";
                checkRecordLengths(state);
                checkSampleFrequencies(state);
                checkTriggerTimings(state);
            }
            for (const uint32_t autoMode : {MARLIX_AUTORESOLUTION_NATIVE_ONLY, MARLIX_AUTORESOLUTION_ALL}) {
                if ((autoModes & autoMode) == 0)
                    continue;
                // From the highest resolution, so that the first request already makes a choice.
                ScpSetResolution(scope, resolutions().back());
                ASSERT_EQ(ScpSetAutoResolutionMode(scope, autoMode), autoMode);
                const std::string state =
                    base + (autoMode == MARLIX_AUTORESOLUTION_ALL ? "auto resolution" : "native auto resolution");
                checkSampleFrequencies(state);
                // The longest record of the resolution the highest frequency picks, which a lower
                // frequency's resolution may not take.
                ScpSetSampleFrequency(scope, ScpGetSampleFrequencyMax(scope));
                checkRecordLengths(state);
                checkSampleFrequencies(state + " after record lengths");
                checkTriggerTimings(state);
            }
        }
    }
}

// The first request after opening, in the state the library opens an oscilloscope in.
TEST_P(VerifyPredictsSet, RightAfterOpening) {
    for (const double request : {2.0635733, 1e6, 750e6}) {
        close();
        ASSERT_NO_FATAL_FAILURE(open());
        const double predicted = ScpVerifySampleFrequency(scope, request);
        const double taken = ScpSetSampleFrequency(scope, request);
        EXPECT_EQ(taken, predicted) << std::setprecision(17) << request << " Hz: verify " << predicted << ", set " << taken;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, VerifyPredictsSet,
    testing::Values(Instrument{"Vk7", Opening::Single, "vk7.ini"}, Instrument{"Rn4", Opening::Single, "rn4.ini"},
                    Instrument{"Lq930", Opening::Single, "lq930.ini"}, Instrument{"Vk1", Opening::Single, "vk1.ini"},
                    Instrument{"Vk2", Opening::Single, "vk2.ini"}, Instrument{"Vk2d", Opening::Single, "vk2d.ini"},
                    Instrument{"Vk8", Opening::Single, "vk8.ini"},
                    Instrument{"Vk7Chain", Opening::Chain, nullptr, {27001, 27002}},
                    Instrument{"Vk8Chain", Opening::Chain, nullptr, {25001, 25002}},
                    Instrument{"Vk8Vk7Chain", Opening::Chain, nullptr, {25001, 27001}},
                    Instrument{"Vk12Pair", Opening::Vk12Pair}),
    [](const testing::TestParamInfo<Instrument>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace modelapi::verifypredictsset
