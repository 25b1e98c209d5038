#pragma once
// What every fuzz target shares: a scratch folder of its own for the files a reader insists on
// opening by name, and the way a broken expectation becomes a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Fuzz {

// A file name in this process's scratch folder. The first call creates the folder and points the
// program's folders (program, configuration, data) at it, so no input reaches a real installation.
std::string ScratchPath(const std::string& name);

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);
void WriteFile(const std::string& path, const std::string& text);
// Empty when the file cannot be read.
std::string ReadFile(const std::string& path);

// Takes fixed-size values off the front of an input; past its end the missing bytes read as 0.
struct Input {
    const std::uint8_t* data;
    std::size_t size;

    template <typename T>
    T take() {
        T value{};
        const std::size_t n = std::min(sizeof(T), size);
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

// A broken expectation: says which and aborts, so libFuzzer keeps the input as a finding.
[[noreturn]] void Fail(const char* expectation);
inline void Require(bool holds, const char* expectation) {
    if (!holds)
        Fail(expectation);
}

}  // namespace Fuzz
