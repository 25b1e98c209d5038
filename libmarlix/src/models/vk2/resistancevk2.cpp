/*
 * Converts between ohms and converter volts; the second formula is the first solved for ohms, so
 * both must change together.
 */
#include "models/vk2/resistancevk2.h"

namespace Marlix {

double voltsForOhmsVK2(const ResistanceNetworkVK2& c, double ohms) {
    return c[0] * c[3] * (2 * c[2] + ohms) / (2 * (c[1] * c[3] + c[1] * c[2] + c[2] * c[3]) + ohms * (c[1] + c[3]));
}

double ohmsForVoltsVK2(const ResistanceNetworkVK2& c, double volts) {
    const double ohms = -2 * (c[1] * c[2] * volts + c[1] * c[3] * volts + c[2] * c[3] * volts - c[0] * c[2] * c[3]) /
                        (c[1] * volts + c[3] * volts - c[0] * c[3]);
    // NaN fails the comparison and reads 0 too.
    return ohms > 0 ? ohms : 0.0;
}

}  // namespace Marlix
