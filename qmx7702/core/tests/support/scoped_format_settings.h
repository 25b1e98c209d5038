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

// Sets the separators of the numbers shown for one test, as a language does, and puts the
// previous ones back afterwards.
class ScopedDisplayNumbers {
  public:
    explicit ScopedDisplayNumbers(const TDisplayNumbers& numbers) : saved_(DisplayNumbers) {
        DisplayNumbers = numbers;
    }
    ~ScopedDisplayNumbers() { DisplayNumbers = saved_; }
    ScopedDisplayNumbers(const ScopedDisplayNumbers&) = delete;
    ScopedDisplayNumbers& operator=(const ScopedDisplayNumbers&) = delete;

  private:
    TDisplayNumbers saved_;
};

// The separators German shows.
inline TDisplayNumbers germanNumbers() {
    return {",", "."};
}

// Settings with a decimal comma, as in much of Europe.
inline TFormatSettings commaSettings() {
    TFormatSettings settings;
    settings.DecimalSeparator = ",";
    settings.DateSeparator = ".";
    settings.ShortDateFormat = "dd.mm.yyyy";
    return settings;
}
