// The instrument key setting, "modulus:exponent" in hexadecimal, as the library parses it. A usable
// key is the two hexadecimal texts around the first colon, and nothing else is usable; a usable key
// decodes a signature block without reading or writing past it.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "cipher/instrumentkey.h"
#include "cipher/rsa.h"
#include "support/fuzzsupport.h"

namespace {

bool hexText(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Exponents beyond this take seconds per block by their nature; such a key is the operator's own.
constexpr std::size_t kDecodedExponentDigits = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The environment hands over a text that ends at its first NUL.
    const std::string setting(reinterpret_cast<const char*>(data), size);
    const Marlix::InstrumentKey key = Marlix::parseInstrumentKey(setting.c_str());
    const std::string_view text(setting.c_str());
    const std::size_t colon = text.find(':');
    const bool expected = colon != std::string_view::npos && hexText(text.substr(0, colon)) &&
                          hexText(text.substr(colon + 1));
    Fuzz::Require(key.usable == expected, "a key is usable exactly when it is two hexadecimal texts");
    if (!key.usable) {
        Fuzz::Require(key.modulus.empty() && key.exponent.empty(), "an unusable key carries no number");
        return 0;
    }
    Fuzz::Require(key.modulus == text.substr(0, colon) && key.exponent == text.substr(colon + 1),
                  "a usable key is the texts around the colon");
    if (key.exponent.size() > kDecodedExponentDigits)
        return 0;
    const Marlix::RSA rsa(key.modulus, key.exponent);
    std::array<std::uint8_t, 64> signature{};
    for (std::size_t i = 0; i < signature.size(); ++i)
        signature[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::array<std::uint8_t, 32> digest{};
    std::uint32_t length = digest.size();
    if (rsa.decode(signature.data(), signature.size(), digest.data(), &length))
        Fuzz::Require(length <= digest.size(), "a decoded digest fits where it was asked to go");
    return 0;
}
