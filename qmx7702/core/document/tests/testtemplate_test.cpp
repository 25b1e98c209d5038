#include "core/document/testtemplate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "core/base/inifile.h"
#include "core/document/terminalnames.h"
#include "core/tests/support/temp_dir.h"

namespace {

constexpr const char* twoTemplates = R"(<?xml version="1.0" encoding="utf-8"?>
<KYRODOC>
  <FraTemplates version="1.0" Winding1="1" Winding2="2" Phase1="U" Phase2="V" Phase3="W" Neutral="N">
    <Template Name="Open circuit" Desc="HV end to end">
      <Item><Source>1U</Source><Receiver>1N</Receiver><Grounded>2N</Grounded><Tap>9</Tap></Item>
      <Row><Source>1V</Source><Receiver>1N</Receiver><Shorted>2U 2V 2W</Shorted></Row>
    </Template>
    <Other Name="Empty"/>
  </FraTemplates>
</KYRODOC>
)";

TEST(TestTemplate, ReadsNamesTemplatesAndItemsWhateverTheirElementNames) {
    TempDir dir;
    writeFileBytes(dir.file("t.xml"), twoTemplates);
    TTestTemp file;
    ASSERT_TRUE(file.LoadFromFile(dir.file("t.xml")));
    EXPECT_EQ(file.Version, "1.0");
    EXPECT_EQ(file.WindingNames, (std::array<std::string, 5>{"1", "2", "", "", ""}));
    EXPECT_EQ(file.PhaseNames.Names, (std::array<std::string, 4>{"U", "V", "W", "N"}));
    ASSERT_EQ(file.Count(), 2);
    EXPECT_EQ(file.GetTemplate(2), nullptr);
    EXPECT_EQ(file.GetTemplate(-1), nullptr);

    const TTemplate& open = *file.GetTemplate(0);
    EXPECT_EQ(open.Name, "Open circuit");
    EXPECT_EQ(open.Desc, "HV end to end");
    ASSERT_EQ(open.Count(), 2);
    EXPECT_EQ(open.GetItem(2), nullptr);
    const TTempItem& first = *open.GetItem(0);
    EXPECT_EQ(first.Source, "1U");
    EXPECT_EQ(first.Receiver, "1N");
    EXPECT_EQ(first.Grounded, "2N");
    EXPECT_EQ(first.Shorted, "") << "a missing element reads as empty";
    EXPECT_EQ(first.Tap, "9");
    EXPECT_EQ(open.GetItem(1)->Shorted, "2U 2V 2W");
    EXPECT_EQ(file.GetTemplate(1)->Name, "Empty");
    EXPECT_EQ(file.GetTemplate(1)->Count(), 0);
}

TEST(TestTemplate, MissingFileChangesNothingAndABrokenOneLeavesNoTemplates) {
    TempDir dir;
    writeFileBytes(dir.file("t.xml"), twoTemplates);
    TTestTemp file;
    ASSERT_TRUE(file.LoadFromFile(dir.file("t.xml")));
    EXPECT_FALSE(file.LoadFromFile(dir.file("missing.xml")));
    EXPECT_EQ(file.Count(), 2);

    writeFileBytes(dir.file("broken.xml"), "<KYRODOC><FraTemplates Winding1=\"1\">");
    EXPECT_FALSE(file.LoadFromFile(dir.file("broken.xml")));
    EXPECT_EQ(file.Count(), 0);
    EXPECT_EQ(file.WindingNames[0], "");

    // Entities are not expanded: a file cannot pull in other files.
    writeFileBytes(dir.file("entity.xml"),
                   "<!DOCTYPE KYRODOC [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                   "<KYRODOC><FraTemplates><T Name=\"&x;\"/></FraTemplates></KYRODOC>");
    if (file.LoadFromFile(dir.file("entity.xml"))) {
        ASSERT_EQ(file.Count(), 1);
        EXPECT_EQ(file.GetTemplate(0)->Name.find("root"), std::string::npos);
    }
}

TEST(TestTemplate, OtherRootOrNoTemplateListReadsAsEmpty) {
    TempDir dir;
    writeFileBytes(dir.file("t.xml"), "<Other><FraTemplates Winding1=\"1\"><T/></FraTemplates></Other>");
    TTestTemp file;
    EXPECT_TRUE(file.LoadFromFile(dir.file("t.xml")));
    EXPECT_EQ(file.Count(), 0);
    EXPECT_EQ(file.WindingNames[0], "");
}

// Winding names 1..3 and phase names U, V, W, N, as the shipped templates use.
TTestTemp genericFile() {
    TTestTemp file;
    file.WindingNames = {"1", "2", "3", "", ""};
    file.PhaseNames.Names = {"U", "V", "W", "N"};
    return file;
}

TEST(TerminalNames, TemplateRowsTakeTheInstallationsNames) {
    const TTestTemp file = genericFile();
    TTerminalNames names;
    names[0].Names = {"H1", "", "", "H0"};
    const TTempItem item{"1U", "1N", "1V 1W", "2N", "5"};

    struct Case {
        bool neutral;
        std::array<std::string, 5> row;
    };
    const Case cases[] = {
        {false, {"H1", "H0", "2N", "1V 1W", "5"}},  // empty names keep the generic ones
        {true, {"H0", "H1", "2N", "1V 1W", "5"}},   // exchanged first, then replaced
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplateRowTexts(item, file, names, c.neutral), c.row) << c.neutral;

    // Only an item whose receiver holds the neutral name is exchanged.
    EXPECT_EQ(TemplateRowTexts({"1U", "1V", "", "", ""}, file, names, true)[0], "H1");
    // A file without a neutral name never exchanges, and its neutral is not replaced: the winding
    // name alone would match inside the names already replaced ("H1" became "HH0").
    TTestTemp noNeutral = file;
    noNeutral.PhaseNames.Names[3] = "";
    EXPECT_EQ(TemplateRowTexts(item, noNeutral, names, true)[0], "H1");
    EXPECT_EQ(TemplateRowTexts(item, noNeutral, names, true)[1], "1N");
}

TEST(TerminalNames, ReplacementSkipsUnnamedWindingsAndNeverReplacesANamePutIn) {
    TTestTemp file = genericFile();
    file.WindingNames[1] = "";
    TTerminalNames names = GenericTerminalNames();
    names[0].Names[0] = "X";
    names[1].Names[0] = "Y";
    EXPECT_EQ(ReplaceTerminalNames("1U-2U-1U", file, names), "X-2U-X");
    // A name given to winding 1 that is winding 3's generic name stays as given, while winding 3's
    // own generic name in the text is replaced.
    names[0].Names[1] = "3V";
    names[2].Names[1] = "Z";
    EXPECT_EQ(ReplaceTerminalNames("1V 3V", file, names), "3V Z");
    // The earlier terminal wins where two generic names overlap in the text.
    file.WindingNames[1] = "11";
    names[1].Names[0] = "Y";
    EXPECT_EQ(ReplaceTerminalNames("11U", file, names), "1X");
}

// Each name holds the next terminal's generic name three times: replacing the names put in again
// made the text three times longer per terminal (gigabytes, minutes for one cell).
TEST(TerminalNames, NamesHoldingTheNextGenericNamesAreReplacedOnce) {
    TTestTemp file = genericFile();
    file.WindingNames = {"1", "2", "3", "4", "5"};
    const TTerminalNames generic = GenericTerminalNames();
    TTerminalNames names;
    for (int w = 0; w < TerminalWindingCount; ++w) {
        for (int t = 0; t < TerminalsPerWinding; ++t) {
            const int next = w * TerminalsPerWinding + t + 1;
            const std::string& nextName =
                next < TerminalWindingCount * TerminalsPerWinding
                    ? generic[next / TerminalsPerWinding].Names[next % TerminalsPerWinding]
                    : "end";
            names[w].Names[t] = nextName + nextName + nextName;
        }
    }
    auto replaced = std::async(std::launch::async, [&] { return ReplaceTerminalNames("1U-1V 5N", file, names); });
    if (replaced.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the replacement did not end";
        // It cannot be stopped, and would hold the run for minutes and gigabytes.
        std::_Exit(1);
    }
    EXPECT_EQ(replaced.get(), "1V1V1V-1W1W1W endendend");
}

TEST(TerminalNames, SettingsAndPresetsRoundTrip) {
    TempDir dir;
    {
        TIniFile ini(dir.file("settings.ini"));
        TTerminalNames names = GenericTerminalNames();
        names[4].Names[3] = "n\u00E4";
        ASSERT_TRUE(WriteTerminalNames(ini, "TerminalName", names));
        ASSERT_TRUE(ini.UpdateFile());
    }
    const TIniFile ini(dir.file("settings.ini"));
    EXPECT_EQ(ini.ReadSection("TerminalName").size(), 20u);
    EXPECT_EQ(ini.ReadString("TerminalName", "W3C", ""), "3W");
    EXPECT_EQ(ReadTerminalNames(ini, "TerminalName")[4].Names[3], "n\u00E4");
    EXPECT_EQ(ReadTerminalNames(ini, "Missing")[0].Names[0], "");
    EXPECT_EQ(ReadTerminalNames(ini, "Missing", GenericTerminalNames())[4].Names[3], "5N");

    writeFileBytes(dir.file("TerminalName.cfg"),
                   "[TerminalName_5]\r\nName=Five\r\nW3C=c\r\n[TerminalName_1]\r\nName=One\r\nW1A=1U\r\n"
                   "W2B=2V\r\n[TerminalName_101]\r\nName=Beyond\r\n[TerminalName_2]\r\n");
    const std::vector<TTerminalPreset> presets = ReadTerminalPresets(dir.file("TerminalName.cfg"));
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].Name, "One");
    EXPECT_EQ(presets[0].W2B, "2V");
    EXPECT_EQ(presets[1].Section, "TerminalName_2");
    EXPECT_EQ(presets[1].Name, "");
    EXPECT_EQ(presets[2].Section, "TerminalName_5");
    EXPECT_EQ(presets[2].W3C, "c");
    EXPECT_TRUE(ReadTerminalPresets(dir.file("none.cfg")).empty());
}

}  // namespace
