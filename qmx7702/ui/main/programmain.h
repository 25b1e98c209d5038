#pragma once
// The program's start: one running copy at a time, the language, the splash window, the main
// window and the event loop.
#include <functional>
#include <string>
#include <vector>

struct TProgramStart {
    std::vector<std::string> Parameters;  // the command line after the program's name
    // Starts the program again, with these parameters, when a restart was asked for; called once
    // the event loop has ended and the single-instance guard is released. Without it, the
    // executable is started.
    std::function<void(const std::vector<std::string>& parameters)> Restart;
};

// The application object exists. Returns the event loop's exit code; 1 when another copy runs.
int ProgramMain(const TProgramStart& start);

// The single-instance guard's file in the configuration folder.
std::string InstanceLockFileName();
