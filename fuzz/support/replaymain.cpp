// Replays corpora through a fuzz target without libFuzzer: every file below each folder named on
// the command line goes once to LLVMFuzzerTestOneInput, in name order. A broken expectation or a
// sanitizer report aborts; an input that runs longer than the hang limit fails the run.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// As libFuzzer's -timeout: a reader must finish any corpus input within seconds.
constexpr unsigned hangSeconds = 10;

// The input under way, for the hang report; set before its alarm is armed.
char currentInput[4096];

void reportHang(int) {
    static const char prefix[] = "input ran past the hang limit: ";
    (void)!write(STDERR_FILENO, prefix, sizeof prefix - 1);
    (void)!write(STDERR_FILENO, currentInput, strnlen(currentInput, sizeof currentInput));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(1);
}

std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER...\n", argv[0]);
        return 2;
    }
    signal(SIGALRM, reportHang);
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (!std::filesystem::is_directory(argv[i], error)) {
            std::fprintf(stderr, "%s: not a folder\n", argv[i]);
            return 2;
        }
        for (const auto& path : filesBelow(argv[i])) {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
                return 2;
            }
            // A block of exactly the input's size, so that a read past its end is seen.
            const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
            std::memcpy(data.get(), bytes.data(), bytes.size());
            std::snprintf(currentInput, sizeof currentInput, "%s", path.c_str());
            alarm(hangSeconds);
            LLVMFuzzerTestOneInput(data.get(), bytes.size());
            alarm(0);
            ++count;
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "no input found\n");
        return 2;
    }
    std::printf("%zu inputs passed\n", count);
    return 0;
}
