#pragma once
// The frequency range that curves share, and the message shown when they share none.
#include <string>
#include <vector>

class TMeasConfig;

struct TCurveSpan {
    std::string Label;  // "1", "2" or the curve's title
    double Start = 0.0;
    double Stop = 0.0;
};

// "No common frequency range ..." with one line "label: start -- stop" per span.
std::string NoCommonRangeText(const std::vector<TCurveSpan>& spans);

// Whether the two sweeps overlap: the larger start lies below the smaller stop.
bool HaveCommonRange(const TMeasConfig& first, const TMeasConfig& second);
// The message for two sweeps, labelled "1" and "2".
std::string NoCommonRangeText(const TMeasConfig& first, const TMeasConfig& second);
