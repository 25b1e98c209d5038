#pragma once
// The state of one display of the analysis page: its two axes as the chart panel shows them, and
// the report image the report window made of it. The analysis file keeps the axes.
#include <cstdint>
#include <string>

struct TChartPara {
    std::uint8_t LeftLog = 0;
    double LeftMin = 0.0;
    double LeftMax = 0.0;
    std::uint8_t BottomLog = 0;
    double BottomMin = 0.0;  // Hz
    double BottomMax = 0.0;  // Hz
    std::string ImageFile;
};
