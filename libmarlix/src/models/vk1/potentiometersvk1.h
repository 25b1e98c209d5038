#pragma once
// The VK1 generator sets amplitude and offset with two ladders of digital potentiometers: a coarse
// code walks a ladder of calibrated steps and a fine potentiometer divides the step it stopped
// in. Each amplitude range has its own set of potentiometers, chosen by a target byte; while the
// set changes over, the old one is zeroed and a switch word between the two is written.
#include <array>
#include <cstdint>
#include <vector>

#include "models/vk1/generatorcalibrationvk1.h"

namespace Marlix {

// {0xF4, register, value, target}: one potentiometer register of the target's set.
using PotWriteVK1 = std::array<std::uint8_t, 4>;

constexpr std::uint8_t kPotTargetUnknownVK1 = 8;  // no set chosen yet

struct LadderSettingVK1 {
    std::int64_t fine = 0;
    std::uint32_t coarse = 0;
};

struct LevelSettingVK1 {
    std::uint8_t target = 0;  // 0 below 0.12 V, 6 below 1.2 V, 5 from 1.2 V up
    LadderSettingVK1 amplitude;
    LadderSettingVK1 offset;
};

// The potentiometer settings for an amplitude and offset in volts.
LevelSettingVK1 levelSettingVK1(const GeneratorCalibrationVK1& calibration, double amplitude, double offset);

// The change-over from the current target's set, then the amplitude potentiometers of the target's.
std::vector<PotWriteVK1> amplitudePotWritesVK1(std::int64_t fine, std::uint32_t coarse, std::uint8_t target,
                                               std::uint8_t currentTarget);
std::vector<PotWriteVK1> offsetPotWritesVK1(std::int64_t fine, std::uint32_t coarse, std::uint8_t target);

}  // namespace Marlix
