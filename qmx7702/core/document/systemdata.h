#pragma once
// The system-wide parameters: sampling parameters of the sweep engine and analysis parameters of
// the spike filter.
#include <memory>

#include "core/document/analysispara.h"
#include "core/document/samplingpara.h"

struct TSystemData {
    TSamplingPara SamplingPara;
    TAnalysisPara AnalysisPara;
};

// Created and freed by the main window; the device thread reads the sampling parameters through
// it at every step of a run.
extern std::unique_ptr<TSystemData> SystemData;
