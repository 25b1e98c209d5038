#pragma once
// A measurement prompt that always starts.
#include <cstdint>

#include "core/sweep/measurement.h"

class TStartPrompt : public TMeasPrompt {
  public:
    bool Execute(std::uint8_t, bool) override { return true; }
    bool UseLast() const override { return false; }
};
