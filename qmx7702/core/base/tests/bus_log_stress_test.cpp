// The device thread broadcasts and logs while the user-interface thread registers and
// unregisters windows and logs too. Run it under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/base/log.h"
#include "core/base/messagebus.h"
#include "core/base/queuereceiver.h"
#include "core/base/topics.h"
#include "core/tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Cuts the bytes at CR LF pairs. clean comes back true only if the last line is terminated and no
// lone CR or LF sits inside a line, which is how interleaved writes would show.
std::vector<std::string> splitLines(const std::string& bytes, bool& clean) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    // start now stands just past the last CR LF, so an unterminated tail makes it differ from the
    // size.
    clean = start == bytes.size();
    for (const auto& line : lines)
        if (line.find_first_of("\r\n") != std::string::npos)
            clean = false;
    return lines;
}

}  // namespace

TEST(BusAndLogStress, DeviceThreadAndInterfaceThreadShareBusAndLog) {
    constexpr uint32_t kBroadcasts = 20000;
    constexpr uint32_t kErrorEvery = 100;
    constexpr int kWindows = 2000;
    const std::string deviceOk = "TVK7Hardware.ScpGetData -> OK!";

    const std::string logs = testFolders().config + "Logs/";
    // A log left by an earlier run would break the check for exactly one file below.
    fs::remove_all(logs);
    // At this threshold info and warning lines are written as well as errors; the checks below
    // count on all three.
    LogLevelThreshold = 0;
    ASSERT_TRUE(OpenLogFile());

    QueueReceiver mainWin;
    RegisterWindow(&mainWin, true);
    std::vector<std::unique_ptr<QueueReceiver>> windows;
    std::latch start(2);

    std::thread device([&] {
        // The latch holds both threads until the other has arrived, so that their loops overlap.
        start.arrive_and_wait();
        for (uint32_t i = 0; i < kBroadcasts; ++i) {
            BroadcastMessage(WM_THREAD_STATE, i, 3);
            LogInfo(deviceOk, true);
            // True for i = 0, 100, ... 19900, which makes 200 error lines, the quotient checked at
            // the end.
            if (i % kErrorEvery == 0)
                LogError("device " + std::to_string(i));
        }
    });
    start.arrive_and_wait();
    for (int n = 0; n < kWindows; ++n) {
        auto& window = *windows.emplace_back(std::make_unique<QueueReceiver>());
        RegisterWindow(&window, true);
        LogWarning("ui " + std::to_string(n));
        std::this_thread::yield();
        RegisterWindow(&window, false);
        // Drops what arrived while registered. The window stays alive in the vector, so a post
        // that came after unregistering is found by the check below.
        window.take();
    }
    // Joined before mainWin is unregistered, so that it gets the broadcasts to the last one.
    device.join();
    RegisterWindow(&mainWin, false);
    CloseLogFile();
    LogLevelThreshold = kLogLevelError;

    for (int n = 0; n < kWindows; ++n)
        EXPECT_TRUE(windows[n]->take().empty()) << "window " << n << " got a post after unregistering";

    const auto received = mainWin.take();
    ASSERT_EQ(received.size(), kBroadcasts);
    // One thread sends, so the posts must arrive in its order with nothing lost or doubled.
    for (uint32_t i = 0; i < kBroadcasts; ++i)
        ASSERT_EQ(received[i], (BusMessage{WM_THREAD_STATE, i, 3}));

    std::vector<fs::path> files(fs::directory_iterator(logs), fs::directory_iterator{});
    ASSERT_EQ(files.size(), 1u);
    bool clean = false;
    const auto lines = splitLines(readFileBytes(files.front().string()), clean);
    EXPECT_TRUE(clean) << "torn or unterminated lines";

    const std::regex stamped(R"(\[\d\d:\d\d:\d\d\.\d\d\d\] - (.*))");
    const std::regex repeat(R"(    -- Repeated\. Count: \d+)");
    std::set<std::string> uiLines;
    uint32_t errorLines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (std::regex_match(lines[i], repeat)) {
            // The last line of the run follows its count.
            ASSERT_LT(i + 1, lines.size());
            EXPECT_NE(lines[i + 1].find("[Info] " + deviceOk), std::string::npos) << lines[i + 1];
            continue;
        }
        ASSERT_TRUE(std::regex_match(lines[i], m, stamped)) << "line " << i << ": " << lines[i];
        const std::string text = m[1];
        // The number n makes these texts unique: a failed insert is a line written twice, and a
        // set smaller than kWindows means a lost one.
        if (text.rfind("[Warn] ui ", 0) == 0)
            EXPECT_TRUE(uiLines.insert(text).second) << text;
        else if (text.rfind("[Err] device ", 0) == 0)
            ++errorLines;
        else
            EXPECT_EQ(text, "[Info] " + deviceOk);
    }
    EXPECT_EQ(uiLines.size(), static_cast<std::size_t>(kWindows));
    EXPECT_EQ(errorLines, kBroadcasts / kErrorEvery);
}
