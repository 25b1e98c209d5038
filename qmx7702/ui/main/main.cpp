/*
 * Hands the command-line arguments, without the program name, to ProgramMain while the application
 * object lives.
 */
#include <QApplication>
#include <string>
#include <vector>

#include "ui/main/programmain.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::vector<std::string> parameters;
    for (int i = 1; i < argc; ++i)
        parameters.emplace_back(argv[i]);
    return ProgramMain({parameters, nullptr});
}
