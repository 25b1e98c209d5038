#pragma once
// The public-key step that recovers signed instrument data. The library only ever verifies: there is
// no encryption here.
#include <cstdint>
#include <optional>
#include <string_view>

#include <cryptopp/integer.h>

namespace Marlix {

class RSA {
  public:
    // An empty text leaves that half unset.
    explicit RSA(std::string_view modulusHex = {}, std::string_view exponentHex = {});
    virtual ~RSA() = default;

    // k becomes half the number of digits after the leading zeros, rounded up. A text that is not
    // hexadecimal leaves the modulus unset.
    void setModulus(std::string_view hex);
    void setExponent(std::string_view hex);
    std::uint16_t blockLength() const { return k_; }

    // Recovers the joined payloads of a message of PKCS #1 type-2 blocks. False, with outputLength 0,
    // when any block fails or the payloads would not fit into the outputLength bytes given.
    bool decode(const std::uint8_t* data, std::uint32_t length, std::uint8_t* output,
                std::uint32_t* outputLength) const;

  private:
    std::optional<CryptoPP::Integer> exponent_;
    std::optional<CryptoPP::Integer> modulus_;
    std::uint16_t k_ = 0;
};

// The payload length copied into destination, or -1 when the block is not of type 2 with at least
// 8 padding bytes or its payload exceeds the room.
int unpadPkcs1Type2(std::uint8_t* destination, std::uint32_t room, const std::uint8_t* block, std::uint32_t length);

// Whole text of hexadecimal digits, not empty.
bool isHexText(std::string_view text);

}  // namespace Marlix
