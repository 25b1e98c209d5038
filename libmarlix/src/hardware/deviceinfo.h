#pragma once
// Identity of an instrument. The hardware layers fill it while the object is built; afterwards it
// does not change and is read without a lock.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Marlix {

struct DeviceInfo {
    std::uint32_t serialNumber = 0;
    std::string name;
    std::string nameShort;
    std::string nameSuffix;             // appended to both names by the name queries
    std::uint32_t calibrationDate = 0;  // year << 16 | month << 8 | day
    std::string calibrationToken;
    std::uint32_t productId = 0;
    std::uint32_t vendorId = 0;
    std::uint64_t driverVersion = 0;  // four 16-bit words, major highest
    std::uint64_t firmwareVersion = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> valuePairs;
    std::uint32_t fpgaVersionHigh = 0;
    std::uint32_t fpgaVersionLow = 0;
    std::uint16_t pcbVersionMajor = 0;
    std::uint16_t pcbVersionMinor = 0;
    std::uint8_t ewarValue = 0;
};

}  // namespace Marlix
