#pragma once
// The counters of the FX2 instruments are 16 bits wide: a rounded count keeps only its low 16 bits,
// as the register would.
#include <cstdint>

namespace Marlix {

// The low 16 bits of the quotient rounded half away from zero; 0 for a quotient that is negative or
// not finite.
std::uint16_t roundedLow16(double quotient);

}  // namespace Marlix
