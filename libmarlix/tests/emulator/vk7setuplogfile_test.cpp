// The file of set-up readings a scenario names: its key, its lines, and the instrument writing one
// line per set-up packet and one per trigger.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/scenario.h"
#include "emulator/vk7/scenariovk7.h"
#include "emulator/vk7/vk7setuplogfile.h"
#include "vk7bench.h"
#include "vk7scopedriver.h"

using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

// Gives a test a folder of its own under the system's temporary one. The destructor removes the
// folder with whatever is in it, so the object has to live as long as the test uses the paths it
// got from file().
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "setuplog-XXXXXX").string();
        // mkdtemp() writes the unique name over the six X's in place, so it needs a writable
        // buffer, and path_ can only be taken from the pattern afterwards.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A file that cannot be opened gives no lines, just as an empty one does.
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Vk7SetUpLogFile, TheScenarioNamesTheFileOfAnInstrument) {
    const TempFolder folder;
    const std::string path = folder.file("scenario.ini");
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // loadScenario() reads it. The log's path has a space in it, which the value has to keep.
    std::ofstream(path) << "[Instrument A]\nProductId=0x1B\nModel=VK7\nEepromSerialNumber=1\n"
                           "SetUpLogFile=/tmp/a setups.log\n"
                           "[Instrument B]\nProductId=0x1B\nModel=VK7\nEepromSerialNumber=2\n";
    std::string error;
    const auto scenario = loadScenario(path, error);
    ASSERT_TRUE(scenario) << error;
    ASSERT_EQ(scenario->instruments.size(), 2u);
    const auto* a = scenario->instruments[0].keys<Vk7ScenarioKnobs>();
    const auto* b = scenario->instruments[1].keys<Vk7ScenarioKnobs>();
    ASSERT_TRUE(a && b) << "a VK7 reads its own keys";
    EXPECT_EQ(a->setUpLogFile, "/tmp/a setups.log");
    EXPECT_EQ(b->setUpLogFile, "");
}

TEST(Vk7SetUpLogFile, ALineSaysWhatTheInstrumentRanOrWhyItRefused) {
    EmulatedVk7::SetUpLogEntry run;
    run.time = 0.25;
    run.generatorHertz = 10341.84;
    run.accepted = true;
    Vk7SetUpReading& reading = run.reading.emplace();
    reading.resolutionBits = 12;
    reading.clockMode = 1;
    reading.measurement.sampleFrequency = 2e8;
    reading.measurement.recordLength = 8000;
    reading.measurement.preSamples = 16;
    reading.segments = 1;
    reading.channels[0].enabled = true;
    reading.channels[0].frontEnd.voltsRange = 3;
    // Channel 1 is on but its range stays as constructed, and such a range prints as a dash:
    // ranges=3,-.
    reading.channels[1].enabled = true;
    EXPECT_EQ(Vk7SetUpLogFile::lineOf(run),
              "t_s=0.250000 gen_hz=10341.840000 accepted=1 bits=12 clock_mode=1 sample_hz=200000000.000000000000 record=8000 pre=16 segments=1 "
              "channels=1,1 ranges=3,-");

    EmulatedVk7::SetUpLogEntry refused;
    refused.time = 1.5;
    // The line break in the refusal comes out as a space, so that an entry never takes more than
    // one line of the file. An entry without a generator frequency leaves gen_hz out.
    refused.refusal = "no clock:\nnot locked";
    EXPECT_EQ(Vk7SetUpLogFile::lineOf(refused), "t_s=1.500000 accepted=0 refused=\"no clock: not locked\"");
}

TEST(Vk7SetUpLogFile, TheInstrumentAppendsALinePerSetUpPacketToAFileItStartsEmpty) {
    const TempFolder folder;
    const std::string path = folder.file("setups.log");
    std::ofstream(path) << "left from an earlier run\n";
    Vk7Bench bench;
    bench.vk7->logSetUpsTo(path);
    EXPECT_TRUE(linesOf(path).empty());

    std::vector<uint8_t> packet(kVk7SetUpPacketSize, 0);
    packet[0] = 0x05;
    for (double t : {0.5, 0.75}) {
        bench.time = t;
        bench.command(packet);
    }
    const auto log = bench.vk7->setUpLog();
    ASSERT_EQ(log.size(), 2u);
    // The instrument still has its log in use here, so a line has to reach the file by the time
    // its command returns.
    EXPECT_EQ(linesOf(path), (std::vector<std::string>{Vk7SetUpLogFile::lineOf(log[0]), Vk7SetUpLogFile::lineOf(log[1])}));
    // rfind() with position 0 only looks at the start of the line. The check stops at "accepted=",
    // as this nearly empty packet serves to get a line, whatever the verdict on it.
    EXPECT_EQ(linesOf(path).at(1).rfind("t_s=0.750000 accepted=", 0), 0u);
}

TEST(Vk7SetUpLogFile, ATriggerLineTellsWhereTheTriggerCameAndHowLongTheArmedSegmentWaited) {
    const TempFolder folder;
    const std::string path = folder.file("setups.log");
    Vk7Bench bench;
    bench.vk7->logSetUpsTo(path);
    // No channel trigger: the time-out of 250 granules of 4 samples at 6.25 MHz triggers 160 us
    // after the 24 samples before the first valid one and the 100 pre-samples.
    ScopeSetUp s;
    s.preSamples = 100;
    s.timeOut = 250;
    bench.time = 0.5;
    ASSERT_TRUE(setUpMeasurement(bench, s));
    // The clock jumps far past the trigger, yet the line below carries the trigger's own time and
    // not the 0.6 at which advance() works it out.
    bench.time = 0.6;
    bench.vk7->advance();
    const auto lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("t_s=0.500000 accepted=1 ", 0), 0u) << lines[0];
    // The trigger comes 24 + 100 + 1000 = 1124 samples after the start, 179.84 us at 6.25 MHz,
    // which six decimals round to 0.500180. The wait counts the 1000 samples of the time-out
    // alone.
    EXPECT_EQ(lines[1], "t_s=0.500180 trigger_wait_s=0.000160000");
}

TEST(Vk7SetUpLogFile, ALineThatCannotBeWrittenIsReported) {
    // Opening a file does not create its folder, so this one cannot be opened. The constructor has
    // to bear that, and append() is what tells the caller.
    Vk7SetUpLogFile file("/nonexistent-folder/setups.log");
    EXPECT_FALSE(file.append({}));
}

}  // namespace
