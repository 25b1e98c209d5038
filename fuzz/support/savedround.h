#pragma once
// The round trip of the program's own binary files: what loads must save, the saved file must
// load again, and saving that must give the same bytes (nothing lost or changed on the way).
#include <cstddef>
#include <cstdint>

#include "support/fuzzsupport.h"

namespace Fuzz {

template <typename Document>
void CheckLoadSaveLoad(const std::uint8_t* data, std::size_t size) {
    const std::string input = ScratchPath("input");
    const std::string first = ScratchPath("first");
    const std::string second = ScratchPath("second");
    WriteFile(input, data, size);
    Document loaded;
    if (!loaded.LoadFromFile(input))
        return;
    Require(loaded.SaveToFile(first), "a file that loads saves");
    Document again;
    Require(again.LoadFromFile(first), "a saved file loads");
    Require(again.SaveToFile(second), "a reloaded file saves");
    Require(ReadFile(first) == ReadFile(second), "saving the reloaded file gives the same bytes");
}

}  // namespace Fuzz
