#pragma once
#include <string>

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Ends with "/".
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// The folders every test process is pointed at instead of the user's own (set up by test_main).
struct TestFolders {
    std::string program;
    std::string config;
    std::string data;
};
const TestFolders& testFolders();

// Writes bytes to a file, replacing it; fails the calling test on error.
void writeFileBytes(const std::string& path, const std::string& bytes);
std::string readFileBytes(const std::string& path);
