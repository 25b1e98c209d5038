// Every sample frequency the library offers for the VK7 is the one the instrument runs: a walk over
// the offered range, per resolution, measure mode and channel set, compared with the emulated
// instrument's set-up log file.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "vk7api/vk7apibench.h"

namespace vk7api {
namespace {

using namespace std::chrono_literals;

// The rate of the file's last set-up; NaN when the last one was refused or the file is empty.
double lastLoggedRate(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::string last;
    while (std::getline(file, line))
        if (!line.empty())
            last = line;
    static const std::regex rate(R"(accepted=1 .*sample_hz=([0-9.]+))");
    std::smatch found;
    return std::regex_search(last, found, rate) ? std::stod(found[1]) : std::nan("");
}

// Requests spread logarithmically from below the slowest offered rate to above the fastest, and the
// rates where the clock, its divider's limit or the converters' interleave change.
std::vector<double> requests(double slowest, double fastest) {
    std::vector<double> wanted{1e-9, slowest, fastest, 1e12};
    constexpr int kSteps = 24;
    for (int i = 0; i <= kSteps; ++i)
        wanted.push_back(slowest * std::pow(fastest / slowest, static_cast<double>(i) / kSteps));
    for (const double edge : {100e6 / 2147483647.0, 200e6 / 4294967295.0, 6.25e6 / 134217727.0, 6.25e6, 50e6,
                              200e6 / 3, 100e6, 150e6, 200e6, 350e6, 500e6}) {
        for (const double nudge : {1.0 - 1e-6, 1.0, 1.0 + 1e-6})
            wanted.push_back(edge * nudge);
    }
    return wanted;
}

TEST_F(Vk7Api, EveryOfferedSampleFrequencyIsTheOneTheInstrumentRuns) {
    char folder[] = "/tmp/vk7walkXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string log = std::string(folder) + "/setups.log";
    withWatchdog("sample-frequency walk", 600s, [&] {
        plug(shippedScenario("vk7.ini", [&](Emulator::Vk7ScenarioKnobs& knobs) { knobs.setUpLogFile = log; }));
        for (const uint32_t mode : {kBlock, kStream}) {
            for (const uint8_t bits : {8, 12, 14, 16}) {
                for (const std::array<bool, 2> channels : {std::array{true, true}, std::array{true, false}}) {
                    setUp(mode, bits, 1e6, 4096, channels);
                    const double slowest = ScpVerifySampleFrequency(scope, 1e-9);
                    const double fastest = ScpVerifySampleFrequency(scope, 1e12);
                    ASSERT_GT(slowest, 0.0);
                    for (const double request : requests(slowest, fastest)) {
                        SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << int{bits} << " bits, channel 1 "
                                                        << channels[1] << ", request " << request);
                        ScpSetSampleFrequency(scope, request);
                        const double reported = ScpGetSampleFrequency(scope);
                        ASSERT_EQ(ScpStart(scope), 1);
                        ScpStop(scope);
                        const double logged = lastLoggedRate(log);
                        ASSERT_FALSE(std::isnan(logged));
                        EXPECT_NEAR(logged / reported, 1.0, 1e-9) << "reported " << reported << ", ran " << logged;
                    }
                }
            }
        }
    });
    std::remove(log.c_str());
    ::rmdir(folder);
}

}  // namespace
}  // namespace vk7api
