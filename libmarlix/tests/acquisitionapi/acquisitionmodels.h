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

// A scenario file with its instrument's clock at timeScale real seconds per emulated second; 0 runs
// a measurement as fast as it computes.
inline Marlix::Emulator::Scenario paced(const char* file, double timeScale) {
    std::ifstream in(std::string(MARLIX_SCENARIO_DIR) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    // The file's one instrument section is its last, so the key lands in it.
    text << "\nTimeScale=" << timeScale << "\n";
    std::string error;
    auto scenario = Marlix::Emulator::parseScenario(text.str(), error);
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
