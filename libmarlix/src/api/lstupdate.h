#pragma once

namespace Marlix::Api {

// How long LstUpdate waits for instruments that were just given their firmware to come back.
inline constexpr double kFirmwareArrivalTimeoutSeconds = 10.0;
// Tests shorten the wait.
void setFirmwareArrivalTimeout(double seconds) noexcept;

}  // namespace Marlix::Api
