#pragma once
// The user's choice for one trigger input or output. The owner's settings block points at these
// pairs and the hardware reads them there, so their layout is fixed.
#include <cstdint>

namespace Marlix {

struct TriggerInputSettings {
    bool enabled = false;
    std::int32_t kind = 0;  // trigger kind index, 13 for none
};

struct TriggerOutputSettings {
    bool enabled = false;
    std::int32_t event = 0;  // event index, 6 for none
};

}  // namespace Marlix
