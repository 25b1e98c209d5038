#pragma once
// The round trip of the imports: a file that imports must export to IEC XML, the export must
// import again, and after that first exchange the export must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/document/testdata.h"

namespace Fuzz {

using ImportFunction = bool (*)(TTestData& test, const std::string& path, bool withData);

void CheckImportExportImport(const std::uint8_t* data, std::size_t size, ImportFunction import);

}  // namespace Fuzz
