#pragma once
// One stress run: the library on the scenario's emulated instruments, the instrument opened, its
// calls made one by one, each followed by the checks of what the header promises.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "calls.h"
#include "invariants.h"
#include "scenarios.h"
#include "watchdog.h"

namespace stress {

struct RunOptions {
    std::chrono::milliseconds callLimit{10000};  // a call taking longer is a violation
    std::chrono::milliseconds hangLimit{120000};
    std::chrono::milliseconds dueLimit{60000};  // for a record that must come
    std::set<Kind> allowed;                     // kinds not reported
    std::string journal;                        // a file each call is written to before it is made
};

// The seed's choices for the run: the scenario's square and time scale, the base settings.
struct RunPlan {
    const ScenarioKind* scenario = nullptr;
    uint64_t seed = 0;
    ScenarioSignal signal;
    double baseSampleFrequency = 1e6;
    uint64_t baseRecordLength = 5000;
    std::size_t callCount = 0;
};

RunPlan planFor(const ScenarioKind& scenario, uint64_t seed);

class Session {
  public:
    Session(const RunPlan& plan, const RunOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the scenario, opens the instrument and sets it up; false with the reason.
    bool open(std::string& error);
    const InstrumentFacts& facts() const { return facts_; }
    // Makes the calls in order until one breaks a promise; the calls made are in made().
    std::optional<Violation> run(const std::vector<Call>& calls);
    const std::vector<Call>& made() const { return made_; }

  private:
    struct Measurement;
    struct FetchRequest;

    template <class F>
    auto timed(const char* what, F&& call);
    void report(Kind kind, const std::string& detail);
    void execute(const Call& call);
    uint32_t openScope();
    void readFacts();
    void setUp();
    void setUpGenerators(double hertz);

    void doubleSetting(const Call& call);
    void integerSetting(const Call& call);
    void channelSetting(const Call& call);
    void start();
    void stop();
    void force();
    void poll();
    void await(uint64_t milliseconds);
    void fetch(const Call& call, bool async);
    void generators(const Call& call);
    void reopen();

    bool waitForData(std::chrono::milliseconds limit);
    void checkFlags();
    void checkRecord(const FetchRequest& request, const std::vector<std::vector<float>>& data, uint64_t written);
    bool measuredAtStart(uint16_t channel) const;
    void checkAlignment(const std::vector<std::optional<SquareReading>>& readings, double sampleFrequency);
    void checkVk7Lags(const std::vector<std::optional<std::pair<uint16_t, double>>>& memberPhase,
                      double sampleFrequency);
    void forgetVk7Lags();
    void readGeneratorHertz();
    double squareHertzOf(uint32_t member) const;
    void settingsTouched();

    const RunPlan plan_;
    const RunOptions options_;
    std::unique_ptr<CallWatchdog> watchdog_;
    FILE* journal_ = nullptr;
    InstrumentFacts facts_;
    uint32_t serialToOpen_ = 0;
    uint32_t scope_ = 0;
    std::vector<uint32_t> memberOfChannel_;
    std::vector<bool> memberIsVk7_;
    std::vector<uint32_t> generators_;
    // The VK7 members' own generators, by member; none for another model.
    std::vector<std::optional<uint32_t>> generatorOfMember_;
    bool generatorsPlaySquare_ = false;
    // The square each VK7 member's generator plays, by member: a generator whose oscilloscope
    // streams refuses a new frequency (NOT_CONTROLLABLE), so a chain's members can play apart.
    std::vector<double> memberHertz_;
    // Seconds by which a VK7 member's square lags an earlier VK7 member's, per pair, once seen.
    std::vector<std::vector<std::optional<double>>> vk7Lag_;
    // What the last start that reached the instrument set on a VK7's clock chip.
    struct ClockSetUp {
        double sampleFrequency = 0.0;
        uint8_t resolution = 0;
        std::vector<bool> enabled;
        bool operator==(const ClockSetUp&) const = default;
    };
    std::optional<ClockSetUp> lastClockSetUp_;
    std::unique_ptr<Measurement> measurement_;
    // The channels of the last accepted start: a stop that answers true may still race the record's
    // completion, so a record can come after the measurement's model was dropped.
    std::vector<bool> startedEnabled_;
    std::vector<Call> made_;
    std::optional<Violation> violation_;
};

// The run's report: the violation, the seed and the call list as the replay reads it.
std::string reportOf(const RunPlan& plan, const Violation& violation, const std::vector<Call>& calls);
// The first line of a call list file.
std::string headerOf(const RunPlan& plan);

}  // namespace stress
