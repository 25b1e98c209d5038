/*
 * Fixes the passphrase for the life of the process at the first call, and deciphers with it using
 * the body as both source and destination.
 */
#include "models/vk2/eepromciphervk2.h"

#include <cstdlib>

#include "cipher/passphrasecipher.h"

namespace Marlix {

const std::string& passphraseVK2() {
    static const std::string passphrase = [] {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        const char* setting = std::getenv(std::string(kPassphraseVariableVK2).c_str());
        return std::string(setting != nullptr ? std::string_view(setting) : kBuiltInPassphraseVK2);
    }();
    return passphrase;
}

void decipherBodyVK2(std::uint8_t* body, std::uint32_t length) {
    std::uint32_t out = 0;
    decipherWithPassphrase(passphraseVK2(), body, length, body, &out);
}

}  // namespace Marlix
