#pragma once
// Base of the verification objects, which predict the value a requested setting would really take
// without touching the instrument.
#include "base/refcountobject.h"

#include <cstdint>

namespace Marlix {

class AbstractHardwareVerify : public AbstractRefCountObject {
  public:
    // Each level adds to its base's version, so the number tells the caller which layout it sees.
    virtual std::uint32_t getVersion() const { return 2; }
    // The class's own data block; null and 0 when it has none.
    virtual const void* getData() const { return nullptr; }
    virtual std::uint32_t getDataSize() const { return 0; }
    virtual std::uint32_t getType() const { return typeCode_; }

  protected:
    explicit AbstractHardwareVerify(std::uint32_t typeCode) : typeCode_(typeCode) {}

  private:
    const std::uint32_t typeCode_;
};

}  // namespace Marlix
