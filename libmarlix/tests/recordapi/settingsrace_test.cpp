// One thread sets every setting of an oscilloscope and its channels (and of the instrument's
// generator and I2C host) while another reads them all, as the header's thread rule allows, on each
// emulated model, a chain and a VK12. Under tsan a getter that reads a field while a setter writes
// it is reported; everywhere a plain setting read must be a value the setting thread itself read
// back after one of its calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chainscenarios.h"
#include "dataready.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "vk12scenarios.h"
#include "watchdog.h"

namespace recordapi::settingsrace {
namespace {

using namespace std::chrono_literals;
using Marlix::Testing::ServedScenario;

// The setting thread looks at this deadline between rounds, so a round under way still runs to its
// end and a race lasts somewhat longer than this. A race that fits a single round sets just the
// values of index 0.
constexpr auto kRacing = 300ms;

// What auto ranging may do to a setting of a channel that ranges: move the range, and move an
// absolute trigger level by a rounding as it keeps the level where it was.
enum class Ranged { no, range, level };

// A setting as the C interface reads and sets it; the value index alternates 0 and 1. Checked
// settings read one field (or fields changed together), so a torn or half-made value shows.
struct Setting {
    // Names the setting in failure messages; oscilloscopeSettings puts the channel number in front
    // for a channel's setting.
    std::string name;
    // Called from the setting thread and from the reading thread at the same time, so it may hold
    // no state of its own.
    std::function<double(uint32_t)> get;
    // The value in effect, as the setter answers it; none for a setting that is only read.
    std::function<double(uint32_t, int)> set;
    // False keeps a setting out of the final comparison in race, where a value read halfway
    // through a setter would be legal. It is still read on both threads, and the setting thread
    // still checks that it holds between setter calls.
    bool checked;
    Ranged ranged = Ranged::no;
    // Read by holds to ask whether this channel is auto ranging; it matters for Ranged::range and
    // stays 0 for settings that belong to no channel.
    uint16_t channel = 0;
};

// Whether a setting read as `later` still holds what was read as `before`, nothing but auto ranging
// having run in between.
bool holds(uint32_t scope, const Setting& setting, double before, double later) {
    // A range that moved is accepted if the channel reads as auto ranging at the moment of the
    // check, whatever the size of the move. A level gets a relative tolerance with a floor: 0.3
    // may move by 1e-9, a level of 50 by 5e-8. Other settings must compare equal as doubles, so a
    // getter that answers NaN fails here.
    switch (setting.ranged) {
        case Ranged::no:
            return later == before;
        case Ranged::range:
            return later == before || ScpChGetAutoRanging(scope, setting.channel) != 0;
        case Ranged::level:
            return std::abs(later - before) <= 1e-9 * std::max(1.0, std::abs(before));
    }
    // The switch returns for each of the three enumerators, so this is reached just by a value
    // outside the enumeration.
    return false;
}

// The order of the list is the order in which a round sets things, so a setting sees those above
// it already at the same value index: an even round goes to block mode before it sets record
// length and sample frequency, an odd one to stream mode. Entries with nullptr for the setter are
// read but not set.
std::vector<Setting> scopeSettings() {
    return {
        {"measure mode", ScpGetMeasureMode,
         [](uint32_t h, int i) {
             return double(ScpSetMeasureMode(h, i ? MARLIX_MEASUREMODE_STREAM : MARLIX_MEASUREMODE_BLOCK));
         },
         false},
        {"resolution", ScpGetResolution,
         [](uint32_t h, int i) {
             uint8_t listed[8] = {};
             const uint32_t count = ScpGetResolutions(h, listed, 8);
             // With nothing listed the modulo below would divide by zero, so the current
             // resolution is answered as the value in effect.
             if (count == 0)
                 return double(ScpGetResolution(h));
             // The count is capped at the array's 8 entries before it is used as a modulus, so the
             // index stays inside what was filled in. With four resolutions the index alternates 0
             // and 1; with one, 1 % 1 gives 0 and the same resolution is set again.
             return double(
                 ScpSetResolution(h, listed[static_cast<uint32_t>(i) % std::min<uint32_t>(count, 8)]));
         },
         false},
        {"auto resolution", ScpGetAutoResolutionMode,
         [](uint32_t h, int i) { return double(ScpSetAutoResolutionMode(h, i ? 2 : 1)); }, false},
        {"clock source", ScpGetClockSource,
         [](uint32_t h, int i) { return double(ScpSetClockSource(h, i ? 2 : 1)); }, false},
        {"clock source frequency", ScpGetClockSourceFrequency,
         [](uint32_t h, int i) { return double(ScpSetClockSourceFrequency(h, i ? 10e6 : 100e6)); }, false},
        {"clock output", ScpGetClockOutput,
         [](uint32_t h, int i) { return double(ScpSetClockOutput(h, i ? 2 : 1)); }, false},
        {"clock output frequency", ScpGetClockOutputFrequency,
         [](uint32_t h, int i) { return double(ScpSetClockOutputFrequency(h, i ? 10e6 : 100e6)); }, false},
        {"record length", [](uint32_t h) { return static_cast<double>(ScpGetRecordLength(h)); },
         [](uint32_t h, int i) { return double(ScpSetRecordLength(h, i ? 2000 : 1000)); }, true},
        {"record length maximum", [](uint32_t h) { return static_cast<double>(ScpGetRecordLengthMax(h)); },
         nullptr, false},
        {"sample frequency", ScpGetSampleFrequency,
         [](uint32_t h, int i) { return double(ScpSetSampleFrequency(h, i ? 2e6 : 1e6)); }, true},
        {"sample frequency maximum", ScpGetSampleFrequencyMax, nullptr, false},
        {"segment count", ScpGetSegmentCount,
         [](uint32_t h, int i) { return double(ScpSetSegmentCount(h, i ? 2 : 1)); }, false},
        {"pre-sample ratio", ScpGetPreSampleRatio,
         [](uint32_t h, int i) { return double(ScpSetPreSampleRatio(h, i ? 0.6 : 0.2)); }, true},
        {"trigger time-out", ScpGetTriggerTimeOut,
         [](uint32_t h, int i) { return double(ScpSetTriggerTimeOut(h, i ? 1e5 : 0.1)); }, false},
        {"trigger delay", ScpGetTriggerDelay,
         [](uint32_t h, int i) { return double(ScpSetTriggerDelay(h, i ? 1e-4 : 0.0)); }, false},
        {"trigger delay maximum", ScpGetTriggerDelayMax, nullptr, false},
        {"trigger hold-off", [](uint32_t h) { return static_cast<double>(ScpGetTriggerHoldOffCount(h)); },
         [](uint32_t h, int i) { return double(ScpSetTriggerHoldOffCount(h, i ? 100 : 0)); }, false},
        {"resolution enhanced", ScpIsResolutionEnhanced, nullptr, false},
        {"verified record length",
         [](uint32_t h) { return static_cast<double>(ScpVerifyRecordLength(h, 3000)); }, nullptr, false},
        {"verified sample frequency", [](uint32_t h) { return ScpVerifySampleFrequency(h, 3e6); }, nullptr,
         false},
    };
}

std::vector<Setting> channelSettings(uint16_t ch) {
    // The lambdas capture the channel number by value because they outlive this call: they are run
    // from the setting and the reading thread long after it returned. Note that "enabled" runs the
    // other way round from the other switches, with index 0 enabling the channel and index 1
    // disabling it.
    return {
        {"enabled", [ch](uint32_t h) { return double(ScpChGetEnabled(h, ch)); },
         [ch](uint32_t h, int i) { return double(ScpChSetEnabled(h, ch, i ? 0 : 1)); }, true},
        {"available", [ch](uint32_t h) { return double(ScpChIsAvailable(h, ch)); }, nullptr, false},
        {"coupling", [ch](uint32_t h) { return double(ScpChGetCoupling(h, ch)); },
         [ch](uint32_t h, int i) {
             return double(ScpChSetCoupling(h, ch, i ? MARLIX_COUPLING_AC_VOLTS : MARLIX_COUPLING_DC_VOLTS));
         },
         true},
        {"range", [ch](uint32_t h) { return ScpChGetRange(h, ch); },
         [ch](uint32_t h, int i) { return double(ScpChSetRange(h, ch, i ? 4.0 : 0.8)); }, true, Ranged::range,
         ch},
        {"auto ranging", [ch](uint32_t h) { return double(ScpChGetAutoRanging(h, ch)); },
         [ch](uint32_t h, int i) { return double(ScpChSetAutoRanging(h, ch, i ? 1 : 0)); }, false},
        {"bandwidth", [ch](uint32_t h) { return ScpChGetBandwidth(h, ch); },
         [ch](uint32_t h, int i) { return double(ScpChSetBandwidth(h, ch, i ? 1e3 : 1e12)); }, true},
        {"probe gain", [ch](uint32_t h) { return ScpChGetProbeGain(h, ch); },
         [ch](uint32_t h, int i) { return double(ScpChSetProbeGain(h, ch, i ? 10.0 : 1.0)); }, true},
        {"probe offset", [ch](uint32_t h) { return ScpChGetProbeOffset(h, ch); },
         [ch](uint32_t h, int i) { return double(ScpChSetProbeOffset(h, ch, i ? 0.5 : 0.0)); }, true},
        {"safe ground threshold", [ch](uint32_t h) { return ScpChGetSafeGroundThreshold(h, ch); },
         [ch](uint32_t h, int i) { return double(ScpChSetSafeGroundThreshold(h, ch, i ? 0.05 : 0.03)); },
         false},
        {"trigger available", [ch](uint32_t h) { return double(ScpChTrIsAvailable(h, ch)); }, nullptr, false},
        {"trigger enabled", [ch](uint32_t h) { return double(ScpChTrGetEnabled(h, ch)); },
         [ch](uint32_t h, int i) { return double(ScpChTrSetEnabled(h, ch, i ? 1 : 0)); }, false},
        {"trigger kind", [ch](uint32_t h) { return double(ScpChTrGetKind(h, ch)); },
         [ch](uint32_t h, int i) {
             return double(
                 ScpChTrSetKind(h, ch, i ? MARLIX_TRIGGERKIND_FALLING_EDGE : MARLIX_TRIGGERKIND_RISING_EDGE));
         },
         false},
        {"trigger level mode", [ch](uint32_t h) { return double(ScpChTrGetLevelMode(h, ch)); },
         [ch](uint32_t h, int i) {
             // Comes before the level in the list, so within a round the level is set in the mode
             // chosen here: 0.6 as a relative level in even rounds, 0.3 as an absolute one in odd
             // rounds.
             return double(ScpChTrSetLevelMode(
                 h, ch, i ? MARLIX_TRIGGERLEVELMODE_ABSOLUTE : MARLIX_TRIGGERLEVELMODE_RELATIVE));
         },
         false},
        {"trigger level", [ch](uint32_t h) { return ScpChTrGetLevel(h, ch, 0); },
         [ch](uint32_t h, int i) { return double(ScpChTrSetLevel(h, ch, 0, i ? 0.3 : 0.6)); }, false,
         Ranged::level, ch},
        {"trigger hysteresis", [ch](uint32_t h) { return ScpChTrGetHysteresis(h, ch, 0); },
         [ch](uint32_t h, int i) { return double(ScpChTrSetHysteresis(h, ch, 0, i ? 0.1 : 0.05)); }, false},
        {"trigger condition", [ch](uint32_t h) { return double(ScpChTrGetCondition(h, ch)); },
         [ch](uint32_t h, int i) { return double(ScpChTrSetCondition(h, ch, i ? 4 : 1)); }, false},
        {"trigger time", [ch](uint32_t h) { return ScpChTrGetTime(h, ch, 0); },
         [ch](uint32_t h, int i) { return double(ScpChTrSetTime(h, ch, 0, i ? 1e-3 : 2e-3)); }, false},
    };
}

// The trigger inputs and outputs an oscilloscope or a generator has: those of the first of each.
void addTriggerSettings(uint32_t handle, std::vector<Setting>& settings) {
    // The entries below address input 0, which exists just when the count is above zero. The
    // handle is used here for the counts alone; the lambdas take theirs at each call, so the list
    // must be raced on the same handle it was built for.
    if (DevTrGetInputCount(handle) > 0) {
        settings.push_back(
            {"trigger input enabled", [](uint32_t h) { return double(DevTrInGetEnabled(h, 0)); },
             [](uint32_t h, int i) { return double(DevTrInSetEnabled(h, 0, i ? 1 : 0)); }, false});
        settings.push_back(
            {"trigger input kind", [](uint32_t h) { return double(DevTrInGetKind(h, 0)); },
             [](uint32_t h, int i) {
                 return double(DevTrInSetKind(
                     h, 0, i ? MARLIX_TRIGGERKIND_FALLING_EDGE : MARLIX_TRIGGERKIND_RISING_EDGE));
             },
             false});
    }
    // Unlike the input's settings, both of the output's are checked, so a value the reading thread
    // sees must be one the setting thread read back too.
    if (DevTrGetOutputCount(handle) > 0) {
        settings.push_back(
            {"trigger output enabled", [](uint32_t h) { return double(DevTrOutGetEnabled(h, 0)); },
             [](uint32_t h, int i) { return double(DevTrOutSetEnabled(h, 0, i ? 1 : 0)); }, true});
        settings.push_back({"trigger output event", [](uint32_t h) { return double(DevTrOutGetEvent(h, 0)); },
                            [](uint32_t h, int i) {
                                return double(DevTrOutSetEvent(
                                    h, 0, i ? uint64_t{MARLIX_TRIGGEREVENT_MANUAL} : uint64_t{1}));
                            },
                            true});
    }
}

// Builds the list for one open generator. The two signal types alternate between sine and square,
// while the data length is set in the same rounds whatever type is in force, and amplitude auto
// ranging is on in even rounds and off in odd ones, just before the amplitude range is set.
std::vector<Setting> generatorSettings(uint32_t generator) {
    std::vector<Setting> settings = {
        {"output on", [](uint32_t h) { return double(GenGetOutputOn(h)); },
         [](uint32_t h, int i) { return double(GenSetOutputOn(h, i ? 1 : 0)); }, true},
        {"output invert", [](uint32_t h) { return double(GenGetOutputInvert(h)); },
         [](uint32_t h, int i) { return double(GenSetOutputInvert(h, i ? 1 : 0)); }, true},
        {"signal type", GenGetSignalType,
         [](uint32_t h, int i) {
             return double(GenSetSignalType(h, i ? MARLIX_SIGNALTYPE_SQUARE : MARLIX_SIGNALTYPE_SINE));
         },
         true},
        {"frequency mode", GenGetFrequencyMode,
         [](uint32_t h, int i) {
             return double(
                 GenSetFrequencyMode(h, i ? MARLIX_FREQUENCYMODE_SAMPLE : MARLIX_FREQUENCYMODE_SIGNAL));
         },
         false},
        {"mode", [](uint32_t h) { return double(GenGetMode(h)); },
         [](uint32_t h, int i) {
             return double(
                 GenSetMode(h, i ? MARLIX_GENERATORMODE_BURST_COUNT : MARLIX_GENERATORMODE_CONTINUOUS));
         },
         false},
        {"amplitude", GenGetAmplitude,
         [](uint32_t h, int i) { return double(GenSetAmplitude(h, i ? 2.0 : 0.5)); }, false},
        {"amplitude auto ranging", [](uint32_t h) { return double(GenGetAmplitudeAutoRanging(h)); },
         [](uint32_t h, int i) { return double(GenSetAmplitudeAutoRanging(h, i ? 0 : 1)); }, false},
        {"amplitude range", GenGetAmplitudeRange,
         [](uint32_t h, int i) { return double(GenSetAmplitudeRange(h, i ? 1.0 : 10.0)); }, false},
        {"offset", GenGetOffset, [](uint32_t h, int i) { return double(GenSetOffset(h, i ? 0.2 : 0.0)); },
         false},
        {"phase", GenGetPhase, [](uint32_t h, int i) { return double(GenSetPhase(h, i ? 0.25 : 0.0)); },
         false},
        {"symmetry", GenGetSymmetry,
         [](uint32_t h, int i) { return double(GenSetSymmetry(h, i ? 0.3 : 0.5)); }, false},
        {"width", GenGetWidth, [](uint32_t h, int i) { return double(GenSetWidth(h, i ? 1e-4 : 1e-5)); },
         false},
        {"leading edge time", GenGetLeadingEdgeTime,
         [](uint32_t h, int i) { return double(GenSetLeadingEdgeTime(h, i ? 1e-6 : 1e-8)); }, false},
        {"trailing edge time", GenGetTrailingEdgeTime,
         [](uint32_t h, int i) { return double(GenSetTrailingEdgeTime(h, i ? 1e-6 : 1e-8)); }, false},
        {"frequency", GenGetFrequency,
         [](uint32_t h, int i) { return double(GenSetFrequency(h, i ? 2e3 : 1e3)); }, false},
        {"data length", [](uint32_t h) { return double(GenGetDataLength(h)); },
         [](uint32_t h, int i) {
             // A buffer of 128 samples in even rounds and 64 in odd ones, so that a length that
             // was taken can be told from the one before it.
             const std::vector<float> samples(i ? 64 : 128, 0.5F);
             GenSetData(h, samples.data(), samples.size());
             // The length is read back instead of being taken from the buffer's size, so a
             // generator that does not take the data in its present state still answers the value
             // in effect, and the comparison in race holds.
             return double(GenGetDataLength(h));
         },
         false},
        {"burst count", [](uint32_t h) { return double(GenGetBurstCount(h)); },
         [](uint32_t h, int i) { return double(GenSetBurstCount(h, i ? 3 : 1)); }, false},
        {"burst sample count", [](uint32_t h) { return double(GenGetBurstSampleCount(h)); },
         [](uint32_t h, int i) { return double(GenSetBurstSampleCount(h, i ? 300 : 100)); }, false},
        {"burst segment count", [](uint32_t h) { return double(GenGetBurstSegmentCount(h)); },
         [](uint32_t h, int i) { return double(GenSetBurstSegmentCount(h, i ? 3 : 1)); }, false},
    };
    addTriggerSettings(generator, settings);
    return settings;
}

std::vector<Setting> i2cHostSettings() {
    // The single setting of a host: 400 kHz in even rounds, 100 kHz in odd ones. With one entry, a
    // round of the race is one setter call between full reads.
    return {{"speed", I2CGetSpeed,
             [](uint32_t h, int i) { return double(I2CSetSpeed(h, i ? 100e3 : 400e3)); }, true}};
}

// Every setting of the oscilloscope, and of its first and last channel.
std::vector<Setting> oscilloscopeSettings(uint32_t scope) {
    std::vector<Setting> settings = scopeSettings();
    addTriggerSettings(scope, settings);
    const uint16_t count = ScpGetChannelCount(scope);
    // The set drops the duplicate of a one-channel instrument, where first and last are both 0;
    // with four channels it gives 0 and 3. The count must be at least 1, as the last channel is
    // found by subtracting one.
    for (const uint16_t ch : std::set<uint16_t>{0, static_cast<uint16_t>(count - 1)}) {
        for (Setting& s : channelSettings(ch)) {
            s.name = "channel " + std::to_string(ch) + " " + s.name;
            // The settings may be moved from because the vector is a temporary that lives until
            // this inner loop ends and is not used again.
            settings.push_back(std::move(s));
        }
    }
    return settings;
}

using Values = std::vector<std::set<double>>;

// Gives the values in the order of the settings, so index i means the same setting in each vector
// and set of a race. It is a series of separate getter calls and not a snapshot: on the reading
// thread, neighbouring values may come from before and after a setter call.
std::vector<double> readAll(uint32_t handle, const std::vector<Setting>& settings) {
    std::vector<double> values;
    for (const Setting& s : settings)
        values.push_back(s.get(handle));
    return values;
}

// Between two of the setting thread's calls nothing but auto ranging changes a setting.
void expectHeld(uint32_t handle, const std::vector<Setting>& settings, const std::vector<double>& before,
                const std::vector<double>& later, const std::string& after) {
    // Both vectors must come from readAll with this same list. A mismatch is reported with the
    // setter call that came last, which is where to start looking when one setting has disturbed
    // another.
    for (std::size_t i = 0; i < settings.size(); ++i)
        EXPECT_TRUE(holds(handle, settings[i], before[i], later[i]))
            << settings[i].name << " read " << before[i] << " after " << after << ", then " << later[i]
            << " with no setter called";
}

// Block measurements of every channel, fetched on a thread of their own with auto ranging on where
// the settings leave it on: the setting thread starts one when the last is fetched or given up.
class Fetching {
  public:
    // The thread starts here and sleeps until startNext announces a measurement. It keeps a
    // pointer to this object, so the object must stay where it was built, and the oscilloscope
    // must stay open until the destructor has joined the thread.
    explicit Fetching(uint32_t scope) : scope_(scope), thread_([this] { run(); }) {}
    ~Fetching() {
        {
            // The flag is set under the mutex so that the fetch thread cannot check it, find it
            // false and then go to sleep after the notification has passed.
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        // A fetch under way is finished first, so this may take the one-second wait for data and
        // the fetch itself.
        thread_.join();
    }
    Fetching(const Fetching&) = delete;
    Fetching& operator=(const Fetching&) = delete;

    // On the setting thread: the next measurement, once the fetch thread is done with the last.
    void startNext() {
        {
            // A failed assertion leaves this function alone. The setting thread then goes through
            // the round in hand and stops, as its loop looks for failures before the next one.
            std::unique_lock lock(mutex_);
            ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(60), [this] { return !wanted_; }))
                << "the fetch thread hangs";
        }
        // A measurement the fetch thread gave up on may still be waiting for its trigger; it is
        // ended before a new one is started.
        ScpStop(scope_);
        // Some combinations of settings may not allow a start. The fetch thread is then not woken,
        // wanted_ stays false, and the next round tries again without waiting.
        if (ScpStart(scope_) == 0)
            return;
        {
            // The mutex was free during the stop and the start, which is harmless to the flag: the
            // fetch thread sleeps while wanted_ is false, and the setting thread is the one that
            // sets it.
            std::lock_guard lock(mutex_);
            wanted_ = true;
        }
        changed_.notify_all();
    }

    int fetched() const { return fetched_; }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            // The predicate covers spurious wake-ups and a notification sent before this thread
            // got here. An ending wins over a measurement still wanted, which is then left
            // unfetched.
            changed_.wait(lock, [this] { return wanted_ || ending_; });
            if (ending_)
                return;
            // The measurement is awaited and fetched without the mutex. The setting thread goes on
            // calling setters meanwhile, which is what puts a fetch and its auto ranging beside
            // them; it is held up at the start of its next round at the earliest.
            lock.unlock();
            // A measurement the settings keep from triggering is given up.
            if (Marlix::Testing::waitForData(scope_, std::chrono::seconds(1)))
                fetch();
            lock.lock();
            // Cleared whether the record was fetched or given up, since startNext waits for this
            // and would otherwise report a hanging thread after its 60 seconds.
            wanted_ = false;
            changed_.notify_all();
        }
    }

    void fetch() {
        const uint16_t channels = ScpGetChannelCount(scope_);
        // The setting thread may change the record length right after this read. The buffers are
        // therefore sized once, and ScpGetData is asked for exactly that size and not for the
        // length as it stands by then. The cap of 1,048,576 samples bounds the memory; the lengths
        // of 1000 and 2000 asked for in the race stay far below it.
        const uint64_t length = ScpGetRecordLength(scope_);
        std::vector<std::vector<float>> data(channels,
                                             std::vector<float>(std::min<uint64_t>(length, 1u << 20)));
        std::vector<float*> buffers;
        for (auto& channel : data)
            buffers.push_back(channel.data());
        // An answer of 0 is no failure here: a setter may have changed the measurement between
        // data ready and this call.
        if (ScpGetData(scope_, buffers.data(), channels, 0, data.front().size()) != 0)
            ++fetched_;
    }

    // Kept as a handle and not owned: closing it is left to the fixture.
    const uint32_t scope_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool wanted_ = false;
    bool ending_ = false;
    std::atomic<int> fetched_{0};
    // Declared last so that it is constructed last: run starts at once and uses the mutex, the
    // condition variable and the flags, which must exist by then.
    std::thread thread_;
};

// Runs the setting thread, with a fetch thread beside it on an oscilloscope, and reads on this one
// until the setter has gone round for the racing time. Every value a setter answers is the one read
// back, and stays until the next setter call; where a torn value could show, every value read here
// is one the setting thread read too.
void race(uint32_t handle, const std::vector<Setting>& settings, bool fetching = false) {
    // Filled by the setting thread without a lock, while the set of values seen belongs to this
    // thread. The two are compared after the join, which is what makes reading both here free of a
    // race.
    Values written(settings.size());
    Values seen(settings.size());
    std::atomic<bool> done{false};
    std::thread setter([&] {
        // Lives on the setting thread, so its destructor joins the fetch thread as the lambda
        // ends. Joining the setter thus waits for the last fetch as well, and the handle is free
        // of other users when race returns.
        std::optional<Fetching> fetches;
        if (fetching)
            fetches.emplace(handle);
        // The baseline for the first expectHeld, taken before a measurement is started, so a
        // setting that ScpStop or ScpStart disturbs shows up as changed with no setter called.
        std::vector<double> last = readAll(handle, settings);
        std::string after = "opening";
        const auto end = std::chrono::steady_clock::now() + kRacing;
        // Stops at the first round that begins after a failure, so one broken setting does not
        // flood the log for the rest of the racing time.
        for (int round = 0; std::chrono::steady_clock::now() < end && !testing::Test::HasFailure(); ++round) {
            if (fetches)
                fetches->startNext();
            for (std::size_t k = 0; k < settings.size(); ++k) {
                const Setting& s = settings[k];
                if (!s.set)
                    continue;
                // Compares with the readings taken after the previous setter call. What ran since
                // then is the start of a measurement and the fetch thread, neither of which may
                // change a setting other than by auto ranging.
                expectHeld(handle, settings, last, readAll(handle, settings), after);
                // The answer, and not the value asked for, is what the getter must agree with:
                // where a model rounds a sample frequency of 2e6 to something else, that other
                // value is expected back.
                const double taken = s.set(handle, round % 2);
                const double readBack = s.get(handle);
                EXPECT_TRUE(holds(handle, s, taken, readBack))
                    << s.name << " set to " << taken << " reads back as " << readBack;
                // Read in full because a setter may move other settings along with its own, as a
                // mode or resolution change can. Those side effects become the new baseline and
                // join the values that count as written.
                last = readAll(handle, settings);
                after = "setting " + s.name;
                for (std::size_t i = 0; i < settings.size(); ++i)
                    written[i].insert(last[i]);
            }
        }
        done = true;
    });
    // Nothing is checked in this loop; the values are just collected as fast as the getters
    // answer, since which of them are legal is known only once the setting thread is done.
    while (!done) {
        const std::vector<double> values = readAll(handle, settings);
        for (std::size_t i = 0; i < settings.size(); ++i)
            seen[i].insert(values[i]);
    }
    setter.join();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (!settings[i].checked)
            continue;
        // If the setting thread read back record lengths of 1000 and 2000 and nothing else, a 1500
        // seen here is reported as a value that existed just inside a setter. The sets drop
        // repeats, so a value is reported once however often it was read.
        for (const double value : seen[i])
            EXPECT_TRUE(written[i].count(value) != 0)
                << settings[i].name << " read " << value << ", which no setter call left";
    }
}

struct Target {
    // Becomes part of the test's name in both suites below, so it must be unique within a suite
    // and made of letters, digits or underscores, as GoogleTest requires.
    const char* name;
    std::vector<const char*> files;
    // Only opens the first listed oscilloscope. Chain opens the combined one by its serial number,
    // without creating it here. Vk12 opens the listed ones, combines them through the library and
    // opens the result.
    enum class Open { Only, Chain, Vk12 } open;
    // Those of the first listed instrument, raced after the oscilloscope.
    bool generator = false;
    bool i2cHost = false;
};

// GoogleTest finds this by argument-dependent lookup and uses it for the parameter in its
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

// Opens a target and keeps the handles it needs beside the oscilloscope. The list of members is
// the fixture's own to close, while scope and served come from the base class.
class SettingsRace : public modelapi::ScenarioApi, public testing::WithParamInterface<Target> {
  protected:
    void TearDown() override {
        for (const uint32_t handle : members)
            ObjClose(handle);
        members.clear();
        ScenarioApi::TearDown();
    }

    // An assertion that fails in here returns from this function alone, so a caller has to look at
    // HasFatalFailure before it uses scope.
    void openTarget(const Target& target) {
        std::vector<Marlix::Emulator::Scenario> parts;
        for (const char* file : target.files)
            parts.push_back(Marlix::Testing::shippedScenario(file));
        // Served before the library is initialised and the list updated, as the update is what
        // finds the emulated instruments.
        served = std::make_unique<ServedScenario>(Marlix::Testing::vk12::joinedScenarios(parts));
        LibInit();
        LstUpdate();
        switch (target.open) {
            case Target::Open::Only:
                scope = LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0);
                break;
            case Target::Open::Chain:
                scope =
                    LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, Marlix::Testing::chains::combinedSerial());
                break;
            case Target::Open::Vk12: {
                for (uint32_t i = 0; i < LstGetCount(); ++i)
                    members.push_back(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, i));
                // The answer is a serial number and not a handle, with 0 for failure, so the
                // combined instrument is opened by serial number in a second step. The handles of
                // its parts stay in members and remain open until TearDown.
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
            // The one race with a fetch thread beside it; the generator and the I2C host have no
            // records to fetch. It has ended, threads joined, before the generator is opened, so
            // settings of different handles are not set at the same time.
            race(scope, oscilloscopeSettings(scope), true);
        }
        if (GetParam().generator) {
            SCOPED_TRACE("generator");
            const uint32_t generator = LstOpenGenerator(MARLIX_IDKIND_INDEX, 0);
            ASSERT_NE(generator, 0u) << LibGetLastStatusStr();
            // Handed to members before the race, so that TearDown closes it whatever the race
            // reports.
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

// A setting set while a fetch is under way, which ends in an auto-ranging step from what the fetch
// began on, is read back as set once the fetch is over: the step never undoes it. The fetch starts
// on a thread of its own right after it is announced; the settings are set as soon as they hear of it.
struct SetDuringFetch {
    // One kind of setting with its steps, run per channel: prepare before the measurement starts,
    // change while the fetch runs, get after the fetch thread is joined. The answer of change is
    // compared with that of get through holds.
    const char* name;
    // Before the measurement; false where the channel has nothing to set.
    std::function<bool(uint32_t, uint16_t)> prepare;
    // While the fetch runs: the value in effect.
    std::function<double(uint32_t, uint16_t)> change;
    std::function<double(uint32_t, uint16_t)> get;
    // Left at no for the range as well, although the channel is auto ranging: the point of that
    // case is that a range set by hand is not moved afterwards, so it is compared exactly.
    Ranged ranged = Ranged::no;
};

// The channel on its largest range with auto ranging on: the small signal asks each fetch to step
// down.
bool onLargestRangeAutoRanging(uint32_t scope, uint16_t ch) {
    ScpChSetCoupling(scope, ch, MARLIX_COUPLING_DC_VOLTS);
    // Asks for far more than a range can be, so that the setter settles on the largest. The result
    // of the next call is false on a channel that cannot range by itself, which leaves it out of
    // the case.
    ScpChSetRange(scope, ch, 1e9);
    return ScpChSetAutoRanging(scope, ch, 1) != 0;
}

double smallestRange(uint32_t scope, uint16_t ch) {
    double ranges[64] = {};
    // Takes the first of the list as the smallest, which relies on the ranges being listed in
    // ascending order. A channel that lists none gives 0.0.
    return ScpChGetRanges(scope, ch, ranges, 64) > 0 ? ranges[0] : 0.0;
}

std::vector<SetDuringFetch> setsDuringFetch() {
    return {
        {"range set by hand", onLargestRangeAutoRanging,
         [](uint32_t h, uint16_t ch) { return ScpChSetRange(h, ch, smallestRange(h, ch)); },
         [](uint32_t h, uint16_t ch) { return ScpChGetRange(h, ch); }},
        {"coupling",
         [](uint32_t h, uint16_t ch) {
             // Checked first, so a channel without AC coupling is skipped untouched. The
             // preparation sets DC, which makes the later switch to AC a real change and a return
             // to DC visible.
             return (ScpChGetCouplings(h, ch) & MARLIX_COUPLING_AC_VOLTS) != 0 &&
                    onLargestRangeAutoRanging(h, ch);
         },
         [](uint32_t h, uint16_t ch) { return double(ScpChSetCoupling(h, ch, MARLIX_COUPLING_AC_VOLTS)); },
         [](uint32_t h, uint16_t ch) { return double(ScpChGetCoupling(h, ch)); }},
        // Above the next smaller range: a step down would cut it off.
        {"absolute trigger level",
         [](uint32_t h, uint16_t ch) {
             if (!onLargestRangeAutoRanging(h, ch) || ScpChHasTrigger(h, ch) == 0 ||
                 ScpChTrIsAvailable(h, ch) == 0)
                 return false;
             ScpChTrSetEnabled(h, ch, 1);
             ScpChTrSetKind(h, ch, MARLIX_TRIGGERKIND_RISING_EDGE);
             ScpChTrSetLevelMode(h, ch, MARLIX_TRIGGERLEVELMODE_RELATIVE);
             // A level of 0.5 set in relative mode is valid on whichever range is in force; the
             // switch to absolute then starts from there. A model that does not answer absolute is
             // left out. The enabled trigger does not hold up the record, as the time-out of 0
             // takes it at once.
             ScpChTrSetLevel(h, ch, 0, 0.5);
             return ScpChTrSetLevelMode(h, ch, MARLIX_TRIGGERLEVELMODE_ABSOLUTE) ==
                    MARLIX_TRIGGERLEVELMODE_ABSOLUTE;
         },
         [](uint32_t h, uint16_t ch) { return ScpChTrSetLevel(h, ch, 0, 0.9 * ScpChGetRange(h, ch)); },
         [](uint32_t h, uint16_t ch) { return ScpChTrGetLevel(h, ch, 0); }, Ranged::level},
    };
}

// Reuses the opening and closing of targets but is instantiated with a list of its own, so the
// race above does not run a second time for these parameters.
class SettingsSetDuringFetch : public SettingsRace {
  protected:
    // Block measurements taken at once, of every channel.
    void setUpBlock() {
        ScpSetMeasureMode(scope, MARLIX_MEASUREMODE_BLOCK);
        ScpSetSampleFrequency(scope, 10e6);
        // At 10 MHz, 100000 samples make a record of 10 ms: long enough to give the fetch some
        // work and short enough to repeat for five rounds of each case. Models with less memory
        // take their maximum.
        ScpSetRecordLength(scope, std::min<uint64_t>(ScpGetRecordLengthMax(scope), 100000));
        ScpSetPreSampleRatio(scope, 0.0);
        // With no pre-samples and a time-out of 0 the record comes without waiting for a trigger,
        // so the signal's level does not matter to these measurements.
        ScpSetTriggerTimeOut(scope, 0.0);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch) {
            ScpChSetEnabled(scope, ch, 1);
            ScpChTrSetEnabled(scope, ch, 0);
        }
    }

    // Measures once and fetches on another thread; change runs as soon as the fetch is announced.
    void fetchBeside(const std::function<void()>& change) {
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << "no record";
        std::mutex mutex;
        std::condition_variable announced;
        // Guarded by the mutex above, like the wait on it below; the flag keeps an announcement
        // that comes before the wait from being lost.
        bool fetching = false;
        std::thread fetch([&] {
            const uint16_t channels = ScpGetChannelCount(scope);
            const uint64_t length = ScpGetRecordLength(scope);
            // The buffers are allocated before the announcement, so that little more than the call
            // itself lies between it and the fetch.
            std::vector<std::vector<float>> data(channels, std::vector<float>(length));
            std::vector<float*> buffers;
            for (auto& channel : data)
                buffers.push_back(channel.data());
            {
                std::lock_guard lock(mutex);
                fetching = true;
            }
            announced.notify_all();
            // The full length is expected even though a range, coupling or level changes
            // meanwhile: a setter must not cut short a record already taken.
            EXPECT_EQ(ScpGetData(scope, buffers.data(), channels, 0, length), length)
                << LibGetLastStatusStr();
        });
        {
            std::unique_lock lock(mutex);
            announced.wait(lock, [&] { return fetching; });
        }
        // Runs on the calling thread without further synchronisation, so it may fall just before,
        // within or after the fetch.
        change();
        // After this the fetch and its auto-ranging step are over, so the caller reads final
        // values. The thread also refers to locals of this function and must end before they do.
        fetch.join();
    }
};

TEST_P(SettingsSetDuringFetch, StayAsSetWhenTheFetchsAutoRangingStepComes) {
    withWatchdog(GetParam().name, 300s, [&] {
        openTarget(GetParam());
        if (HasFatalFailure())
            return;
        setUpBlock();
        const uint16_t channels = ScpGetChannelCount(scope);
        for (const SetDuringFetch& c : setsDuringFetch()) {
            SCOPED_TRACE(c.name);
            // Repeated because where the change falls within the fetch is up to the scheduler. The
            // preparation runs again each time, bringing the channel back to its largest range and
            // auto ranging.
            for (int round = 0; round < 5; ++round) {
                std::vector<bool> prepared(channels);
                for (uint16_t ch = 0; ch < channels; ++ch)
                    prepared[ch] = c.prepare(scope, ch);
                // A case that suits none of the channels is skipped without a failure. Otherwise
                // the channels are treated separately, and those not prepared are neither changed
                // nor checked.
                if (std::find(prepared.begin(), prepared.end(), true) == prepared.end())
                    break;
                std::vector<double> set(channels);
                ASSERT_NO_FATAL_FAILURE(fetchBeside([&] {
                    for (uint16_t ch = 0; ch < channels; ++ch)
                        if (prepared[ch])
                            set[ch] = c.change(scope, ch);
                }));
                for (uint16_t ch = 0; ch < channels; ++ch) {
                    if (!prepared[ch])
                        continue;
                    const double read = c.get(scope, ch);
                    // A stand-alone setting without functions is enough here, as holds reads just
                    // the kind of ranging and the channel.
                    EXPECT_TRUE(holds(scope, Setting{c.name, nullptr, nullptr, false, c.ranged, ch}, set[ch], read))
                        << "round " << round << ", channel " << ch << ": set to " << set[ch] << ", reads " << read;
                }
                ScpSetTriggerTimeOut(scope, 0.0);
                // The trigger level case enables channel triggers in its preparation; they are
                // turned off so that the next case starts from the state setUpBlock left.
                for (uint16_t ch = 0; ch < channels; ++ch)
                    ScpChTrSetEnabled(scope, ch, 0);
            }
        }
    });
}

// Flags left out default to false, so VK8, for instance, races its oscilloscope alone, while VK7
// and VK1 go on to the generator and the I2C host of the first listed instrument.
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

// The generator and I2C flags are not given because this suite works on the oscilloscope and does
// not read them.
INSTANTIATE_TEST_SUITE_P(
    Models, SettingsSetDuringFetch,
    testing::Values(Target{"VK7", {"vk7.ini"}, Target::Open::Only},
                    Target{"VK8", {"vk8.ini"}, Target::Open::Only},
                    Target{"VK1", {"vk1.ini"}, Target::Open::Only},
                    Target{"VK2", {"vk2.ini"}, Target::Open::Only},
                    Target{"ChainOfTwoVk8", {"vk8-chain-of-two.ini"}, Target::Open::Chain},
                    Target{"Vk12", {"vk1-pair-ext1.ini"}, Target::Open::Vk12}),
    [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace recordapi::settingsrace
