#pragma once
// The calls a stress run makes, as callers make them: settings, measurements, fetches, the
// generators, pauses and reopening. A call is one line of text, so that a list can be printed,
// saved and replayed.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace stress {

enum class Op {
    RecordLength,     // a: samples
    SampleFrequency,  // x: Hz
    PreSampleRatio,   // x
    Resolution,       // a: bits
    MeasureMode,      // a: mode mask
    ChEnabled,        // a: channel, b: on
    ChRange,          // a: channel, x: range
    ChCoupling,       // a: channel, b: coupling mask
    TriggerTimeOut,   // x: seconds
    ChTrKind,         // a: channel, b: kind mask
    ChTrLevel,        // a: channel, x: level
    ChTrEnabled,      // a: channel, b: on
    Start,
    Stop,
    Force,
    Poll,
    Await,       // a: milliseconds to wait for data when none is due
    Fetch,       // a: channel mask (bit per channel), b: samples (or kWholeRecord, kPastRecord),
                 // x: start as a share of the record
    FetchAsync,  // as Fetch
    GenSetUp,    // x: Hz of the generators' square
    GenStart,
    GenStop,
    Sleep,  // a: milliseconds
    Reopen,
};

// A fetch's length: the record's, or 100 samples past its end.
constexpr uint64_t kWholeRecord = 0;
constexpr uint64_t kPastRecord = 1;
// Records longer than this many base records are set, never measured: they would take minutes.
constexpr uint64_t kLongestRecord = 4;

struct Call {
    Op op = Op::Poll;
    uint64_t a = 0;
    uint64_t b = 0;
    double x = 0.0;
};

std::string textOf(const Call& call);
// Nothing for a line that names no call.
std::optional<Call> parseCall(const std::string& line);

// What the generator knows of the opened instrument.
struct InstrumentFacts {
    uint16_t channels = 0;
    uint32_t measureModes = 0;
    std::vector<uint8_t> resolutions;
    double sampleFrequencyMax = 0.0;
    uint64_t recordLengthMax = 0;
    std::vector<std::vector<double>> ranges;  // per channel
    std::vector<uint64_t> couplings;          // per channel
    std::vector<uint64_t> triggerKinds;       // per channel, in block mode
    bool hasGenerators = false;
    double baseSampleFrequency = 1e6;  // where the square's edges lie a record apart or more
    uint64_t baseRecordLength = 5000;
    double squareHertz = 1000.0;
};

// count calls drawn from what callers do; mostly valid values, some at or past their limits.
std::vector<Call> generateCalls(std::mt19937_64& random, const InstrumentFacts& facts, std::size_t count);

}  // namespace stress
