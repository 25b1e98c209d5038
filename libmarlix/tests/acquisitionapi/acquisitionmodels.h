#pragma once
// The emulated models of the shipped scenarios that these tests drive, and their scenarios at a
// chosen pace.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "emulator/scenario.h"

namespace acquisitionapi {

struct Model {
    const char* name;
    const char* scenario;
};

// Every emulated model, each by its shipped scenario.
inline constexpr Model kEveryModel[] = {{"VK7", "vk7.ini"},     {"VK1", "vk1.ini"}, {"VK2", "vk2.ini"},
                                        {"VK2D", "vk2d.ini"},   {"RN4", "rn4.ini"}, {"LQ930", "lq930.ini"},
                                        {"VK8", "vk8.ini"}};

// One suite a model, so that the models' long runs go side by side.
#define ACQUISITION_SUITE_FOR_EVERY_MODEL(Fixture)                                              \
    INSTANTIATE_TEST_SUITE_P(VK7, Fixture, testing::Values(kEveryModel[0]), modelName);     \
    INSTANTIATE_TEST_SUITE_P(VK1, Fixture, testing::Values(kEveryModel[1]), modelName);     \
    INSTANTIATE_TEST_SUITE_P(VK2, Fixture, testing::Values(kEveryModel[2]), modelName);     \
    INSTANTIATE_TEST_SUITE_P(VK2D, Fixture, testing::Values(kEveryModel[3]), modelName);    \
    INSTANTIATE_TEST_SUITE_P(RN4, Fixture, testing::Values(kEveryModel[4]), modelName);     \
    INSTANTIATE_TEST_SUITE_P(LQ930, Fixture, testing::Values(kEveryModel[5]), modelName);   \
    INSTANTIATE_TEST_SUITE_P(VK8, Fixture, testing::Values(kEveryModel[6]), modelName)

// A scenario file with its instruments' clocks at timeScale real seconds per emulated second; 0 runs
// a measurement as fast as it computes.
inline Marlix::Emulator::Scenario paced(const char* file, double timeScale) {
    std::ifstream in(std::string(MARLIX_SCENARIO_DIR) + "/" + file);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    // Each instrument section names its model: the key goes after that line.
    std::ostringstream key;
    key << "TimeScale=" << timeScale << "\n";
    std::size_t keys = 0;
    for (std::size_t at = text.find("\nModel="); at != std::string::npos;
         at = text.find("\nModel=", at + 1)) {
        const std::size_t lineEnd = text.find('\n', at + 1);
        if (lineEnd == std::string::npos)
            throw std::runtime_error(std::string(file) + ": its last line names a model");
        text.insert(lineEnd + 1, key.str());
        ++keys;
    }
    if (keys == 0)
        throw std::runtime_error(std::string(file) + ": no instrument names its model");
    std::string error;
    auto scenario = Marlix::Emulator::parseScenario(text, error);
    if (!scenario)
        throw std::runtime_error(std::string(file) + ": " + error);
    return *scenario;
}

inline void PrintTo(const Model& model, std::ostream* out) {
    *out << model.name;
}

inline std::string modelName(const testing::TestParamInfo<Model>& info) {
    return info.param.name;
}

}  // namespace acquisitionapi
