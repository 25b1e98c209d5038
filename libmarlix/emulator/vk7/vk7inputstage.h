#pragma once
// The emulated VK7's input stage is the shared one (inputstage.h); its cores, ranges and trims
// are what the VK7 gives it.
#include "emulator/inputstage.h"
#include "emulator/vk7/vk7scopemodel.h"

namespace Marlix::Emulator {

inline constexpr double kVk7NoiseBound = kNoiseBound;
using Vk7InputStageSettings = InputStageSettings;
using Vk7InputStage = InputStage;

}  // namespace Marlix::Emulator
