/*
 * Gives each process one folder under the temporary directory and does the targets' file traffic
 * through it. The first ScratchPath call makes the folder, exports it through the environment and
 * registers its removal; later calls only join a name to it. Code that looks up those variables
 * therefore has to run after that first call. A failed write ends in Fail, which aborts the
 * process.
 */
#include "support/fuzzsupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Fuzz {
namespace {

std::string makeScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp: process 4711 then gets /tmp/qmx-fuzz-4711/.
    const std::filesystem::path folder =
        std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("qmx-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The trailing slash lets ScratchPath join by plain concatenation, and makes ScratchPath("")
    // the folder itself.
    const std::string text = folder.string() + "/";
    for (const char* name : {"QMX7702_PROGRAM_DIR", "QMX7702_CONFIG_DIR", "QMX7702_DATA_DIR"})
        setenv(name, text.c_str(), 1);
    return text;
}

void removeScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing, since an exception leaving an
    // exit handler would terminate the process.
    std::filesystem::remove_all(ScratchPath(""), ignored);
}

}  // namespace

std::string ScratchPath(const std::string& name) {
    static const std::string folder = makeScratchFolder();
    // Registered once the folder's name is complete, so it is still there at exit. A run that ends
    // in a finding aborts and leaves the folder for inspection.
    static const bool removedAtExit = std::atexit(removeScratchFolder) == 0;
    (void)removedAtExit;
    return folder + name;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed open leaves the stream in a failed state too, so this one check covers opening and
    // writing.
    Require(static_cast<bool>(out), "the scratch file is written");
}

void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Fail(const char* expectation) {
    std::fprintf(stderr, "fuzz expectation broken: %s\n", expectation);
    std::abort();
}

}  // namespace Fuzz
