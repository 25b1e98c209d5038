// A seeded stress of the C interface on the emulated instruments: for a seed, one instrument (a
// model alone, a chain, a VK12 pair) and a few hundred to two thousand calls as callers make them,
// each followed by the checks of what the header promises. Prints every violation with its seed
// and call list; replays and shrinks a call list.
//
//   stress_run --scenario NAME --seed N [--calls N] [options]   run one seed
//   stress_run --replay FILE [options]                          run a saved call list
//   stress_run --shrink FILE [--tries N] [options]              the smallest list with its violation
//   stress_run --scenarios                                      the scenarios' names
// options: --allow KIND[,KIND...]  kinds not reported (see invariants.h for their names)
//          --journal FILE          each call written there before it is made (a crash's list)
//          --save FILE             a violation's call list written there
//          --call-limit S, --hang-limit S, --due-limit S   seconds (10, 120, 60); a record that must
//                                  come waits the due limit and the time the emulator may take to
//                                  work out its samples (recordWait)
// Exit status: 0 no violation, 1 a violation, 2 a usage or set-up error, 3 a call that hung.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calllist.h"
#include "calls.h"
#include "invariants.h"
#include "scenarios.h"
#include "session.h"
#include "shrink.h"

namespace {

using namespace stress;

struct Arguments {
    std::string scenario;
    uint64_t seed = 0;
    bool seeded = false;
    std::size_t calls = 0;
    std::string replay;
    std::string shrink;
    std::string save;
    int tries = 3;
    RunOptions options;
    std::vector<std::string> passOn;  // the options a replay of a shrink takes over
};

int usage(const std::string& why) {
    std::cerr << "stress_run: " << why << "\nusage: stress_run --scenario NAME --seed N [--calls N] | --replay FILE | "
                                        "--shrink FILE [--tries N] | --scenarios; options: --allow KINDS --journal FILE "
                                        "--save FILE --call-limit S --hang-limit S --due-limit S\n";
    return 2;
}

std::chrono::milliseconds seconds(const std::string& text) {
    return std::chrono::milliseconds(static_cast<int64_t>(std::stod(text) * 1000.0));
}

bool parse(int argc, char** argv, Arguments& args, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--scenarios")
            continue;
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (name == "--scenario") {
            args.scenario = value;
        } else if (name == "--seed") {
            args.seed = std::stoull(value);
            args.seeded = true;
        } else if (name == "--calls") {
            args.calls = std::stoul(value);
        } else if (name == "--replay") {
            args.replay = value;
        } else if (name == "--shrink") {
            args.shrink = value;
        } else if (name == "--save") {
            args.save = value;
        } else if (name == "--tries") {
            args.tries = std::stoi(value);
        } else if (name == "--journal") {
            args.options.journal = value;
        } else if (name == "--allow") {
            std::istringstream kinds(value);
            for (std::string kind; std::getline(kinds, kind, ',');) {
                const auto known = kindNamed(kind);
                if (!known) {
                    error = "no violation kind " + kind;
                    return false;
                }
                args.options.allowed.insert(*known);
            }
            args.passOn.insert(args.passOn.end(), {name, value});
        } else if (name == "--call-limit" || name == "--hang-limit" || name == "--due-limit") {
            (name == "--call-limit"   ? args.options.callLimit
             : name == "--hang-limit" ? args.options.hangLimit
                                      : args.options.dueLimit) = seconds(value);
            args.passOn.insert(args.passOn.end(), {name, value});
        } else {
            error = "unknown argument " + name;
            return false;
        }
    }
    return true;
}

// The scenario file in a folder of its own, named to the library before it starts.
class ScenarioFile {
  public:
    ScenarioFile(const ScenarioKind& kind, const ScenarioSignal& signal) {
        char folder[] = "/tmp/stress-scenario-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            throw std::runtime_error("cannot make a folder for the scenario");
        folder_ = folder;
        path_ = writeScenario(kind, signal, folder_);
        ::setenv("LIBMARLIX_EMULATOR", path_.c_str(), 1);
    }
    ~ScenarioFile() {
        std::remove(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    ScenarioFile(const ScenarioFile&) = delete;
    ScenarioFile& operator=(const ScenarioFile&) = delete;

  private:
    std::string folder_;
    std::string path_;
};

int runCalls(const RunPlan& plan, const Arguments& args, const std::vector<Call>* replayed) {
    std::cerr << headerOf(plan) << ": " << plan.baseSampleFrequency << " Hz, " << plan.baseRecordLength
              << " samples, a square of " << plan.signal.squareHertz << " Hz, time scale " << plan.signal.timeScale
              << "\n";
    ScenarioFile file(*plan.scenario, plan.signal);
    Session session(plan, args.options);
    std::string error;
    if (!session.open(error)) {
        std::cerr << "stress_run: " << plan.scenario->name << " seed " << plan.seed << ": " << error << "\n";
        return 2;
    }
    std::vector<Call> calls;
    if (replayed != nullptr) {
        calls = *replayed;
    } else {
        std::mt19937_64 random(plan.seed * 0x9E3779B97F4A7C15ULL + 1);
        calls = generateCalls(random, session.facts(), args.calls != 0 ? args.calls : plan.callCount);
    }
    const auto violation = session.run(calls);
    if (!violation) {
        std::cout << "pass scenario " << plan.scenario->name << " seed " << plan.seed << " calls " << calls.size()
                  << "\n";
        return 0;
    }
    std::cout << reportOf(plan, *violation, session.made()) << std::flush;
    if (!args.save.empty())
        writeCallList(args.save, CallList{plan.scenario->name, plan.seed, session.made()});
    return 1;
}

int runStress(int argc, char** argv) {
    Arguments args;
    std::string error;
    if (!parse(argc, argv, args, error))
        return usage(error);
    if (argc == 2 && std::string(argv[1]) == "--scenarios") {
        for (const ScenarioKind& kind : scenarioKinds())
            std::cout << kind.name << "\n";
        return 0;
    }
    if (!args.shrink.empty()) {
        const auto list = readCallList(args.shrink, error);
        if (!list)
            return usage(error);
        char self[4096];
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0)
            return usage("cannot find this program to replay with");
        const ShrinkResult result =
            shrinkCallList(*list, ShrinkOptions{std::string(self, static_cast<std::size_t>(length)), args.passOn, args.tries});
        if (result.kind.empty()) {
            std::cout << "no violation in " << args.tries << " replays\n";
            return 0;
        }
        const std::string out = args.shrink + ".shrunk";
        writeCallList(out, result.list);
        std::cout << "violation " << result.kind << " in " << result.list.calls.size() << " calls (" << result.replays
                  << " replays), written to " << out << "\n";
        return 1;
    }
    std::vector<Call> replayed;
    if (!args.replay.empty()) {
        const auto list = readCallList(args.replay, error);
        if (!list)
            return usage(error);
        args.scenario = list->scenario;
        args.seed = list->seed;
        args.seeded = true;
        replayed = list->calls;
    }
    const ScenarioKind* kind = findScenario(args.scenario);
    if (kind == nullptr)
        return usage("no scenario " + args.scenario);
    if (!args.seeded)
        return usage("no seed");
    return runCalls(planFor(*kind, args.seed), args, args.replay.empty() ? nullptr : &replayed);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return runStress(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "stress_run: " << e.what() << "\n";
        return 2;
    }
}
