/*
 * Evaluates the threshold factor for one frequency.
 */
#include "core/document/analysispara.h"

#include <cmath>

#include "core/base/notgiven.h"

double TAnalysisPara::Factor(double frequency) const {
    // Negated so that NaN is turned away too.
    if (!(frequency > 0.0))
        return NotGiven();
    return std::pow((std::log10(frequency) * (B - A) + (7.0 * A - B)) / 6.0, C);
}
