/*
 * Derives a Blowfish key and initial vector from a passphrase, then runs CBC decryption in place
 * on the destination. The source bytes are moved there first, so deciphered blocks and the
 * untouched tail share one buffer. Key and vector are derived anew on each call.
 */
#include "cipher/passphrasecipher.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/modes.h>
#include <cryptopp/ripemd.h>

#include <cstring>

namespace Marlix {
namespace {

struct PassphraseKey {
    std::array<std::uint8_t, kRipemd256Size> key{};
    std::array<std::uint8_t, kPassphraseCipherBlockSize> iv{};
};

PassphraseKey keyOf(std::string_view passphrase) {
    PassphraseKey out;
    std::uint32_t size = 0;
    ripemd256OfString(passphrase.data(), static_cast<std::uint32_t>(passphrase.size()), out.key.data(), &size);
    CryptoPP::BlowfishEncryption blowfish(out.key.data(), out.key.size());
    blowfish.ProcessBlock(kPassphraseCipherBlock.data(), out.iv.data());
    return out;
}

}  // namespace

void decipherWithPassphrase(std::string_view passphrase, const std::uint8_t* source, std::uint32_t length,
                            std::uint8_t* destination, std::uint32_t* outLength) {
    // A move rather than a copy, so the two buffers may also partly overlap.
    if (source != destination && length > 0)
        std::memmove(destination, source, length);
    if (outLength != nullptr)
        *outLength = length;
    // With length 21 this is 21 - 5 = 16: two blocks are deciphered and the last 5 bytes stay as
    // copied.
    const std::uint32_t whole = length - length % kPassphraseCipherBlockSize;
    if (whole == 0)
        return;
    const PassphraseKey key = keyOf(passphrase);
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Decryption mode(key.key.data(), key.key.size(), key.iv.data());
    mode.ProcessData(destination, destination, whole);
}

void ripemd256OfString(const char* text, std::uint32_t length, std::uint8_t* digest, std::uint32_t* digestLength) {
    CryptoPP::RIPEMD256 hash;
    hash.CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(text), length);
    if (digestLength != nullptr)
        *digestLength = kRipemd256Size;
}

}  // namespace Marlix
