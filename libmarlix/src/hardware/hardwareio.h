#pragma once
// The numbered requests behind the exported device I/O function. Each hardware layer answers its
// own ids and hands the rest to the layer below.
#include <cstdint>

namespace Marlix {

enum HardwareIoResult : std::uint32_t {
    IO_OK = 0,
    IO_FAILED = 1,  // value not available, or the operation failed
    IO_NOT_SUPPORTED = 2,
    IO_INVALID_ARGUMENT = 4,
    IO_BUFFER_TOO_SMALL = 5,
};

constexpr std::uint32_t HW_IO_GENERATOR_CUTOFF_TABLE = 7;
constexpr std::uint32_t HW_IO_GENERATOR_GAIN_FACTOR = 8;
constexpr std::uint32_t HW_IO_GENERATOR_SET_GAIN_FACTOR = 9;
constexpr std::uint32_t HW_IO_GENERATOR_OUTPUT_LIMIT = 10;
constexpr std::uint32_t HW_IO_FPGA_VERSION = 20;
constexpr std::uint32_t HW_IO_PCB_VERSION = 21;
constexpr std::uint32_t HW_IO_VERIFY_VERSION = 76;
constexpr std::uint32_t HW_IO_VERIFY_DATA = 77;
constexpr std::uint32_t HW_IO_VERIFY_DATA_SIZE = 78;
constexpr std::uint32_t HW_IO_VERIFY_TYPE = 79;
constexpr std::uint32_t HW_IO_VALUE_PAIR_COUNT = 0x40003;
constexpr std::uint32_t HW_IO_VALUE_PAIRS = 0x40004;
constexpr std::uint32_t HW_IO_EWAR_VALUE = 0x40005;
constexpr std::uint32_t HW_IO_NAME_SUFFIX = 0x2000009;

}  // namespace Marlix
