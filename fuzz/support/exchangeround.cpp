#include "support/exchangeround.h"

#include "core/base/xmldocument.h"
#include "core/exchange/iecxml_export.h"
#include "core/exchange/iecxml_import.h"
#include "support/fuzzsupport.h"

namespace Fuzz {
namespace {

std::string exportMeasurement(const TTestData& test, std::int32_t index) {
    const XmlDocument document(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    std::string text;
    Require(document && BuildIecXml(test, index, document.get()) && SerializeXmlDocument(document.get(), text),
            "an imported measurement exports to IEC XML");
    return text;
}

std::string reimport(const std::string& exported) {
    std::string error;
    const XmlDocument document = ParseXmlText(exported, error);
    Require(static_cast<bool>(document), "an IEC XML export is well-formed XML");
    TTestData test;
    Require(ReadIecXml(test, document.get(), true), "an IEC XML export imports");
    Require(test.GetMeasurementCount() == 1, "an IEC XML export imports as one measurement");
    return exportMeasurement(test, 0);
}

}  // namespace

void CheckImportExportImport(const std::uint8_t* data, std::size_t size, ImportFunction import) {
    const std::string input = ScratchPath("input");
    WriteFile(input, data, size);
    for (const bool withData : {false, true}) {
        TTestData test;
        if (!import(test, input, withData))
            continue;
        for (std::int32_t i = 0; i < test.GetMeasurementCount(); ++i) {
            // The exchange file holds less than an import may bring, so only from the second
            // export on must nothing change.
            const std::string settled = reimport(exportMeasurement(test, i));
            Require(reimport(settled) == settled, "an IEC XML export imports and exports unchanged");
        }
    }
}

}  // namespace Fuzz
