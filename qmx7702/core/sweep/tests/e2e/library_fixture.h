#pragma once
// The built library and the emulator module in the program folder, a neutral default calibration
// beside them, and the emulator reading a scenario the test writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/datetime.h"
#include "core/base/folders.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/neutralcalibration.h"
#include "core/tests/support/temp_dir.h"

// The sanitizer presets run the same band on fewer points.
#ifndef QMX_E2E_POINTS
#define QMX_E2E_POINTS 200
#define QMX_E2E_SANITIZED 0
#endif

// The program's limits are an instrument's real seconds; a sanitizer makes the emulator compute
// each record about ten times slower than a debug build does.
inline TDeviceThreadTiming EmulatorTiming() {
    TDeviceThreadTiming timing;
    if (QMX_E2E_SANITIZED) {
        timing.DataReadyTimeout *= 10;
        timing.HandOverTimeout *= 10;
    }
    return timing;
}

class TLibraryOnTheEmulator : public testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const std::string program = GetExeFolder();
        for (const char* built : {QMX_E2E_LIBRARY, QMX_E2E_EMULATOR})
            install(built, program + fs::path(built).filename().string());
        // A versioned file name: the program loads "libmarlix.so".
        install(QMX_E2E_LIBRARY, program + "libmarlix.so");
        ASSERT_TRUE(MakeNeutralCalibration(Now()).SaveToFile(GetDefaultCalibrationFileName()));
    }
    void TearDown() override { unsetenv("LIBMARLIX_EMULATOR"); }

    // Read when the library makes its device list: before an instrument is opened.
    void UseScenario(const std::string& text) {
        const std::string path = folder_.file("scenario.ini");
        std::ofstream(path) << text;
        setenv("LIBMARLIX_EMULATOR", path.c_str(), 1);
    }

    TempDir folder_;

  private:
    // Renamed into place: a module an earlier test of the process loaded stays mapped, and
    // overwriting its file would change the code under it.
    static void install(const std::string& built, const std::string& target) {
        namespace fs = std::filesystem;
        fs::copy_file(built, target + ".new", fs::copy_options::overwrite_existing);
        fs::rename(target + ".new", target);
    }
};
