#pragma once
// Serves the driver port's C table from a bus, in-process for tests and from the loadable module.
#include <memory>

#include "emulator/bus.h"
#include "platform/drivertable.h"

namespace Marlix::Emulator {

// The table keeps the bus alive until the port destroys the table.
MarlixDriverTable driverTableFor(std::shared_ptr<Bus> bus);

}  // namespace Marlix::Emulator
