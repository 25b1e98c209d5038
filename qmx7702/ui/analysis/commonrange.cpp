#include "ui/analysis/commonrange.h"

#include "core/base/messages.h"
#include "core/base/units.h"
#include "ui/dialogs/messagetext.h"

std::string NoCommonRangeText(const std::vector<TCurveSpan>& spans) {
    std::string lines;
    for (const TCurveSpan& span : spans) {
        if (!lines.empty())
            lines += "\r\n";
        lines += span.Label + ": " + FormatValueWithUnit(StrUnitHz, true, 6, span.Start) + " -- " +
                 FormatValueWithUnit(StrUnitHz, true, 6, span.Stop);
    }
    return FillPlaceholder(StrNoCommFrequency, "%s", lines);
}
