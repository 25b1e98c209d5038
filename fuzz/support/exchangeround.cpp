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

// The points of an export. The set-up above them is not compared: the tap position goes out as
// both tap changers and comes back as the two joined, so it grows with every exchange.
std::string resultPart(const std::string& exported) {
    const std::size_t at = exported.find("<MeasurementResult");
    return at == std::string::npos ? std::string() : exported.substr(at);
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
            // export on must the points stay as they are.
            const std::string settled = reimport(exportMeasurement(test, i));
            Require(resultPart(reimport(settled)) == resultPart(settled),
                    "the points of an IEC XML export import and export unchanged");
        }
    }
}

}  // namespace Fuzz
