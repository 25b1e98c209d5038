#pragma once
// What the models' memories sample: a level that holds, or a source from the instant a set-up
// starts it.
#include <memory>

#include "emulator/analoguepath.h"
#include "emulator/blockacquisition.h"

namespace Marlix::Emulator {

ChannelInput constantInput(double volts);

// Sets the source's origin to the start instant.
ChannelInput sourceInput(const std::shared_ptr<InputSource>& source, double origin, double sampleFrequency);

}  // namespace Marlix::Emulator
