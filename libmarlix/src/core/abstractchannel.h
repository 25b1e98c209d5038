/*
 * Holds a channel's index, fixed at construction, behind a getter that derived classes can
 * override. Copying is disabled, and the virtual destructor allows deletion through this base.
 */
#pragma once
// Base of a device's channels.
#include <cstdint>

#include "base/zeromemoryonnew.h"

namespace Marlix {

class AbstractChannel : public Common::ZeroMemoryOnNew {
  public:
    explicit AbstractChannel(std::uint16_t index) : index_(index) {}
    virtual ~AbstractChannel() = default;
    AbstractChannel(const AbstractChannel&) = delete;
    AbstractChannel& operator=(const AbstractChannel&) = delete;

    virtual std::uint16_t getIndex() const { return index_; }

  private:
    std::uint16_t index_;
};

}  // namespace Marlix
