/*
 * Checks the command line in two parts: which parameters set which switches, and which ones name
 * documents. The switches are process-wide globals, so a helper resets them, parses a list and
 * returns them as one comparable value; a table of cases runs through it. The document tests
 * compare the returned names and lists directly, and use the helper once to show that a document
 * sets no switch.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/base/programswitches.h"
#include "core/program/commandline.h"

namespace {

// The defaults are the start values the program should have, so a case that expects {} says that
// its parameters change nothing.
struct TSwitches {
    bool Simulation = false;
    bool Service = false;
    bool LoadMeasParam = false;
    std::int32_t LogLevel = 15;
    std::int32_t AutoStart = 0;
    bool operator==(const TSwitches&) const = default;
};

// googletest finds PrintTo by argument type and uses it in failure messages, where it would
// otherwise show raw bytes.
void PrintTo(const TSwitches& s, std::ostream* out) {
    *out << "sim=" << s.Simulation << " service=" << s.Service << " lmp=" << s.LoadMeasParam
         << " log=" << s.LogLevel << " as=" << s.AutoStart;
}

TSwitches parsed(const std::vector<std::string>& parameters) {
    // Reset first, because the parser only sets what it meets and the globals keep what an earlier
    // case left in them.
    ResetSwitches();
    ParseCommandLine(parameters);
    return {SimulationMode, ServiceMode, LoadMeasParamSwitch, LogLevelThreshold.load(), AutoStartSeconds};
}

struct TCase {
    std::vector<std::string> Parameters;
    TSwitches Expected;
};

// The parameters name the case: "(/LOG3 /log9)", "()" for none.
void PrintTo(const TCase& c, std::ostream* out) {
    *out << '(';
    for (std::size_t i = 0; i < c.Parameters.size(); ++i) {
        *out << (i > 0 ? " " : "") << c.Parameters[i];
    }
    *out << ')';
}

// Empty because the cases carry all the data; it exists to tie TEST_P to the list of values below.
class CommandLine : public testing::TestWithParam<TCase> {};

TEST_P(CommandLine, SetsTheSwitches) {
    EXPECT_EQ(parsed(GetParam().Parameters), GetParam().Expected);
}

// Most cases name only the field they change; the last one fills all five in the order of
// declaration. The case that expects service mode depends on the service code that
// ServiceAccessCode returns. The case with "sim" and "/simulation" shows that the slash is
// required and that "/sim", unlike "/log" and "/as", is no prefix.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLine,
    testing::Values(TCase{{}, {}},
                    TCase{{"/SIM"}, {.Simulation = true}},
                    TCase{{"/sim"}, {.Simulation = true}},
                    TCase{{"/log7"}, {.LogLevel = 7}},
                    TCase{{"/logx"}, {}},
                    TCase{{"/log"}, {}},
                    TCase{{"/LOG3", "/log9"}, {.LogLevel = 9}},
                    TCase{{"/log5", "/logx"}, {.LogLevel = 5}},
                    TCase{{"/logging12"}, {}},  // the rest "ging12" is no number
                    TCase{{"/as10"}, {.AutoStart = 10}},
                    TCase{{"/As1"}, {.AutoStart = 1}},
                    TCase{{"/asap"}, {}},
                    TCase{{"/lmp"}, {.LoadMeasParam = true}},
                    TCase{{"/8047"}, {.Service = true}},
                    TCase{{"/8046", "sim", "/simulation"}, {}},
                    TCase{{"/sim", "/lmp", "/as3", "/log5", "/8047"},
                          {true, true, true, 5, 3}}));

TEST(CommandLineReset, PutsEverySwitchBackToItsStartValue) {
    ParseCommandLine({"/sim", "/lmp", "/as3", "/log5", "/8047"});
    // No parameter sets this flag and TSwitches does not hold it, so it is raised by hand and
    // checked on its own.
    LibraryFileFound = true;
    ResetSwitches();
    EXPECT_EQ(parsed({}), TSwitches{});
    EXPECT_FALSE(LibraryFileFound);
}

}  // namespace

namespace {

// Extensions match in either case, but the expected names keep their spelling, since they are
// paths to open. The order of the parameters does not matter between the two kinds.
TEST(CommandLineDocuments, NameTheFilesToOpenByTheirExtension) {
    const struct {
        std::vector<std::string> parameters;
        TDocumentFiles files;
    } cases[] = {
        {{}, {}},
        {{"/sim", "--some arg"}, {}},
        {{"/data/T1.qvm"}, {"/data/T1.qvm", ""}},
        {{"/sim", "/data/A1.QVA", "/data/T1.Qvm"}, {"/data/T1.Qvm", "/data/A1.QVA"}},
        {{"old.qvm", "new.qvm"}, {"new.qvm", ""}},  // the last wins
        {{".qvm", "T1.qvm.bak", "A1qva"}, {}},      // a name before the extension, and the extension last
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentFilesOf(c.parameters), c.files) << testing::PrintToString(c.parameters);
}

TEST(CommandLineDocuments, ARestartNamesTheDocumentsOpenNowInPlaceOfThoseBefore) {
    // Documents stand between the switches here, to show that they are taken out wherever they
    // are, that the switches keep their order and that the new names go to the end.
    const std::vector<std::string> before{"/sim", "/data/T0.qvm", "/log5", "/data/A0.qva"};
    EXPECT_EQ(WithDocumentFiles(before, {"/data/T1.qvm", "/data/A1.qva"}),
              (std::vector<std::string>{"/sim", "/log5", "/data/T1.qvm", "/data/A1.qva"}));
    EXPECT_EQ(WithDocumentFiles(before, {"", "/data/A1.qva"}),
              (std::vector<std::string>{"/sim", "/log5", "/data/A1.qva"}));
    EXPECT_EQ(WithDocumentFiles(before, {}), (std::vector<std::string>{"/sim", "/log5"}));
    // A document whose path begins like a switch stays a document and sets no switch.
    EXPECT_EQ(DocumentFilesOf(WithDocumentFiles({"/sim"}, {"/as1.qvm", ""})),
              (TDocumentFiles{"/as1.qvm", ""}));
    EXPECT_EQ(parsed({"/as1.qvm", "/log2/A1.qva"}), TSwitches{});
}

}  // namespace
