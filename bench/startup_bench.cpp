// Start-up to the main window shown, offscreen with "/sim", against a minimal Qt window. Each
// start runs in a fresh process of this program (so both load the same libraries) with fresh
// configuration and data folders. Prints per start the wall milliseconds from the process being
// started to the window's first paint, less the program's deliberate wait before it starts, and
// the process's CPU milliseconds by then; then min / median of each and the ratio of the medians.
//   startup_bench [STARTS]   STARTS of each, alternating (default 5)
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "ui/main/programmain.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kChildOption = "--start=";
constexpr double kDeliberateWaitMs = 200;  // what the program sleeps before it starts

// The steady clock is the system's monotonic clock, the same in every process.
double msSinceEpoch(Clock::time_point time) {
    return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Ends the event loop at the first paint of a main window and prints the steady clock's
// reading then, less the deliberate wait, and the process's CPU time, both in milliseconds.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(double deliberateWaitMs) : deliberateWaitMs_(deliberateWaitMs) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!done_ && event->type() == QEvent::Paint && isMainWindow(watched)) {
            done_ = true;
            std::printf("%.3f %.3f\n", msSinceEpoch(Clock::now()) - deliberateWaitMs_, cpuMs());
            std::fflush(stdout);
            QTimer::singleShot(0, [] { QApplication::exit(0); });
        }
        return false;
    }

  private:
    static bool isMainWindow(QObject* watched) {
        const QMainWindow* window = qobject_cast<QMainWindow*>(watched);
        return window && window->isWindow();
    }

    double deliberateWaitMs_;
    bool done_ = false;
};

int runStart(int argc, char** argv, std::string_view which) {
    QApplication application(argc, argv);
    const bool program = which == "program";
    FirstPaint firstPaint(program ? kDeliberateWaitMs : 0);
    application.installEventFilter(&firstPaint);
    if (program)
        return ProgramMain({{"/sim"}, nullptr});
    QMainWindow window;
    window.setCentralWidget(new QLabel("QMX7702"));
    window.show();
    return QApplication::exec();
}

struct Figures {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// One start of this program in a child process, in folders of its own; false when it failed.
bool startOnce(const std::string& self, const std::string& which, const fs::path& root, Figures& figures) {
    fs::remove_all(root);
    for (const char* folder : {"config", "data", "home", "runtime"})
        fs::create_directories(root / folder);
    fs::permissions(root / "runtime", fs::perms::owner_all);
    setenv("QMX7702_CONFIG_DIR", (root / "config/").c_str(), 1);
    setenv("QMX7702_DATA_DIR", (root / "data/").c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    const std::string command = "'" + self + "' " + std::string(kChildOption) + which;
    const double started = msSinceEpoch(Clock::now());
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return false;
    double shown = 0;
    double cpu = 0;
    const bool read = std::fscanf(child, "%lf %lf", &shown, &cpu) == 2;
    const int status = pclose(child);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    figures.wall.push_back(shown - started);
    figures.cpu.push_back(cpu);
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printSummary(const char* name, const Figures& figures) {
    std::printf("%-8s wall_ms min %.1f median %.1f   cpu_ms min %.1f median %.1f\n", name,
                *std::min_element(figures.wall.begin(), figures.wall.end()), median(figures.wall),
                *std::min_element(figures.cpu.begin(), figures.cpu.end()), median(figures.cpu));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]).starts_with(kChildOption))
        return runStart(argc, argv, std::string_view(argv[1]).substr(kChildOption.size()));
    const int starts = argc == 2 ? std::atoi(argv[1]) : 5;
    if (argc > 2 || starts < 1) {
        std::cerr << "usage: startup_bench [STARTS]\n";
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QMX7702_PROGRAM_DIR", QMX_BENCH_PROGRAM_DIR, 1);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path root = fs::temp_directory_path() / ("startup_bench_" + std::to_string(getpid()));
    Figures minimal;
    Figures program;
    bool started = true;
    for (int i = 0; i < starts && started; ++i) {
        started = startOnce(self, "minimal", root, minimal) && startOnce(self, "program", root, program);
        if (started)
            std::printf("start %d  minimal wall %.1f cpu %.1f   program wall %.1f cpu %.1f (ms)\n", i + 1,
                        minimal.wall.back(), minimal.cpu.back(), program.wall.back(), program.cpu.back());
    }
    fs::remove_all(root);
    if (!started) {
        std::cerr << "startup_bench: a start failed\n";
        return 1;
    }
    printSummary("minimal", minimal);
    printSummary("program", program);
    std::printf("ratio    wall %.2f   cpu %.2f (program over minimal, medians)\n",
                median(program.wall) / median(minimal.wall), median(program.cpu) / median(minimal.cpu));
    return 0;
}
