// The IEC XML exchange file, imported into a test document.
#include "core/exchange/iecxml_import.h"
#include "support/exchangeround.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::CheckImportExportImport(data, size, ImportIecFile);
    return 0;
}
