#pragma once
// What the header promises after each call, as checks a stress run applies: the kinds of
// violation it reports, the judgement of a fetched record and of a record's trigger flags, and how
// long a record that must come may take.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stress {

enum class Kind {
    Hang,          // a call that did not return within the hang limit
    SlowCall,      // a call that took longer than the call limit
    Status,        // SUCCESS with a failed result, or a result with an error status
    VerifySet,     // a verify call did not predict what its setter then took
    SetGet,        // a getter did not read what the setter answered
    OverMax,       // a setter took more than the maximum its getter reports
    Data,          // a fetch wrote fewer samples than the record holds, or values outside the range
    Splice,        // a channel's record holds edges that do not belong to one stretch of signal
    Align,         // channels or members of one record are shifted against each other
    Flags,         // the trigger flags name another trigger than the one that took the record
    StopRunning,   // something runs after a stop
    StartRefused,  // a start with valid settings was refused
    LostRecord,    // a record that must come did not within the wait
    SyncFailed,    // a chain's start could not synchronise its members within its wait
};

const char* nameOf(Kind kind);
std::optional<Kind> kindNamed(const std::string& name);
std::vector<Kind> allKinds();

struct Violation {
    Kind kind;
    std::string detail;
};

// A square wave's edges in one channel's samples, which begin at record index firstIndex.
struct SquareReading {
    int edges = 0;
    double phase = 0.0;  // of the rising edges, in samples modulo the period
    std::string fault;   // edges of two stretches of signal: why
};

// Only samples from validFrom on (a record index) count; tolerance in samples.
SquareReading readSquare(const std::vector<float>& samples, uint64_t firstIndex, uint64_t validFrom, double period,
                         double tolerance);

// The distance of two phases on a circle of the period.
double phaseDistance(double a, double b, double period);

struct TriggerFlags {
    uint8_t triggered = 0;
    uint8_t timedOut = 0;
    uint8_t forced = 0;
    std::vector<uint16_t> channelsTriggered;
};

// What the measurement's start and the calls since say of its record.
struct Expectation {
    bool forceAccepted = false;     // ScpForceTrigger answered true
    bool neverTimesOut = false;     // a time-out of -1 at the start
    bool noTriggerEnabled = false;  // no channel trigger enabled at the start
    bool activeTrigger = false;     // a trigger enabled on an enabled channel at the start
};

// Nothing when the flags fit the record's trigger; else why not.
std::optional<std::string> flagsFault(const TriggerFlags& flags, const Expectation& expected);

// How long a record that must come may take: the limit, and the time the emulated members may take
// to work out the samples their clock passes until the record is complete. Where a channel trigger
// is armed that never fires, each of them is looked at in turn until the time-out, which at the
// highest rates runs far behind the clock under a sanitizer on a busy machine.
std::chrono::milliseconds recordWait(std::chrono::milliseconds limit, double samplesUntilComplete,
                                     std::size_t members);

}  // namespace stress
