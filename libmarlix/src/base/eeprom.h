#pragma once
// Holders of an instrument's EEPROM image. The USB layer fills one once; the instrument model
// then reads it for the life of the hardware object.
#include <cstdint>
#include <memory>

#include "base/buffer.h"
#include "base/iffchunk.h"
#include "base/refcountobject.h"

namespace Marlix {

class AbstractEeprom : public AbstractRefCountObject {
  public:
    AbstractEeprom() = default;

    // Stores a copy of the image, then decodes it. A decoding failure reaches the caller; the
    // bytes stay stored.
    void setData(const std::uint8_t* bytes, std::uint32_t length);
    const std::uint8_t* data() const { return data_.data(); }
    std::uint32_t size() const { return data_.count(); }

  protected:
    ~AbstractEeprom() override = default;
    // Decodes the image after it changed.
    virtual void parse() = 0;
    // For a parse that mends a field of the stored image.
    std::uint8_t* mutableData() { return data_.data(); }

  private:
    Common::Buffer<std::uint8_t> data_;
};

// An image that is one chunk tree, normally a container.
class EepromIFF : public AbstractEeprom {
  public:
    EepromIFF() = default;

    // Null before the first successful parse.
    IffChunk* root() const { return root_.get(); }
    // Takes the tree as the root; the image bytes are not touched.
    void setRoot(std::unique_ptr<IffChunk> chunk);
    // 0 without a root.
    std::uint32_t serializedSize() const;

  protected:
    ~EepromIFF() override = default;
    // Throws what IffChunk::parse throws and leaves no root then.
    void parse() override;

  private:
    std::unique_ptr<IffChunk> root_;
};

}  // namespace Marlix
