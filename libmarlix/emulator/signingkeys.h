#pragma once
// RSA key pairs that sign the emulated instruments' EEPROM data. They are our own 256-bit test keys,
// made once with Crypto++ and kept here as text: trivial to factor, fixtures and not secrets. The test
// key's public half is the library's built-in key; the other key signs what the library must refuse
// unless it is given that key.
#include <string_view>

namespace Marlix::Emulator {

struct SigningKey {
    std::string_view modulus;
    std::string_view publicExponent;
    std::string_view privateExponent;
};

extern const SigningKey kTestSigningKey;
extern const SigningKey kOtherSigningKey;

}  // namespace Marlix::Emulator
