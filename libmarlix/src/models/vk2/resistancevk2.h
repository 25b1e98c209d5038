#pragma once
// The VK2's resistance network per channel, c0 to c3 from the EEPROM: the volts an input of R ohms
// puts on the converter, and back.
#include <array>

namespace Marlix {

using ResistanceNetworkVK2 = std::array<double, 4>;  // c0 to c3

double voltsForOhmsVK2(const ResistanceNetworkVK2& c, double ohms);
// Negative results read 0.
double ohmsForVoltsVK2(const ResistanceNetworkVK2& c, double volts);

}  // namespace Marlix
