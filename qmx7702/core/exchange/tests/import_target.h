#pragma once
// A target document for the import tests, and its whole content as the measurement file holds
// it, to show that a failed import left it as it was.
#include <gtest/gtest.h>

#include <string>

#include "core/document/testdata.h"
#include "core/tests/support/fixture_files.h"
#include "core/tests/support/temp_dir.h"

// A document with a nameplate, a sequence item and one measurement with a point.
inline void fillImportTarget(TTestData& test) {
    test.CreationDate = 40000.5;
    test.DUTInfo.Manufacturer = "kept maker";
    test.DUTInfo.Type = "kept type";
    test.Sequence.AddItem();
    TMeasConfig config;
    config.SourceConnected = "kept";
    test.GetMeasurement(test.AddMeasurement(TMeasInfo(), config))->AddPoint(100.0, -3.0, 45.0, 1.0, 0.5);
}

inline std::string documentSnapshot(const TTestData& test) {
    TempDir dir;
    EXPECT_TRUE(test.SaveToFile(dir.file("snapshot.qvm")));
    return readFileBytes(dir.file("snapshot.qvm"));
}
