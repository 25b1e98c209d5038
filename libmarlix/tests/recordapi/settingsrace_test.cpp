// One thread sets every setting of an oscilloscope and its channels (and of the instrument's
// generator and I2C host) while another reads them all, as the header's thread rule allows, on each
// emulated model, a chain and a VK12. Under tsan a getter that reads a field while a setter writes
// it is reported; everywhere a plain setting read must be a value the setting thread itself read
// back after one of its calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chainscenarios.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "vk12scenarios.h"
#include "watchdog.h"

namespace recordapi::settingsrace {
namespace {

using namespace std::chrono_literals;
using Marlix::Testing::ServedScenario;

constexpr auto kRacing = 300ms;

// A setting as the C interface reads and sets it; the value index alternates 0 and 1. Checked
// settings read one field (or fields changed together), so a torn or half-made value shows.
struct Setting {
    std::string name;
    std::function<double(uint32_t)> get;
    std::function<void(uint32_t, int)> set;
    bool checked;
};

std::vector<Setting> scopeSettings() {
    return {
        {"measure mode", ScpGetMeasureMode,
         [](uint32_t h, int i) {
             ScpSetMeasureMode(h, i ? MARLIX_MEASUREMODE_STREAM : MARLIX_MEASUREMODE_BLOCK);
         },
         false},
        {"resolution", ScpGetResolution,
         [](uint32_t h, int i) {
             uint8_t listed[8] = {};
             const uint32_t count = ScpGetResolutions(h, listed, 8);
             if (count > 0)
                 ScpSetResolution(h, listed[static_cast<uint32_t>(i) % std::min<uint32_t>(count, 8)]);
         },
         false},
        {"auto resolution", ScpGetAutoResolutionMode,
         [](uint32_t h, int i) { ScpSetAutoResolutionMode(h, i ? 2 : 1); }, false},
        {"clock source", ScpGetClockSource, [](uint32_t h, int i) { ScpSetClockSource(h, i ? 2 : 1); },
         false},
        {"clock source frequency", ScpGetClockSourceFrequency,
         [](uint32_t h, int i) { ScpSetClockSourceFrequency(h, i ? 10e6 : 100e6); }, false},
        {"clock output", ScpGetClockOutput, [](uint32_t h, int i) { ScpSetClockOutput(h, i ? 2 : 1); },
         false},
        {"clock output frequency", ScpGetClockOutputFrequency,
         [](uint32_t h, int i) { ScpSetClockOutputFrequency(h, i ? 10e6 : 100e6); }, false},
        {"record length", [](uint32_t h) { return static_cast<double>(ScpGetRecordLength(h)); },
         [](uint32_t h, int i) { ScpSetRecordLength(h, i ? 2000 : 1000); }, true},
        {"record length maximum", [](uint32_t h) { return static_cast<double>(ScpGetRecordLengthMax(h)); },
         nullptr, false},
        {"sample frequency", ScpGetSampleFrequency,
         [](uint32_t h, int i) { ScpSetSampleFrequency(h, i ? 2e6 : 1e6); }, true},
        {"sample frequency maximum", ScpGetSampleFrequencyMax, nullptr, false},
        {"segment count", ScpGetSegmentCount, [](uint32_t h, int i) { ScpSetSegmentCount(h, i ? 2 : 1); },
         false},
        {"pre-sample ratio", ScpGetPreSampleRatio,
         [](uint32_t h, int i) { ScpSetPreSampleRatio(h, i ? 0.6 : 0.2); }, true},
        {"trigger time-out", ScpGetTriggerTimeOut,
         [](uint32_t h, int i) { ScpSetTriggerTimeOut(h, i ? 1e5 : 0.1); }, false},
        {"trigger delay", ScpGetTriggerDelay,
         [](uint32_t h, int i) { ScpSetTriggerDelay(h, i ? 1e-4 : 0.0); }, false},
        {"trigger delay maximum", ScpGetTriggerDelayMax, nullptr, false},
        {"trigger hold-off", [](uint32_t h) { return static_cast<double>(ScpGetTriggerHoldOffCount(h)); },
         [](uint32_t h, int i) { ScpSetTriggerHoldOffCount(h, i ? 100 : 0); }, false},
        {"resolution enhanced", ScpIsResolutionEnhanced, nullptr, false},
        {"verified record length",
         [](uint32_t h) { return static_cast<double>(ScpVerifyRecordLength(h, 3000)); }, nullptr, false},
        {"verified sample frequency", [](uint32_t h) { return ScpVerifySampleFrequency(h, 3e6); }, nullptr,
         false},
    };
}

std::vector<Setting> channelSettings(uint16_t ch) {
    return {
        {"enabled", [ch](uint32_t h) { return double(ScpChGetEnabled(h, ch)); },
         [ch](uint32_t h, int i) { ScpChSetEnabled(h, ch, i ? 0 : 1); }, true},
        {"available", [ch](uint32_t h) { return double(ScpChIsAvailable(h, ch)); }, nullptr, false},
        {"coupling", [ch](uint32_t h) { return double(ScpChGetCoupling(h, ch)); },
         [ch](uint32_t h, int i) {
             ScpChSetCoupling(h, ch, i ? MARLIX_COUPLING_AC_VOLTS : MARLIX_COUPLING_DC_VOLTS);
         },
         true},
        {"range", [ch](uint32_t h) { return ScpChGetRange(h, ch); },
         [ch](uint32_t h, int i) { ScpChSetRange(h, ch, i ? 4.0 : 0.8); }, true},
        {"auto ranging", [ch](uint32_t h) { return double(ScpChGetAutoRanging(h, ch)); },
         [ch](uint32_t h, int i) { ScpChSetAutoRanging(h, ch, i ? 1 : 0); }, false},
        {"bandwidth", [ch](uint32_t h) { return ScpChGetBandwidth(h, ch); },
         [ch](uint32_t h, int i) { ScpChSetBandwidth(h, ch, i ? 1e3 : 1e12); }, true},
        {"probe gain", [ch](uint32_t h) { return ScpChGetProbeGain(h, ch); },
         [ch](uint32_t h, int i) { ScpChSetProbeGain(h, ch, i ? 10.0 : 1.0); }, true},
        {"probe offset", [ch](uint32_t h) { return ScpChGetProbeOffset(h, ch); },
         [ch](uint32_t h, int i) { ScpChSetProbeOffset(h, ch, i ? 0.5 : 0.0); }, true},
        {"safe ground threshold", [ch](uint32_t h) { return ScpChGetSafeGroundThreshold(h, ch); },
         [ch](uint32_t h, int i) { ScpChSetSafeGroundThreshold(h, ch, i ? 0.05 : 0.03); }, false},
        {"trigger available", [ch](uint32_t h) { return double(ScpChTrIsAvailable(h, ch)); }, nullptr, false},
        {"trigger enabled", [ch](uint32_t h) { return double(ScpChTrGetEnabled(h, ch)); },
         [ch](uint32_t h, int i) { ScpChTrSetEnabled(h, ch, i ? 1 : 0); }, false},
        {"trigger kind", [ch](uint32_t h) { return double(ScpChTrGetKind(h, ch)); },
         [ch](uint32_t h, int i) {
             ScpChTrSetKind(h, ch, i ? MARLIX_TRIGGERKIND_FALLING_EDGE : MARLIX_TRIGGERKIND_RISING_EDGE);
         },
         false},
        {"trigger level mode", [ch](uint32_t h) { return double(ScpChTrGetLevelMode(h, ch)); },
         [ch](uint32_t h, int i) {
             ScpChTrSetLevelMode(h, ch,
                                 i ? MARLIX_TRIGGERLEVELMODE_ABSOLUTE : MARLIX_TRIGGERLEVELMODE_RELATIVE);
         },
         false},
        {"trigger level", [ch](uint32_t h) { return ScpChTrGetLevel(h, ch, 0); },
         [ch](uint32_t h, int i) { ScpChTrSetLevel(h, ch, 0, i ? 0.3 : 0.6); }, false},
        {"trigger hysteresis", [ch](uint32_t h) { return ScpChTrGetHysteresis(h, ch, 0); },
         [ch](uint32_t h, int i) { ScpChTrSetHysteresis(h, ch, 0, i ? 0.1 : 0.05); }, false},
        {"trigger condition", [ch](uint32_t h) { return double(ScpChTrGetCondition(h, ch)); },
         [ch](uint32_t h, int i) { ScpChTrSetCondition(h, ch, i ? 4 : 1); }, false},
        {"trigger time", [ch](uint32_t h) { return ScpChTrGetTime(h, ch, 0); },
         [ch](uint32_t h, int i) { ScpChTrSetTime(h, ch, 0, i ? 1e-3 : 2e-3); }, false},
    };
}

// The trigger inputs and outputs an oscilloscope or a generator has: those of the first of each.
void addTriggerSettings(uint32_t handle, std::vector<Setting>& settings) {
    if (DevTrGetInputCount(handle) > 0) {
        settings.push_back({"trigger input enabled",
                            [](uint32_t h) { return double(DevTrInGetEnabled(h, 0)); },
                            [](uint32_t h, int i) { DevTrInSetEnabled(h, 0, i ? 1 : 0); }, false});
        settings.push_back(
            {"trigger input kind", [](uint32_t h) { return double(DevTrInGetKind(h, 0)); },
             [](uint32_t h, int i) {
                 DevTrInSetKind(h, 0, i ? MARLIX_TRIGGERKIND_FALLING_EDGE : MARLIX_TRIGGERKIND_RISING_EDGE);
             },
             false});
    }
    if (DevTrGetOutputCount(handle) > 0) {
        settings.push_back({"trigger output enabled",
                            [](uint32_t h) { return double(DevTrOutGetEnabled(h, 0)); },
                            [](uint32_t h, int i) { DevTrOutSetEnabled(h, 0, i ? 1 : 0); }, true});
        settings.push_back({"trigger output event", [](uint32_t h) { return double(DevTrOutGetEvent(h, 0)); },
                            [](uint32_t h, int i) {
                                DevTrOutSetEvent(h, 0,
                                                 i ? uint64_t{MARLIX_TRIGGEREVENT_MANUAL} : uint64_t{1});
                            },
                            true});
    }
}

std::vector<Setting> generatorSettings(uint32_t generator) {
    std::vector<Setting> settings = {
        {"output on", [](uint32_t h) { return double(GenGetOutputOn(h)); },
         [](uint32_t h, int i) { GenSetOutputOn(h, i ? 1 : 0); }, true},
        {"output invert", [](uint32_t h) { return double(GenGetOutputInvert(h)); },
         [](uint32_t h, int i) { GenSetOutputInvert(h, i ? 1 : 0); }, true},
        {"signal type", GenGetSignalType,
         [](uint32_t h, int i) {
             GenSetSignalType(h, i ? MARLIX_SIGNALTYPE_SQUARE : MARLIX_SIGNALTYPE_SINE);
         },
         true},
        {"frequency mode", GenGetFrequencyMode,
         [](uint32_t h, int i) {
             GenSetFrequencyMode(h, i ? MARLIX_FREQUENCYMODE_SAMPLE : MARLIX_FREQUENCYMODE_SIGNAL);
         },
         false},
        {"mode", [](uint32_t h) { return double(GenGetMode(h)); },
         [](uint32_t h, int i) {
             GenSetMode(h, i ? MARLIX_GENERATORMODE_BURST_COUNT : MARLIX_GENERATORMODE_CONTINUOUS);
         },
         false},
        {"amplitude", GenGetAmplitude, [](uint32_t h, int i) { GenSetAmplitude(h, i ? 2.0 : 0.5); }, false},
        {"amplitude auto ranging", [](uint32_t h) { return double(GenGetAmplitudeAutoRanging(h)); },
         [](uint32_t h, int i) { GenSetAmplitudeAutoRanging(h, i ? 0 : 1); }, false},
        {"amplitude range", GenGetAmplitudeRange,
         [](uint32_t h, int i) { GenSetAmplitudeRange(h, i ? 1.0 : 10.0); }, false},
        {"offset", GenGetOffset, [](uint32_t h, int i) { GenSetOffset(h, i ? 0.2 : 0.0); }, false},
        {"phase", GenGetPhase, [](uint32_t h, int i) { GenSetPhase(h, i ? 0.25 : 0.0); }, false},
        {"symmetry", GenGetSymmetry, [](uint32_t h, int i) { GenSetSymmetry(h, i ? 0.3 : 0.5); }, false},
        {"width", GenGetWidth, [](uint32_t h, int i) { GenSetWidth(h, i ? 1e-4 : 1e-5); }, false},
        {"leading edge time", GenGetLeadingEdgeTime,
         [](uint32_t h, int i) { GenSetLeadingEdgeTime(h, i ? 1e-6 : 1e-8); }, false},
        {"trailing edge time", GenGetTrailingEdgeTime,
         [](uint32_t h, int i) { GenSetTrailingEdgeTime(h, i ? 1e-6 : 1e-8); }, false},
        {"frequency", GenGetFrequency, [](uint32_t h, int i) { GenSetFrequency(h, i ? 2e3 : 1e3); }, false},
        {"data length", [](uint32_t h) { return double(GenGetDataLength(h)); },
         [](uint32_t h, int i) {
             const std::vector<float> samples(i ? 64 : 128, 0.5F);
             GenSetData(h, samples.data(), samples.size());
         },
         false},
        {"burst count", [](uint32_t h) { return double(GenGetBurstCount(h)); },
         [](uint32_t h, int i) { GenSetBurstCount(h, i ? 3 : 1); }, false},
        {"burst sample count", [](uint32_t h) { return double(GenGetBurstSampleCount(h)); },
         [](uint32_t h, int i) { GenSetBurstSampleCount(h, i ? 300 : 100); }, false},
        {"burst segment count", [](uint32_t h) { return double(GenGetBurstSegmentCount(h)); },
         [](uint32_t h, int i) { GenSetBurstSegmentCount(h, i ? 3 : 1); }, false},
    };
    addTriggerSettings(generator, settings);
    return settings;
}

std::vector<Setting> i2cHostSettings() {
    return {{"speed", I2CGetSpeed, [](uint32_t h, int i) { I2CSetSpeed(h, i ? 100e3 : 400e3); }, true}};
}

// Every setting of the oscilloscope, and of its first and last channel.
std::vector<Setting> oscilloscopeSettings(uint32_t scope) {
    std::vector<Setting> settings = scopeSettings();
    addTriggerSettings(scope, settings);
    const uint16_t count = ScpGetChannelCount(scope);
    for (const uint16_t ch : std::set<uint16_t>{0, static_cast<uint16_t>(count - 1)}) {
        for (Setting& s : channelSettings(ch)) {
            s.name = "channel " + std::to_string(ch) + " " + s.name;
            settings.push_back(std::move(s));
        }
    }
    return settings;
}

using Values = std::vector<std::set<double>>;

void readAll(uint32_t scope, const std::vector<Setting>& settings, Values& into) {
    for (std::size_t i = 0; i < settings.size(); ++i)
        into[i].insert(settings[i].get(scope));
}

// Runs the setting thread and reads on this one until the setter has gone round for the racing time.
void race(uint32_t scope, const std::vector<Setting>& settings) {
    Values written(settings.size());
    Values seen(settings.size());
    readAll(scope, settings, written);
    std::atomic<bool> done{false};
    std::thread setter([&] {
        const auto end = std::chrono::steady_clock::now() + kRacing;
        for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
            for (const Setting& s : settings) {
                if (!s.set)
                    continue;
                s.set(scope, round % 2);
                readAll(scope, settings, written);
            }
        }
        done = true;
    });
    while (!done)
        readAll(scope, settings, seen);
    setter.join();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (!settings[i].checked)
            continue;
        for (const double value : seen[i])
            EXPECT_TRUE(written[i].count(value) != 0)
                << settings[i].name << " read " << value << ", which no setter call left";
    }
}

struct Target {
    const char* name;
    std::vector<const char*> files;
    enum class Open { Only, Chain, Vk12 } open;
    // Those of the first listed instrument, raced after the oscilloscope.
    bool generator = false;
    bool i2cHost = false;
};

class SettingsRace : public modelapi::ScenarioApi, public testing::WithParamInterface<Target> {
  protected:
    void TearDown() override {
        for (const uint32_t handle : members)
            ObjClose(handle);
        members.clear();
        ScenarioApi::TearDown();
    }

    void openTarget(const Target& target) {
        std::vector<Marlix::Emulator::Scenario> parts;
        for (const char* file : target.files)
            parts.push_back(Marlix::Testing::shippedScenario(file));
        served = std::make_unique<ServedScenario>(Marlix::Testing::vk12::joinedScenarios(parts));
        LibInit();
        LstUpdate();
        switch (target.open) {
            case Target::Open::Only:
                scope = LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0);
                break;
            case Target::Open::Chain:
                scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, Marlix::Testing::chains::combinedSerial());
                break;
            case Target::Open::Vk12: {
                for (uint32_t i = 0; i < LstGetCount(); ++i)
                    members.push_back(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, i));
                const uint32_t combined =
                    LstCreateCombinedDevice(members.data(), static_cast<uint32_t>(members.size()));
                ASSERT_NE(combined, 0u) << LibGetLastStatusStr();
                scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, combined);
                break;
            }
        }
        ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
    }

    std::vector<uint32_t> members;
};

TEST_P(SettingsRace, GettersReadWhatSettersWroteWhileAnotherThreadSets) {
    withWatchdog(GetParam().name, 120s, [&] {
        openTarget(GetParam());
        if (HasFatalFailure())
            return;
        {
            SCOPED_TRACE("oscilloscope");
            race(scope, oscilloscopeSettings(scope));
        }
        if (GetParam().generator) {
            SCOPED_TRACE("generator");
            const uint32_t generator = LstOpenGenerator(MARLIX_IDKIND_INDEX, 0);
            ASSERT_NE(generator, 0u) << LibGetLastStatusStr();
            members.push_back(generator);
            race(generator, generatorSettings(generator));
        }
        if (GetParam().i2cHost) {
            SCOPED_TRACE("I2C host");
            const uint32_t host = LstOpenI2CHost(MARLIX_IDKIND_INDEX, 0);
            ASSERT_NE(host, 0u) << LibGetLastStatusStr();
            members.push_back(host);
            race(host, i2cHostSettings());
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Models, SettingsRace,
    testing::Values(Target{"VK7", {"vk7.ini"}, Target::Open::Only, true, true},
                    Target{"VK8", {"vk8.ini"}, Target::Open::Only},
                    Target{"VK1", {"vk1.ini"}, Target::Open::Only, true, true},
                    Target{"VK2", {"vk2.ini"}, Target::Open::Only, false, true},
                    Target{"VK2D", {"vk2d.ini"}, Target::Open::Only, false, true},
                    Target{"RN4", {"rn4.ini"}, Target::Open::Only},
                    Target{"LQ930", {"lq930.ini"}, Target::Open::Only},
                    Target{"ChainOfTwoVk8", {"vk8-chain-of-two.ini"}, Target::Open::Chain},
                    Target{"Vk12", {"vk1-pair-ext1.ini"}, Target::Open::Vk12}),
    [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace recordapi::settingsrace
