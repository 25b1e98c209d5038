// Checks an instrument library file against the program's table of bound functions.
//   qmxlib check LIBRARY
// Prints "version=A.B.C.D bound=N missing=M", then the missing names, one a line. Exits 0 when
// every function the program calls is there, 1 when one is missing or the file does not load,
// 2 on bad arguments.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/sweep/libmarlix.h"

namespace {

std::string versionText(std::uint64_t version) {
    return std::to_string(version >> 48) + "." + std::to_string((version >> 32) & 0xFFFFu) + "." +
           std::to_string((version >> 16) & 0xFFFFu) + "." + std::to_string(version & 0xFFFFu);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "check") {
        std::fprintf(stderr, "usage: qmxlib check LIBRARY\n");
        return 2;
    }
    std::string file = argv[2];
    // A bare file name means this folder's file, not one in the program folder.
    if (file.find('/') == std::string::npos)
        file = "./" + file;
    if (!LoadInstrumentLibrary(file)) {
        std::fprintf(stderr, "%s: not a loadable library\n", file.c_str());
        return 1;
    }
    const std::uint64_t version = LibMarlix.LibGetVersion ? LibMarlix.LibGetVersion() : 0;
    const std::vector<std::string> missing = MissingLibraryFunctions(false);
    const bool calledMissing = !MissingLibraryFunctions(true).empty();
    std::printf("version=%s bound=%d missing=%zu\n", versionText(version).c_str(),
                kLibMarlixBoundCount - static_cast<int>(missing.size()), missing.size());
    for (const std::string& name : missing)
        std::printf("%s\n", name.c_str());
    UnloadInstrumentLibrary();
    return calledMissing ? 1 : 0;
}
