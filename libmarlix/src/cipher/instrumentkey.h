#pragma once
// The public key that instrument data must be signed with. Built in is our own test key; the
// environment variable LIBMARLIX_INSTRUMENT_KEY ("modulus:exponent", both hexadecimal) replaces it.
#include <string>
#include <string_view>

namespace Marlix {

inline constexpr std::string_view kInstrumentKeyVariable = "LIBMARLIX_INSTRUMENT_KEY";
inline constexpr std::string_view kBuiltInKeyModulus = "00917527F394F7BD8E57ED83DB03FCEC358CDA6F61668C54CDF4C420579C783277";
inline constexpr std::string_view kBuiltInKeyExponent = "10001";

struct InstrumentKey {
    std::string modulus;
    std::string exponent;
    // False for a setting that is not two hexadecimal texts: then no signature passes.
    bool usable = false;
};

// Read once, on first use.
const InstrumentKey& instrumentKey();
// The key a setting names; nothing set gives the built-in key.
InstrumentKey parseInstrumentKey(const char* setting);

}  // namespace Marlix
