#include "cipher/instrumentkey.h"

#include <cstdlib>

#include "cipher/rsa.h"

namespace Marlix {

InstrumentKey parseInstrumentKey(const char* setting) {
    if (setting == nullptr)
        return {std::string(kBuiltInKeyModulus), std::string(kBuiltInKeyExponent), true};
    const std::string_view text(setting);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return {};
    const std::string_view modulus = text.substr(0, colon);
    const std::string_view exponent = text.substr(colon + 1);
    // Never fall back to the built-in key: a mistyped setting must not quietly trust other data.
    if (!isHexText(modulus) || !isHexText(exponent))
        return {};
    return {std::string(modulus), std::string(exponent), true};
}

const InstrumentKey& instrumentKey() {
    static const InstrumentKey key = parseInstrumentKey(std::getenv(std::string(kInstrumentKeyVariable).c_str()));
    return key;
}

}  // namespace Marlix
