// FRAX files, imported into a test document.
#include "core/exchange/fraximport.h"
#include "support/exchangeround.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::CheckImportExportImport(data, size, ImportFraxFile);
    return 0;
}
