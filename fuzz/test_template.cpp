// Test templates (the program folder's "Templates/*.xml").
#include <string>

#include "core/document/testtemplate.h"
#include "support/fuzzsupport.h"

namespace {

// Holds exactly one T element, which is what the Count() == 1 check below relies on.
constexpr const char* kKnownTemplate =
    "<KYRODOC><FraTemplates version=\"1\" Winding1=\"H\" Phase1=\"A\" Neutral=\"N\">"
    "<T Name=\"one\"><I><Source>H1</Source><Receiver>H2</Receiver></I></T></FraTemplates></KYRODOC>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string known = Fuzz::ScratchPath("known.xml");
    const std::string input = Fuzz::ScratchPath("input.xml");
    Fuzz::WriteFile(known, kKnownTemplate);
    Fuzz::WriteFile(input, data, size);
    TTestTemp templates;
    // The known file is loaded into the same object first, so that it already holds one template
    // when the input arrives. Without this, the check for leftovers after a failed load would pass
    // on an object that was empty all along.
    Fuzz::Require(templates.LoadFromFile(known) && templates.Count() == 1, "the known template loads");
    if (!templates.LoadFromFile(input)) {
        Fuzz::Require(templates.Count() == 0, "a file that does not load leaves no other file's templates");
        return 0;
    }
    // Both loops go by the counts the object itself reports, so a count larger than what is stored
    // shows up as a null entry.
    for (std::int32_t t = 0; t < templates.Count(); ++t) {
        const TTemplate* item = templates.GetTemplate(t);
        Fuzz::Require(item != nullptr, "every counted template is there");
        for (std::int32_t i = 0; i < item->Count(); ++i)
            Fuzz::Require(item->GetItem(i) != nullptr, "every counted item is there");
    }
    return 0;
}
