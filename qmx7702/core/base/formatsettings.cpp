/*
 * Defines the shared format settings, and fixed ones built on first use.
 */
#include "core/base/formatsettings.h"

TFormatSettings FormatSettings;
TDisplayNumbers DisplayNumbers;

const TFormatSettings& FileFormatSettings() {
    static const TFormatSettings settings{".", ".", ":", "yyyy.mm.dd", "hh:nn:ss", 0};
    return settings;
}
