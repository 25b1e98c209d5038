/*
 * Checks how TSamplingPara sets its built-in values, loads and saves them in the [MeasParam]
 * section of its configuration file, and clamps what it loads. The fixture removes that file
 * before and after a test, so a test that needs content writes it first. Two helpers serve the
 * comparisons: one moves the fields off their defaults, the other compares two objects field by
 * field. Saving is reached through SaveToFile and through the destructor, which writes only while
 * ServiceMode is set.
 */
#include "core/document/samplingpara.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/formatsettings.h"
#include "core/base/inifile.h"
#include "core/base/programswitches.h"
#include "core/tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The save test compares this list with the key names in file order, so a renamed, missing, extra
// or moved key fails. A new key also changes the count of 22 expected in the shutdown test.
const std::vector<std::string> kKeyOrder = {
    "AutoRangSrc", "AutoRangRcv", "SensSrc",     "SensRcv",     "Use12bOnly", "FixedAvg",
    "AvgMin",      "AvgFixed",    "FixedPrd",    "PrdMin",      "PrdFixed",   "Samples",
    "RampUpAct",   "RampDnAct",   "RampCycle",   "RampMinTime", "SmingPntsM", "SmingPntsZC",
    "PrdMinFC",    "SamplesFC",   "SmingPntsFC", "CaliAct"};

// Every field away from its default, each to a different value, all within the clamped ranges.
void setNonDefaults(TSamplingPara& p) {
    // A value outside the clamped ranges would come back altered from LoadFromFile and break the
    // round trip. A value left at its default would hide a field that SetDefaults, saving or
    // loading skips.
    p.AutoRangSrc = false;
    p.AutoRangRcv = false;
    // 0.4 has no exact double, so the round trip also demands that the saved text reads back as
    // the very same double.
    p.SensSrc = 0.4;
    p.SensRcv = 8.0;
    p.Use12bOnly = true;
    p.FixedAvg = true;
    p.AvgMin = 2;
    p.AvgFixed = 4;
    p.FixedPrd = true;
    p.PrdMin = 3;
    p.PrdFixed = 7;
    p.Samples = 4000;
    p.RampUpAct = false;
    p.RampDnAct = false;
    p.RampCycle = 20;
    p.RampMinTime = 30;
    p.SmingPntsM = 5;
    p.SmingPntsZC = 9;
    p.PrdMinFC = 6;
    p.SamplesFC = 2000;
    p.SmingPntsFC = 23;
    p.CaliAct = false;
}

// Compares doubles without a tolerance. EXPECT instead of ASSERT lets one run report every field
// that differs.
void expectSame(const TSamplingPara& a, const TSamplingPara& b) {
    EXPECT_EQ(a.AutoRangSrc, b.AutoRangSrc);
    EXPECT_EQ(a.AutoRangRcv, b.AutoRangRcv);
    EXPECT_EQ(a.SensSrc, b.SensSrc);
    EXPECT_EQ(a.SensRcv, b.SensRcv);
    EXPECT_EQ(a.Use12bOnly, b.Use12bOnly);
    EXPECT_EQ(a.FixedAvg, b.FixedAvg);
    EXPECT_EQ(a.AvgMin, b.AvgMin);
    EXPECT_EQ(a.AvgFixed, b.AvgFixed);
    EXPECT_EQ(a.FixedPrd, b.FixedPrd);
    EXPECT_EQ(a.PrdMin, b.PrdMin);
    EXPECT_EQ(a.PrdFixed, b.PrdFixed);
    EXPECT_EQ(a.Samples, b.Samples);
    EXPECT_EQ(a.RampUpAct, b.RampUpAct);
    EXPECT_EQ(a.RampDnAct, b.RampDnAct);
    EXPECT_EQ(a.RampCycle, b.RampCycle);
    EXPECT_EQ(a.RampMinTime, b.RampMinTime);
    EXPECT_EQ(a.SmingPntsM, b.SmingPntsM);
    EXPECT_EQ(a.SmingPntsZC, b.SmingPntsZC);
    EXPECT_EQ(a.PrdMinFC, b.PrdMinFC);
    EXPECT_EQ(a.SamplesFC, b.SamplesFC);
    EXPECT_EQ(a.SmingPntsFC, b.SmingPntsFC);
    EXPECT_EQ(a.CaliAct, b.CaliAct);
}

class SamplingPara : public testing::Test {
  protected:
    // remove_all accepts a missing path and also deletes a folder, which one test puts in place of
    // the file.
    void SetUp() override { fs::remove_all(TSamplingPara::GetFileName()); }
    void TearDown() override {
        // These globals outlive the fixture. ServiceMode left on would make the destructors of
        // later tests write the file. Locals of the test body are gone before this runs, so
        // whatever they wrote is removed below.
        ServiceMode = false;
        FormatSettings = TFormatSettings{};
        fs::remove_all(TSamplingPara::GetFileName());
    }
    // Callers pass bare key lines, each with its own line end.
    static void writeConfig(const std::string& body) {
        writeFileBytes(TSamplingPara::GetFileName(), "[MeasParam]\r\n" + body);
    }
};

}  // namespace

TEST_F(SamplingPara, DefaultsAreTheBuiltInSweepConstants) {
    TSamplingPara p;
    EXPECT_TRUE(p.AutoRangSrc);
    EXPECT_TRUE(p.AutoRangRcv);
    EXPECT_EQ(p.SensSrc, 20.0);
    EXPECT_EQ(p.SensRcv, 20.0);
    EXPECT_FALSE(p.Use12bOnly);
    EXPECT_FALSE(p.FixedAvg);
    EXPECT_EQ(p.AvgMin, 1);
    EXPECT_EQ(p.AvgFixed, 1);
    EXPECT_FALSE(p.FixedPrd);
    EXPECT_EQ(p.PrdMin, 1);
    EXPECT_EQ(p.PrdFixed, 5);
    EXPECT_EQ(p.Samples, 8000);
    EXPECT_TRUE(p.RampUpAct);
    EXPECT_TRUE(p.RampDnAct);
    EXPECT_EQ(p.RampCycle, 10);
    EXPECT_EQ(p.RampMinTime, 10);
    EXPECT_EQ(p.SmingPntsM, 3);
    EXPECT_EQ(p.SmingPntsZC, 3);
    EXPECT_EQ(p.PrdMinFC, 5);
    EXPECT_EQ(p.SamplesFC, 8000);
    EXPECT_EQ(p.SmingPntsFC, 3);
    EXPECT_TRUE(p.CaliAct);

    // Starts from an object with every field changed, so SetDefaults has to restore each one to
    // its constructed value.
    TSamplingPara changed;
    setNonDefaults(changed);
    changed.SetDefaults();
    expectSame(changed, p);
}

TEST_F(SamplingPara, LoadingWithoutTheFileKeepsEveryValue) {
    TSamplingPara p;
    setNonDefaults(p);
    // A leftover file would turn this into a test of reading, so stop here.
    ASSERT_FALSE(TSamplingPara::FileExists());
    p.LoadFromFile();
    TSamplingPara expected;
    setNonDefaults(expected);
    expectSame(p, expected);
    EXPECT_FALSE(TSamplingPara::FileExists()) << "loading must not create the file";
}

TEST_F(SamplingPara, LoadingReadsTheKeysPresentAndKeepsTheOthers) {
    // The lower-case key shows that case is ignored. Text that is not a number counts as absent,
    // so Samples keeps the 8000 it had before the load.
    writeConfig("autorangsrc=0\r\nSensRcv=0.8\r\nPrdFixed=12\r\nCaliAct=0\r\nSamples=not a number\r\n");
    TSamplingPara p;
    // 42 differs from the default of 10 and has no key in the file, so it shows that missing keys
    // keep the current value rather than the built-in one.
    p.RampCycle = 42;
    p.LoadFromFile();
    EXPECT_FALSE(p.AutoRangSrc);
    EXPECT_EQ(p.SensRcv, 0.8);
    EXPECT_EQ(p.PrdFixed, 12);
    EXPECT_FALSE(p.CaliAct);
    EXPECT_EQ(p.Samples, 8000);
    EXPECT_EQ(p.RampCycle, 42);
    EXPECT_TRUE(p.AutoRangRcv);
}

TEST_F(SamplingPara, DecimalPointsReadUnderACommaLocale) {
    // Both spellings must parse while the comma is set: 0.4 with the point and 0,8 with the
    // locale's separator.
    FormatSettings.DecimalSeparator = ",";
    writeConfig("SensSrc=0.4\r\nSensRcv=0,8\r\n");
    TSamplingPara p;
    p.LoadFromFile();
    EXPECT_EQ(p.SensSrc, 0.4);
    EXPECT_EQ(p.SensRcv, 0.8);
}

TEST_F(SamplingPara, ValuesThatWouldBreakASweepAreClampedOnLoad) {
    // The member pointer lets one loop check different fields.
    struct Case {
        const char* key;
        const char* text;
        std::int32_t TSamplingPara::*field;
        std::int32_t expected;
    };
    // Rows sit on both sides of a limit: 65535 passes, 65536 becomes 65535. The even window 4 also
    // passes unchanged, as clamping bounds the size but does not force it to be odd.
    const Case cases[] = {
        {"PrdMin", "0", &TSamplingPara::PrdMin, 1},
        {"PrdMin", "7", &TSamplingPara::PrdMin, 7},
        {"PrdFixed", "-4", &TSamplingPara::PrdFixed, 1},
        {"PrdFixed", "65535", &TSamplingPara::PrdFixed, 65535},
        {"PrdFixed", "65536", &TSamplingPara::PrdFixed, 65535},
        {"PrdMinFC", "2147483647", &TSamplingPara::PrdMinFC, 65535},
        {"Samples", "0", &TSamplingPara::Samples, 1},
        {"Samples", "1", &TSamplingPara::Samples, 1},
        {"SamplesFC", "-8000", &TSamplingPara::SamplesFC, 1},
        {"SmingPntsM", "0", &TSamplingPara::SmingPntsM, 1},
        {"SmingPntsZC", "-3", &TSamplingPara::SmingPntsZC, 1},
        {"SmingPntsFC", "75", &TSamplingPara::SmingPntsFC, 75},
        {"SmingPntsFC", "4", &TSamplingPara::SmingPntsFC, 4},
        {"SmingPntsM", "1000000", &TSamplingPara::SmingPntsM, kMaxSmoothingWindow},
    };
    for (const Case& c : cases) {
        writeConfig(std::string(c.key) + "=" + c.text + "\r\n");
        // A fresh object for each row keeps the value of an earlier row from passing for this one.
        TSamplingPara p;
        p.LoadFromFile();
        EXPECT_EQ(p.*c.field, c.expected) << c.key << "=" << c.text;
    }
    // Smoothing with an even window only copies values, so an even limit would turn an oversized
    // window into no smoothing at all.
    static_assert(kMaxSmoothingWindow % 2 == 1, "a clamped window must still smooth");
}

TEST_F(SamplingPara, SavingWritesAll22KeysInOrderWithBooleansAsDigits) {
    TSamplingPara saved;
    setNonDefaults(saved);
    // Puts a true beside a false, so that both digits are checked below.
    saved.AutoRangRcv = true;
    ASSERT_TRUE(saved.SaveToFile());
    ASSERT_TRUE(TSamplingPara::FileExists());

    const TIniFile ini(TSamplingPara::GetFileName());
    EXPECT_EQ(ini.ReadSection("MeasParam"), kKeyOrder);
    EXPECT_EQ(ini.ReadString("MeasParam", "AutoRangSrc", ""), "0");
    EXPECT_EQ(ini.ReadString("MeasParam", "AutoRangRcv", ""), "1");
    EXPECT_EQ(ini.ReadString("MeasParam", "SensSrc", ""), "0.4");

    // Starts from the defaults, so fields that differ from them can only match if they came from
    // the file.
    TSamplingPara loaded;
    loaded.LoadFromFile();
    expectSame(loaded, saved);
}

TEST_F(SamplingPara, SavingKeepsTheRestOfTheFile) {
    writeFileBytes(TSamplingPara::GetFileName(), "[Other]\r\nKeep=yes\r\n[MeasParam]\r\nPrdMin=4\r\n");
    // Construction does not read the file, so PrdMin is 1 here and saving must replace the 4 on
    // disk.
    TSamplingPara p;
    ASSERT_TRUE(p.SaveToFile());
    const TIniFile ini(TSamplingPara::GetFileName());
    EXPECT_EQ(ini.ReadString("Other", "Keep", ""), "yes");
    EXPECT_EQ(ini.ReadInteger("MeasParam", "PrdMin", 0), 1);
}

TEST_F(SamplingPara, AFolderInPlaceOfTheFileIsNoFileAndCannotBeSaved) {
    // A folder under the file's own name blocks writing without any change of permissions.
    fs::create_directories(TSamplingPara::GetFileName());
    EXPECT_FALSE(TSamplingPara::FileExists());
    TSamplingPara p;
    EXPECT_FALSE(p.SaveToFile());
    EXPECT_TRUE(fs::is_directory(TSamplingPara::GetFileName()));
}

TEST_F(SamplingPara, ShutDownSavesOnlyInServiceMode) {
    { TSamplingPara p; }
    EXPECT_FALSE(TSamplingPara::FileExists());

    // The inner block ends the object's life, so its destructor has written the file before the
    // checks read it.
    ServiceMode = true;
    {
        TSamplingPara p;
        p.PrdMin = 9;
        p.CaliAct = false;
    }
    ASSERT_TRUE(TSamplingPara::FileExists());
    const TIniFile ini(TSamplingPara::GetFileName());
    EXPECT_EQ(ini.ReadSection("MeasParam").size(), 22u);
    EXPECT_EQ(ini.ReadInteger("MeasParam", "PrdMin", 0), 9);
    EXPECT_EQ(ini.ReadString("MeasParam", "CaliAct", ""), "0");
}

TEST_F(SamplingPara, FileNameIsAdvancedCfgInTheConfigurationFolder) {
    // The names are joined without a separator, so the folder string must already end in one.
    EXPECT_EQ(TSamplingPara::GetFileName(), testFolders().config + "Advanced.cfg");
}
