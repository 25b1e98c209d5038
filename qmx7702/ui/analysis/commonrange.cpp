#include "ui/analysis/commonrange.h"

#include <algorithm>

#include "core/base/messages.h"
#include "core/base/units.h"
#include "core/document/measconfig.h"
#include "ui/dialogs/messagetext.h"

std::string NoCommonRangeText(const std::vector<TCurveSpan>& spans) {
    std::string lines;
    for (const TCurveSpan& span : spans) {
        if (!lines.empty())
            lines += "\r\n";
        lines += span.Label + ": " + ShownValueWithUnit(StrUnitHz, true, 6, span.Start) + " -- " +
                 ShownValueWithUnit(StrUnitHz, true, 6, span.Stop);
    }
    return FillPlaceholder(StrNoCommFrequency, "%s", lines);
}

bool HaveCommonRange(const TMeasConfig& first, const TMeasConfig& second) {
    return std::max(first.GetStartFrequency(), second.GetStartFrequency()) <
           std::min(first.GetStopFrequency(), second.GetStopFrequency());
}

std::string NoCommonRangeText(const TMeasConfig& first, const TMeasConfig& second) {
    return NoCommonRangeText({{"1", first.GetStartFrequency(), first.GetStopFrequency()},
                              {"2", second.GetStartFrequency(), second.GetStopFrequency()}});
}
