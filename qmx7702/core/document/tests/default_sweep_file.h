#pragma once
// Tests that build set-ups control the "Default.cfg" of the test program folder through this
// fixture; it starts and ends without the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "core/document/measconfig.h"
#include "core/tests/support/temp_dir.h"

class DefaultSweepFile : public testing::Test {
  protected:
    void SetUp() override { std::filesystem::remove(path()); }
    void TearDown() override { std::filesystem::remove(path()); }

    static std::string path() { return testFolders().program + "Default.cfg"; }
    static void write(const std::string& text) { writeFileBytes(path(), text); }
};

inline const TSweepStage kBuiltInStage{10.0, 2000000.0, 1, 800};

inline void PrintTo(const TSweepStage& stage, std::ostream* os) {
    *os << "{" << stage.StartFrequency << " Hz to " << stage.StopFrequency << " Hz, "
        << (stage.SweepModeLog ? "log" : "lin") << ", " << stage.PointsPerSweep << " points}";
}
