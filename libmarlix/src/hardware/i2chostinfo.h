#pragma once
// What an I2C host offers. The model fills it while it is built; afterwards it is only read.
#include <cstdint>
#include <memory>
#include <vector>

namespace Marlix {

struct I2CHostInfo {
    // 7-bit addresses of the instrument's own devices, which callers may not reach; null when none.
    std::unique_ptr<std::vector<std::uint16_t>> internalAddresses;
    double speedMax = 0.0;  // Hz
};

}  // namespace Marlix
