// SFRA files, imported into a test document.
#include "core/exchange/sfraimport.h"
#include "support/exchangeround.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::CheckImportExportImport(data, size, ImportSfraFile);
    return 0;
}
