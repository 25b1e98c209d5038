#pragma once
#include "core/base/formatsettings.h"

// Sets the regional settings for one test and puts the previous ones back afterwards.
class ScopedFormatSettings {
  public:
    explicit ScopedFormatSettings(const TFormatSettings& settings) : saved_(FormatSettings) {
        FormatSettings = settings;
    }
    ~ScopedFormatSettings() { FormatSettings = saved_; }
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

  private:
    TFormatSettings saved_;
};

// Settings with a decimal comma, as in much of Europe.
inline TFormatSettings commaSettings() {
    TFormatSettings settings;
    settings.DecimalSeparator = ",";
    settings.DateSeparator = ".";
    settings.ShortDateFormat = "dd.mm.yyyy";
    return settings;
}
