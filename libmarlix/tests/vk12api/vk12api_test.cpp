// VK1 and VK2 instruments of the shipped scenarios combined through the C interface: the library
// serves them in-process with its own device source and product table, and builds the VK12
// combined instrument from the oscilloscope handles the caller names.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scenarioapi.h"
#include "vk12scenarios.h"

namespace modelapi::vk12api {
namespace {

using namespace Marlix::Testing::vk12;
constexpr uint32_t kVk2 = kVk2First;
constexpr uint32_t kVk2d = 20001;
constexpr uint32_t kVk7 = 27001;
constexpr uint32_t kCombined = 10013001;
constexpr uint64_t kRecord = 1000;
constexpr double kRange = 2.0;
// The 12-bit code step on the range, which both models share.
constexpr double kCodeStep = 2.0 * kRange / 4096.0;

class Vk12Api : public ScenarioApi {
  protected:
    void plugAll(std::initializer_list<const char*> files, uint32_t expected) {
        plugAll(joinedScenarios(files), expected);
    }
    void plugAll(const Emulator::Scenario& scenario, uint32_t expected) {
        served = std::make_unique<Marlix::Testing::ServedScenario>(scenario);
        LibInit();
        LstUpdate();
        ASSERT_EQ(LstGetCount(), expected);
    }

    uint32_t openBySerial(uint32_t serialNumber) {
        const uint32_t handle = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber);
        EXPECT_NE(handle, 0u) << serialNumber << ": " << LibGetLastStatusStr();
        opened.push_back(handle);
        return handle;
    }

    void closeOpened() {
        for (const uint32_t handle : opened)
            ObjClose(handle);
        opened.clear();
    }

    void TearDown() override {
        closeOpened();
        ScenarioApi::TearDown();
    }

    // Block mode at 10 MHz, 1000 samples, a quarter of them before the trigger, every channel DC
    // on the 2 V range at 12 bits, no trigger yet.
    void setUpBlock() {
        ScpSetMeasureMode(scope, kBlock);
        ScpSetResolution(scope, 12);
        ASSERT_EQ(ScpSetSampleFrequency(scope, 10e6), 10e6);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecord), kRecord);
        ScpSetPreSampleRatio(scope, 0.25);
        ScpSetTriggerTimeOut(scope, 10.0);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch) {
            ScpChSetEnabled(scope, ch, 1);
            ScpChSetCoupling(scope, ch, kDcVolts);
            ASSERT_EQ(ScpChSetRange(scope, ch, kRange), kRange) << ch;
            ScpChTrSetEnabled(scope, ch, 0);
        }
    }

    // The records of both members' first channels, the second member's channels starting at
    // firstChannels.
    std::array<std::vector<float>, 2> firstChannelsOfBoth(uint16_t firstChannels) {
        std::array<std::vector<float>, 2> records{std::vector<float>(kRecord), std::vector<float>(kRecord)};
        std::vector<float*> buffers(firstChannels + 1u, nullptr);
        buffers.front() = records[0].data();
        buffers.back() = records[1].data();
        EXPECT_EQ(ScpGetData(scope, buffers.data(), static_cast<uint16_t>(buffers.size()), 0, kRecord), kRecord)
            << LibGetLastStatusStr();
        return records;
    }

    // The first channels of both members agree sample for sample, where one sample apart they
    // would not.
    void expectSameInstants(uint16_t firstChannels) {
        const auto [first, second] = firstChannelsOfBoth(firstChannels);
        double apart = 0.0;
        double oneOff = 0.0;
        for (uint64_t k = 0; k + 1 < kRecord; ++k) {
            apart = std::max(apart, std::abs(double{first[k]} - second[k]));
            oneOff = std::max(oneOff, std::abs(double{first[k + 1]} - second[k]));
        }
        EXPECT_LE(apart, 2 * kCodeStep) << "the records sample for sample";
        EXPECT_GT(oneOff, 5 * kCodeStep) << "one sample moves the sine far";
    }

    // How far the second member's record lies behind the first's, in samples: from the phase of the
    // signal, which the record holds whole periods of, on each member's first channel.
    double samplesApart(uint16_t firstChannels, double signalHz, double sampleHz) {
        const auto [first, second] = firstChannelsOfBoth(firstChannels);
        const double degrees = phaseDegrees(first, signalHz / sampleHz) - phaseDegrees(second, signalHz / sampleHz);
        return std::remainder(degrees, 360.0) / 360.0 * sampleHz / signalHz;
    }

    static double phaseDegrees(const std::vector<float>& record, double cyclesPerSample) {
        double re = 0.0;
        double im = 0.0;
        for (std::size_t k = 0; k < record.size(); ++k) {
            const double angle = 2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(k);
            re += record[k] * std::cos(angle);
            im -= record[k] * std::sin(angle);
        }
        return std::atan2(im, re) * 180.0 / std::numbers::pi;
    }

    // A rising edge through 0 V on the channel, where the sine is steepest.
    void triggerOn(uint16_t channel) {
        ScpChTrSetEnabled(scope, channel, 1);
        ScpChTrSetKind(scope, channel, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, channel, 0, 0.5);
        ScpChTrSetHysteresis(scope, channel, 0, 0.05);
    }

    // Whether each instrument's last block was triggered over the bus, from the emulator's log.
    std::vector<bool> lastTriggers() const {
        std::vector<bool> overBus;
        for (const auto& instrument : served->plugged) {
            std::vector<Emulator::BusTriggerRecord> log;
            if (const auto vk1 = std::dynamic_pointer_cast<Emulator::EmulatedVk1>(instrument))
                log = vk1->triggerLog();
            else if (const auto vk2 = std::dynamic_pointer_cast<Emulator::EmulatedVk2>(instrument))
                log = vk2->triggerLog();
            EXPECT_FALSE(log.empty());
            overBus.push_back(!log.empty() && log.back().overBus);
        }
        return overBus;
    }

    std::vector<uint32_t> opened;
};

TEST_F(Vk12Api, TwoVk1AndAVk2CombineIntoOneRemovableOscilloscope) {
    plugAll({"vk1-pair-ext1.ini", "vk2.ini"}, 3);
    const uint32_t handles[] = {openBySerial(kVk1First), openBySerial(kVk1Second), openBySerial(kVk2)};
    ASSERT_EQ(LstCreateCombinedDevice(handles, 3), kCombined) << LibGetLastStatusStr();
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(LstGetCount(), 4u) << "the members stay listed beside it";
    EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_SERIAL_NUMBER, kCombined), 2u);
    for (const uint32_t handle : handles) {
        ScpGetSampleFrequency(handle);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
    }
    uint32_t contained[4] = {};
    EXPECT_EQ(LstDevGetContainedSerialNumbers(MARLIX_IDKIND_SERIAL_NUMBER, kCombined, contained, 4), 3u);
    EXPECT_EQ(std::vector<uint32_t>(contained, contained + 3), (std::vector<uint32_t>{kVk1First, kVk1Second, kVk2}));

    const uint32_t combined = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kCombined);
    ASSERT_NE(combined, 0u) << LibGetLastStatusStr();
    // The VK1s' generator inputs, three each; nothing of their "EXT 1" inputs nor of the VK2.
    EXPECT_EQ(DevTrGetInputCount(combined), 6u);
    const uint32_t ids[] = {0x01200000, 0x01200001, 0x01200002, 0x02200000, 0x02200001, 0x02200002};
    for (uint16_t i = 0; i < 6; ++i)
        EXPECT_EQ(DevTrInGetId(combined, i), ids[i]) << i;
    char name[64] = {};
    DevTrInGetName(combined, 0, name, sizeof name);
    EXPECT_NE(std::string(name).find("(13001).Generator start"), std::string::npos) << name;

    LstRemoveDevice(kCombined);
    EXPECT_NE(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << "removed while its oscilloscope is open";
    ObjClose(combined);
    LstRemoveDevice(kCombined);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << LibGetLastStatusStr();
    EXPECT_EQ(LstGetCount(), 3u);
    for (const uint32_t serialNumber : {kVk1First, kVk1Second, kVk2})
        EXPECT_NE(openBySerial(serialNumber), 0u) << "on its own again";
}

TEST_F(Vk12Api, CreateAndOpenHandsBackTheCombinedOscilloscopeOfAVk1AndAVk2d) {
    plugAll({"vk1.ini", "vk2d.ini"}, 2);
    const uint32_t handles[] = {openBySerial(kVk1First), openBySerial(kVk2d)};
    const uint32_t combined = LstCreateAndOpenCombinedDevice(handles, 2);
    ASSERT_NE(combined, 0u) << LibGetLastStatusStr();
    opened.push_back(combined);
    EXPECT_NE(ObjGetInterfaces(combined) & MARLIX_INTERFACE_OSCILLOSCOPE, 0u);
    EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_SERIAL_NUMBER, kCombined), 2u);
    EXPECT_EQ(ScpGetChannelCount(combined), 6u) << "two of the VK1, four of the VK2D";
}

TEST_F(Vk12Api, AVk7AmongVk1HandlesBuildsNothing) {
    plugAll({"vk1-pair-ext1.ini", "vk7.ini"}, 3);
    const uint32_t handles[] = {openBySerial(kVk1First), openBySerial(kVk7), openBySerial(kVk1Second)};
    EXPECT_EQ(LstCreateCombinedDevice(handles, 3), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
    EXPECT_EQ(LstGetCount(), 3u);
    for (const uint32_t handle : handles) {
        ScpGetSampleFrequency(handle);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << "still its own instrument's";
    }
}

TEST_F(Vk12Api, AnInstrumentNamedTwiceBuildsNothing) {
    plugAll({"vk1-pair-ext1.ini"}, 2);
    const uint32_t first = openBySerial(kVk1First);
    const uint32_t second = openBySerial(kVk1Second);
    const std::vector<std::vector<uint32_t>> cases = {{first, first}, {first, second, first}, {second, first, second}};
    for (const std::vector<uint32_t>& handles : cases) {
        SCOPED_TRACE(handles.size());
        EXPECT_EQ(LstCreateCombinedDevice(handles.data(), static_cast<uint32_t>(handles.size())), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
        EXPECT_EQ(LstCreateAndOpenCombinedDevice(handles.data(), static_cast<uint32_t>(handles.size())), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
        EXPECT_EQ(LstGetCount(), 2u);
        for (const uint32_t handle : {first, second}) {
            ScpGetSampleFrequency(handle);
            EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << "still its own instrument's";
        }
    }
    const uint32_t both[] = {first, second};
    EXPECT_EQ(LstCreateCombinedDevice(both, 2), kCombined) << LibGetLastStatusStr();
}

// Each start that fails says why.
TEST_F(Vk12Api, AFailedStartOfTheCombinedOscilloscopeCarriesItsReason) {
    plugAll({"vk1-pair-ext1.ini"}, 2);
    const uint32_t handles[] = {openBySerial(kVk1First), openBySerial(kVk1Second)};
    scope = LstCreateAndOpenCombinedDevice(handles, 2);
    ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
    ASSERT_NO_FATAL_FAILURE(setUpBlock());

    for (uint16_t ch = 0; ch < 4; ++ch)
        ScpChSetEnabled(scope, ch, 0);
    EXPECT_EQ(ScpStart(scope), 0) << "no channel on";
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);

    ScpChSetEnabled(scope, 0, 1);
    ScpSetTriggerTimeOut(scope, -1.0);
    ASSERT_NE(ScpStart(scope), 0) << LibGetLastStatusStr();
    EXPECT_EQ(ScpStart(scope), 0) << "running";
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_MEASUREMENT_RUNNING);
    EXPECT_NE(ScpStop(scope), 0);
}

// A refused start changes nothing the caller sees: the combined record measured before it stays
// ready, whole and aligned across the members.
TEST_F(Vk12Api, ARefusedStreamStartKeepsTheUnfetchedRecordBeforeIt) {
    plugAll(
        cabledPair({Marlix::Testing::shippedScenario("vk2.ini"), Marlix::Testing::shippedScenario("vk1.ini")},
                   kVk2, kVk1First),
        2);
    const uint32_t handles[] = {openBySerial(kVk2), openBySerial(kVk1First)};
    scope = LstCreateAndOpenCombinedDevice(handles, 2);
    ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
    ASSERT_NO_FATAL_FAILURE(setUpBlock());
    constexpr uint16_t kVk2Channels = 4;
    triggerOn(kVk2Channels);
    ASSERT_TRUE(measure()) << LibGetLastStatusStr();

    ASSERT_NO_FATAL_FAILURE(startRefusedForAShortStream());
    ASSERT_EQ(ScpIsDataReady(scope), 1);
    expectSameInstants(kVk2Channels);
}

struct PairCase {
    const char* name;
    std::vector<Emulator::Scenario> parts;
    uint32_t first;
    uint32_t second;  // the master, which triggers on its own
    uint16_t firstChannels;
};

TEST_F(Vk12Api, CorrectionsPutTheMembersRecordsOnTheSameInstants) {
    const PairCase cases[] = {
        {"VK1 source, VK1 member", {Marlix::Testing::shippedScenario("vk1-pair-ext1.ini")}, kVk1First, kVk1Second, 2},
        {"VK1 source, VK2 member",
         {Marlix::Testing::shippedScenario("vk2.ini"), Marlix::Testing::shippedScenario("vk1.ini")},
         kVk2,
         kVk1First,
         4},
        {"VK2 source, VK1 member",
         {Marlix::Testing::shippedScenario("vk1.ini"), Marlix::Testing::shippedScenario("vk2.ini")},
         kVk1First,
         kVk2,
         2},
        {"VK2 source, VK2 member", {Marlix::Testing::shippedScenario("vk2.ini"), renumbered("vk2.ini", kVk2, kVk2Second)},
         kVk2,
         kVk2Second,
         4},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        plugAll(cabledPair(c.parts, c.first, c.second), 2);
        const uint32_t handles[] = {openBySerial(c.first), openBySerial(c.second)};
        const uint32_t combined = LstCreateAndOpenCombinedDevice(handles, 2);
        ASSERT_NE(combined, 0u) << LibGetLastStatusStr();
        scope = combined;

        ASSERT_NO_FATAL_FAILURE(setUpBlock());
        // The master's first channel triggers, rising through 0 V where the sine is steepest.
        const uint16_t trigger = c.firstChannels;
        ScpChTrSetEnabled(scope, trigger, 1);
        ScpChTrSetKind(scope, trigger, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, trigger, 0, 0.5);
        ScpChTrSetHysteresis(scope, trigger, 0, 0.05);
        ASSERT_TRUE(measure()) << LibGetLastStatusStr();
        ASSERT_NO_FATAL_FAILURE(expectSameInstants(c.firstChannels));
        // The master triggered on its own, the other member over the bus.
        EXPECT_EQ(lastTriggers(), (std::vector<bool>{true, false}));
        closeOpened();
        unplug();
    }
}

TEST_F(Vk12Api, BothMembersTriggeredFromOutsideTheBusStaySampleForSample) {
    Emulator::Scenario scenario = Marlix::Testing::shippedScenario("vk1-pair-ext1.ini");
    driveAllAlike(scenario);
    plugAll(scenario, 2);
    const uint32_t handles[] = {openBySerial(kVk1First), openBySerial(kVk1Second)};
    scope = LstCreateAndOpenCombinedDevice(handles, 2);
    ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
    ASSERT_NO_FATAL_FAILURE(setUpBlock());
    ASSERT_NE(ScpStart(scope), 0) << LibGetLastStatusStr();

    const auto bus = served->bus->cabling().busOf(kVk1First);
    ASSERT_NE(bus, nullptr);
    const auto vk1 = std::dynamic_pointer_cast<Emulator::ScenarioVk1>(served->plugged.at(0));
    ASSERT_NE(vk1, nullptr);
    // Well after both members are armed.
    bus->driveFromOutside(vk1->now() + 0.05);
    ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << "watchdog";
    ASSERT_NO_FATAL_FAILURE(expectSameInstants(2));
    EXPECT_EQ(lastTriggers(), (std::vector<bool>{true, true}));
}

// Two members on one signal, the first one's channels first.
struct Vk12Pair {
    const char* name;
    std::vector<const char*> files;
    uint32_t first;
    uint32_t second;  // the master
    uint16_t firstChannels;
    bool masterRunsFreeAtOnce;  // a VK2 at a time-out of 0 listens to no trigger
};

const Vk12Pair kPairs[] = {
    {"two VK1", {"vk1-pair-ext1.ini"}, kVk1First, kVk1Second, 2, false},
    {"a VK1 and a VK2", {"vk1.ini", "vk2.ini"}, kVk1First, kVk2, 2, true},
};

// Every instrument of the scenario on clocks of this time scale.
void onTimeScale(Emulator::Scenario& scenario, double timeScale) {
    const auto scaled = [timeScale](auto copy) {
        copy->timeScale = timeScale;
        return copy;
    };
    for (Emulator::ScenarioInstrument& instrument : scenario.instruments) {
        if (const auto* vk1 = instrument.keys<Emulator::Vk1ScenarioKnobs>())
            instrument.modelKeys = scaled(std::make_shared<Emulator::Vk1ScenarioKnobs>(*vk1));
        else if (const auto* vk2 = instrument.keys<Emulator::Vk2ScenarioKnobs>())
            instrument.modelKeys = scaled(std::make_shared<Emulator::Vk2ScenarioKnobs>(*vk2));
    }
}

class Vk12Alignment : public Vk12Api {
  protected:
    void combine(const Vk12Pair& pair, double signalHz, double timeScale = 1.0) {
        std::vector<Emulator::Scenario> parts;
        for (const char* file : pair.files)
            parts.push_back(Marlix::Testing::shippedScenario(file));
        Emulator::Scenario scenario = cabledPair(parts, pair.first, pair.second, signalHz);
        onTimeScale(scenario, timeScale);
        plugAll(scenario, 2);
        const uint32_t handles[] = {openBySerial(pair.first), openBySerial(pair.second)};
        scope = LstCreateAndOpenCombinedDevice(handles, 2);
        ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
        ASSERT_NO_FATAL_FAILURE(setUpBlock());
    }

    void done() {
        closeOpened();
        unplug();
    }
};

// A hundred samples a period: one sample apart moves the phase by 3.6 degrees.
TEST_F(Vk12Alignment, WhicheverMembersChannelTriggersTheOtherFollowsOverTheBus) {
    for (const Vk12Pair& pair : kPairs) {
        for (const double signalHz : {1e3, 10e3, 100e3}) {
            ASSERT_NO_FATAL_FAILURE(combine(pair, signalHz));
            const double sampleHz = ScpSetSampleFrequency(scope, 100 * signalHz);
            for (const bool onFirst : {true, false}) {
                SCOPED_TRACE(std::string(pair.name) + (onFirst ? ", the first member" : ", the master") +
                             " triggers, signal Hz " + std::to_string(signalHz));
                ScpChTrSetEnabled(scope, 0, 0);
                ScpChTrSetEnabled(scope, pair.firstChannels, 0);
                triggerOn(onFirst ? 0 : pair.firstChannels);
                ASSERT_TRUE(measure()) << LibGetLastStatusStr();
                EXPECT_LT(std::abs(samplesApart(pair.firstChannels, signalHz, sampleHz)), 0.5);
                EXPECT_EQ(ScpIsTimeOutTriggered(scope), 0) << "the master heard the bus";
                EXPECT_EQ(lastTriggers(), (std::vector<bool>{!onFirst, onFirst}));
            }
            done();
        }
    }
}

// How the master's time-out, a forced trigger (the master's) and a measurement that triggers at
// once take a record, also where the first member's channel trigger holds on the very sample where
// a time-out of 0 comes: the tie goes as on one instrument, to the channel, and the master follows
// over the bus; a master that listens to no trigger then is followed, also by a member that would
// trigger at once. Either way the flags name one trigger. Members that trigger on their own at once
// take their first samples at one instant, as they hold the bus until all of them are armed. No
// samples before the trigger: a member that triggers as it is armed has none.
struct BusTriggerOutcome {
    bool timedOut;  // the flags of the record
    bool forceTriggered;
    bool channelTriggered;
    std::vector<bool> overBus;  // first member, master
};

struct BusTriggerCase {
    const char* name;
    double timeOut;
    bool forced;
    bool channelHolds;  // the first member's first channel, inside a window the signal never leaves
    BusTriggerOutcome outcome;
    std::optional<BusTriggerOutcome> withAMasterRunningFree;
};

const BusTriggerCase kBusTriggerCases[] = {
    {"the master's time-out", 0.05, false, false, {true, false, false, {true, false}}, std::nullopt},
    {"a forced trigger", -1.0, true, false, {false, true, false, {true, false}}, std::nullopt},
    {"at once", 0.0, false, false, {true, false, false, {false, false}},
     BusTriggerOutcome{true, false, false, {true, false}}},
    {"a time-out of 0 where the channel holds", 0.0, false, true, {false, false, true, {false, true}},
     BusTriggerOutcome{true, false, false, {true, false}}},
};

TEST_F(Vk12Alignment, TimeOutForcedTriggerAndAtOnceAlignTheMembersAndTieAsOnOneInstrument) {
    constexpr double kSignalHz = 10e3;
    for (const Vk12Pair& pair : kPairs) {
        ASSERT_NO_FATAL_FAILURE(combine(pair, kSignalHz));
        const double sampleHz = ScpSetSampleFrequency(scope, 100 * kSignalHz);
        ScpSetPreSampleRatio(scope, 0.0);
        ScpChTrSetKind(scope, 0, MARLIX_TRIGGERKIND_IN_WINDOW);
        ScpChTrSetLevel(scope, 0, 0, 0.0);
        ScpChTrSetLevel(scope, 0, 1, 1.0);
        for (const BusTriggerCase& row : kBusTriggerCases) {
            SCOPED_TRACE(std::string(pair.name) + ", " + row.name);
            ScpSetTriggerTimeOut(scope, row.timeOut);
            ScpChTrSetEnabled(scope, 0, row.channelHolds ? 1 : 0);
            ASSERT_NE(ScpStart(scope), 0) << LibGetLastStatusStr();
            if (row.forced) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ASSERT_NE(ScpForceTrigger(scope), 0) << LibGetLastStatusStr();
            }
            ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << "watchdog";
            EXPECT_LT(std::abs(samplesApart(pair.firstChannels, kSignalHz, sampleHz)), 0.5);
            const BusTriggerOutcome& outcome =
                pair.masterRunsFreeAtOnce ? row.withAMasterRunningFree.value_or(row.outcome) : row.outcome;
            EXPECT_EQ(ScpIsTimeOutTriggered(scope) != 0, outcome.timedOut);
            EXPECT_EQ(ScpIsForceTriggered(scope) != 0, outcome.forceTriggered);
            EXPECT_EQ(ScpChTrIsTriggered(scope, 0) != 0, outcome.channelTriggered);
            EXPECT_EQ(lastTriggers(), outcome.overBus);
        }
        done();
    }
}

// At a time scale of 0 the clocks jump while a member measures. A measurement that the first
// member's channel triggers, or that the master's time-out ends, leaves the members where they
// would be on an instrument: the master's next time-out reaches the other member over the bus,
// however long either waited before, and the record comes.
TEST_F(Vk12Alignment, OnClocksThatJumpTheMastersTimeOutReachesTheOtherMemberMeasurementAfterMeasurement) {
    constexpr double kSignalHz = 10e3;
    for (const Vk12Pair& pair : kPairs) {
        ASSERT_NO_FATAL_FAILURE(combine(pair, kSignalHz, 0.0));
        const double sampleHz = ScpSetSampleFrequency(scope, 100 * kSignalHz);
        ScpSetTriggerTimeOut(scope, 0.05);
        for (int round = 0; round < 16; ++round) {
            const bool channel = round % 2 == 0;
            SCOPED_TRACE(std::string(pair.name) + ", round " + std::to_string(round));
            ScpChTrSetEnabled(scope, 0, 0);
            if (channel)
                triggerOn(0);
            ASSERT_TRUE(measure(std::chrono::seconds(20))) << "watchdog; running " << int(ScpIsRunning(scope));
            if (channel)
                continue;
            EXPECT_NE(ScpIsTimeOutTriggered(scope), 0);
            EXPECT_LT(std::abs(samplesApart(pair.firstChannels, kSignalHz, sampleHz)), 0.5);
            EXPECT_EQ(lastTriggers(), (std::vector<bool>{true, false}));
        }
        done();
    }
}

// A square of 100 Hz, +-1 V, its edges half a sample off the 1 MHz grid: one edge in a record of
// a millisecond, on the same sample of both members when they are aligned.
Emulator::GeneratorDrive squareDrive() {
    Emulator::GeneratorDrive drive;
    drive.connected = true;
    drive.levels = {-1.0, 1.0};
    drive.sampleRate = 200.0;
    drive.startTime = 0.5e-6;
    return drive;
}

// Holds up the instrument whose inputs it drives: its first voltages, and with them the scan of
// its channel triggers, wait until it opens, however far the clock has gone meanwhile.
class InputGate {
  public:
    ~InputGate() {
        open();
        if (opener_.joinable())
            opener_.join();
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void openAfter(std::chrono::milliseconds delay) {
        opener_ = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            open();
        });
    }
    // Its inputs driven with the square, behind the gate when gated.
    template <class Instrument>
    void drive(Instrument& instrument, uint8_t channels, bool gated) {
        Emulator::Circuit direct;
        direct.inputs.assign(channels, Emulator::Circuit::Input{0, 1e6});
        auto path = std::make_shared<Emulator::AnaloguePath>(direct);
        if (gated) {
            path->followDrive([this] {
                std::unique_lock lock(mutex_);
                opened_.wait(lock, [this] { return open_; });
                return squareDrive();
            });
        } else {
            path->setDrive(squareDrive());
        }
        for (uint8_t ch = 0; ch < channels; ++ch)
            instrument.setInputSource(ch, std::make_shared<Emulator::InputSource>(path, ch));
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::thread opener_;
};

// Where the square rises in a record, and how many edges it has from the first valid sample on.
struct SquareEdges {
    std::optional<std::size_t> rising;
    int count = 0;
};

SquareEdges edgesOf(const std::vector<float>& record, std::size_t firstValid) {
    SquareEdges edges;
    for (std::size_t k = firstValid + 1; k < record.size(); ++k) {
        if (std::isnan(record[k - 1]) || std::isnan(record[k]) ||
            (record[k - 1] < 0.0F) == (record[k] < 0.0F))
            continue;
        ++edges.count;
        if (record[k] >= 0.0F)
            edges.rising = k;
    }
    return edges;
}

// The first member's channel triggers well before the master's time-out or a forced trigger, but
// the emulated first member works out its samples only later. On the instruments its trigger comes
// first: the master follows it over the bus, its time-out or force takes nothing (a force answers
// that it came too late), and the flags name the channel alone.
TEST_F(Vk12Alignment, AChannelTriggerOfTheOtherMemberBeatsTheMastersTimeOutAndForceHoweverLateItIsWorkedOut) {
    enum class How { timeOut, forced };
    for (const Vk12Pair& pair : kPairs) {
        for (const How how : {How::timeOut, How::forced}) {
            SCOPED_TRACE(std::string(pair.name) + (how == How::timeOut ? ", time-out" : ", forced"));
            ASSERT_NO_FATAL_FAILURE(combine(pair, 100.0));
            ASSERT_EQ(ScpSetSampleFrequency(scope, 1e6), 1e6);
            ScpSetPreSampleRatio(scope, 0.5);
            ScpSetTriggerTimeOut(scope, how == How::timeOut ? 0.05 : -1.0);
            triggerOn(0);
            InputGate gate;
            {
                const auto first = std::dynamic_pointer_cast<Emulator::EmulatedVk1>(served->plugged.at(0));
                ASSERT_NE(first, nullptr);
                gate.drive(*first, 2, true);
                if (const auto vk1 = std::dynamic_pointer_cast<Emulator::EmulatedVk1>(served->plugged.at(1)))
                    gate.drive(*vk1, 2, false);
                else if (const auto vk2 =
                             std::dynamic_pointer_cast<Emulator::EmulatedVk2>(served->plugged.at(1)))
                    gate.drive(*vk2, 4, false);
                else
                    FAIL() << "a VK1 or a VK2 master";
            }
            // Well past the time-out and the force.
            gate.openAfter(std::chrono::milliseconds(150));
            ASSERT_NE(ScpStart(scope), 0) << LibGetLastStatusStr();
            if (how == How::forced) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                EXPECT_EQ(ScpForceTrigger(scope), 0) << "the channel triggered before it";
            }
            ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << "watchdog";
            EXPECT_EQ(ScpIsTimeOutTriggered(scope), 0);
            EXPECT_EQ(ScpIsForceTriggered(scope), 0);
            EXPECT_NE(ScpChTrIsTriggered(scope, 0), 0);
            EXPECT_EQ(ScpChTrIsTriggered(scope, pair.firstChannels), 0);
            EXPECT_EQ(lastTriggers(), (std::vector<bool>{false, true})) << "the master over the bus";
            // A member started just before the edge holds fewer samples before it.
            const uint64_t valid = ScpGetValidPreSampleCount(scope);
            ASSERT_LE(valid, kRecord / 2);
            const std::size_t firstValid = kRecord / 2 - valid;
            const auto [first, second] = firstChannelsOfBoth(pair.firstChannels);
            const SquareEdges firstEdges = edgesOf(first, firstValid);
            const SquareEdges secondEdges = edgesOf(second, firstValid);
            EXPECT_EQ(firstEdges.count, 1);
            EXPECT_EQ(secondEdges.count, 1);
            ASSERT_TRUE(firstEdges.rising.has_value());
            EXPECT_EQ(firstEdges.rising, secondEdges.rising) << "the members' records on the same instants";
            EXPECT_NEAR(static_cast<double>(*firstEdges.rising), kRecord / 2.0, 2.0) << "the trigger point";
            done();
        }
    }
}

}  // namespace
}  // namespace modelapi::vk12api
