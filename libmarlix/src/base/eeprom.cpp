#include "base/eeprom.h"

#include <utility>

#include "base/ownedbytes.h"

namespace Marlix {

void AbstractEeprom::setData(const std::uint8_t* bytes, std::uint32_t length) {
    Common::assignBytes(data_, bytes, length);
    parse();
}

void EepromIFF::setRoot(std::unique_ptr<IffChunk> chunk) {
    if (chunk.get() == root_.get()) {
        // Already owned as the root; a second owner would free it twice.
        static_cast<void>(chunk.release());
        return;
    }
    root_ = std::move(chunk);
}

std::uint32_t EepromIFF::serializedSize() const {
    return root_ ? root_->serializedSize() : 0;
}

void EepromIFF::parse() {
    root_.reset();
    root_ = IffChunk::parse(data(), size());
}

}  // namespace Marlix
