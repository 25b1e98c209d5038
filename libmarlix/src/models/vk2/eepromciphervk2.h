#pragma once
// The passphrase the VK2's EEPROM bodies are enciphered under. Built in is "Qd7"; the environment
// variable LIBMARLIX_VK2_PASSPHRASE replaces it.
#include <cstdint>
#include <string>
#include <string_view>

namespace Marlix {

inline constexpr std::string_view kPassphraseVariableVK2 = "LIBMARLIX_VK2_PASSPHRASE";
inline constexpr std::string_view kBuiltInPassphraseVK2 = "Qd7";

// Read once, on first use.
const std::string& passphraseVK2();

// Deciphers a body in place: its whole 8-byte blocks, a shorter tail left as stored.
void decipherBodyVK2(std::uint8_t* body, std::uint32_t length);

}  // namespace Marlix
