#pragma once
#include <cmath>

namespace Marlix {

// The value in whole steps of 1 / stepsPerUnit, halves rounded away from zero.
inline double roundedToSteps(double value, double stepsPerUnit) {
    return std::round(value * stepsPerUnit) / stepsPerUnit;
}

}  // namespace Marlix
