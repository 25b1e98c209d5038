/*
 * Exercises the driver port's functions over an emulated bus and checks which back end a fresh
 * process picks. The in-process tests plug instruments into a bench and look at the notices, paths
 * and handles the port gives back. The back-end tests start this same program again with an
 * altered environment and judge it by its exit code and what it wrote to standard error. The child
 * test does the looking in that second process, and the number of paths it should find reaches it
 * through an environment variable.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/messagewindow.h"
#include "usb/usbbench.h"
#include "usb/usbinterfaceguids.h"
#include "watchdog.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

// The window needs a handler, but the test takes its messages out itself with getMessage.
void ignore(MessageWindow&, const WindowMessage&) {}

TEST(DriverPort, NoticesReachTheWindowRegisteredForTheClass) {
    UsbBench bench;
    MessageWindow window(ignore);
    DeviceNotification registration = driverRegisterNotification(&window, usbInterfaceGuids[0]);
    ASSERT_NE(registration, nullptr);
    auto other = instrument();
    other.interfaceClass = 1;
    other.serialNumber = "other";
    // A notice that never comes would leave getMessage waiting, hence the watchdog.
    withWatchdog("device notices", kHangLimit, [&] {
        const auto device = bench.plug();
        const std::string path = bench.bus->pathOf(*device);
        bench.bus->plug(other);  // another class: no notice
        bench.bus->unplug(device);
        // The plug's notice, then the unplug's. The other instrument is plugged between the two,
        // so a notice for it would bring a second 0x8000 where 0x8004 is expected.
        for (const uint32_t expected : {0x8000u, 0x8004u}) {
            const WindowMessage message = window.getMessage();
            EXPECT_EQ(message.message, 0x219u);
            EXPECT_EQ(message.wParam, expected);
            const auto* broadcast = reinterpret_cast<const DeviceInterfaceBroadcast*>(message.lParam);
            ASSERT_NE(broadcast, nullptr);
            EXPECT_EQ(broadcast->deviceType, 5u);
            EXPECT_EQ(broadcast->classGuid, usbInterfaceGuids[0]);
            EXPECT_EQ(broadcast->name, path);
        }
    });
    // The registration refers to the window, so it ends while the window still exists.
    driverUnregisterNotification(registration);
}

TEST(DriverPort, PathsHaveTheDriversForm) {
    UsbBench bench;
    const auto device = bench.plug();
    EXPECT_EQ(driverListInterfaces(usbInterfaceGuids[0]),
              std::vector<std::string>{"\\\\?\\usb#vid_cafe&pid_001b#27000001#{1d326676-7472-4a80-a61c-c19d7fb500b2}"});
    EXPECT_TRUE(driverListInterfaces(usbInterfaceGuids[1]).empty());
    // Opened in any letter case, as on Windows.
    std::string upper = bench.bus->pathOf(*device);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const DriverHandle handle = driverOpen(upper);
    EXPECT_NE(handle, kInvalidDriverHandle);
    driverClose(handle);
    EXPECT_EQ(driverOpen("\\\\?\\usb#vid_cafe&pid_0000#none#{}"), kInvalidDriverHandle);
}

// The back end is chosen once per process, so each choice runs in a child process: this program
// again, running only the child test below with the variable set as the case needs.
struct ChildRun {
    // Stays -1 when the pipe, the spawn or the wait fails, or when a signal ends the child, so
    // none of these can pass for a clean exit.
    int exitCode = -1;
    std::string standardError;
};

// Runs the child test with the given scenario, or with the variable unset when it is null, and
// collects its standard error and exit code.
ChildRun runChild(const char* scenario, int expectedPaths) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // An inherited setting is dropped, so that a null scenario really means unset and a given
        // one is not a second entry of the same name.
        if (std::string(*entry).rfind("LIBMARLIX_EMULATOR=", 0) != 0)
            environment.emplace_back(*entry);
    }
    if (scenario != nullptr)
        environment.push_back(std::string("LIBMARLIX_EMULATOR=") + scenario);
    environment.push_back("MARLIX_CHILD_EXPECTED_PATHS=" + std::to_string(expectedPaths));
    std::vector<char*> envp;
    // These pointers lead into the strings of environment, which must not change until the spawn
    // is done.
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=DriverPortChild.ListsWhatTheBackEndOffers";
    std::string program = "/proc/self/exe";
    char* argv[] = {program.data(), filter.data(), nullptr};

    int errors[2];
    if (::pipe(errors) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errors[0]);
    // The child's test report is discarded; only standard error is captured, since the tests
    // compare it exactly.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errors[1]);
    ChildRun run;
    char buffer[512];
    // Reading ends once no write end is open, which is why the parent closed its own first.
    // Draining before waitpid also keeps a child with much to say from blocking on a full pipe.
    for (ssize_t got; (got = ::read(errors[0], buffer, sizeof buffer)) > 0;)
        run.standardError.append(buffer, static_cast<std::size_t>(got));
    ::close(errors[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

TEST(DriverPortChild, ListsWhatTheBackEndOffers) {
    const char* expected = std::getenv("MARLIX_CHILD_EXPECTED_PATHS");
    if (expected == nullptr)
        GTEST_SKIP() << "runs only as a child of the DriverPort back-end tests";
    std::size_t paths = 0;
    for (const auto& guid : usbInterfaceGuids)
        paths += driverListInterfaces(guid).size();
    EXPECT_EQ(paths, static_cast<std::size_t>(std::atoi(expected)));
    // The known path must open exactly when something is listed: with zero paths a valid handle is
    // a failure too.
    EXPECT_EQ(driverOpen("\\\\?\\usb#vid_cafe&pid_001b#27000001#{1d326676-7472-4a80-a61c-c19d7fb500b2}") !=
                  kInvalidDriverHandle,
              paths != 0);
    if (paths == 2) {
        EXPECT_EQ(driverListInterfaces(usbInterfaceGuids[0]).size(), 1u);
        EXPECT_THAT(driverListInterfaces(usbInterfaceGuids[1]),
                    testing::ElementsAre(testing::HasSubstr("pid_0021#28000002#")));
    }
}

// Counts newlines, so a last line without one is not included.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DriverPort, NoneIsTheDefault) {
    const ChildRun run = runChild(nullptr, 0);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
}

TEST(DriverPort, EmulatorServesTheScenario) {
    const ChildRun run = runChild(MARLIX_SCENARIO_DIR "/two-instruments.ini", 2);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
}

// A scenario that cannot be found still leaves a working process with no paths, and the one line
// it prints names the file.
TEST(DriverPort, MissingScenarioLeavesNoneWithOneLine) {
    const ChildRun run = runChild(MARLIX_SCENARIO_DIR "/no-such-scenario.ini", 0);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(lineCount(run.standardError), 1u) << run.standardError;
    EXPECT_THAT(run.standardError, testing::HasSubstr("no-such-scenario.ini"));
}

}  // namespace
