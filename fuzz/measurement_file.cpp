// The measurement file (.qvm).
#include "core/document/testdata.h"
#include "support/savedround.h"

// The input is the whole file; no header bytes are split off.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::CheckLoadSaveLoad<TTestData>(data, size);
    return 0;
}
