#pragma once
// The process-wide objects of the measurement core, owned by the main window: created when it is
// created and freed when it is destroyed, each in its fixed order.
#include <memory>

#include "core/sweep/vk7abstract.h"

// DataProcessing, TestData, AnalysisData, FactCalibrationData, ZeroCalibrationData, SystemData,
// Transform, then DevThread on the instrument, posting library notices to window. The device
// thread is suspended in standby when this returns.
void CreateProgramGlobals(std::unique_ptr<TVK7Abstract> instrument, TNotifyWindow window);

// The device thread first (it ends its run and releases the instrument), then the others in the
// reverse order of their creation. CurrentMeasurement, which points into the test document, is
// cleared with it.
void FreeProgramGlobals();
