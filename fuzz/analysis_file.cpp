// The analysis file (.qva).
#include "core/analysis/analysisdata.h"
#include "support/savedround.h"

// Passes each libFuzzer input unchanged to CheckLoadSaveLoad for TAnalysisData and returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::CheckLoadSaveLoad<TAnalysisData>(data, size);
    return 0;
}
