#pragma once
// A combined instrument as the fake device source builds one: a removable item of its own serial
// number whose oscilloscope stands for the members' combined hardware, which it marks removed when it
// dies.
#include <cstdint>
#include <vector>

#include "device_test_support.h"

namespace Marlix::Fakes {

class FakeCombinedItem final : public device_test::FakeItem {
  public:
    // failConstruction: the build throws once the item's hardware exists, as a combined hardware that
    // cannot synchronise its members would.
    FakeCombinedItem(uint32_t serialNumber, std::vector<ObjectRef<AbstractHardwareOscilloscope>> members,
                     bool failConstruction);

    const std::vector<ObjectRef<AbstractHardwareOscilloscope>>& members() const { return members_; }

  private:
    const std::vector<ObjectRef<AbstractHardwareOscilloscope>> members_;
};

}  // namespace Marlix::Fakes
