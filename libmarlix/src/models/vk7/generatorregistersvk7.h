#pragma once
// The VK7 generator's FPGA registers and the addresses of its chips on the controller's I2C bus.
#include <cstdint>

namespace Marlix::GeneratorRegisterVK7 {

constexpr std::uint16_t kState = 18;         // bit 1: idle
constexpr std::uint16_t kOutputEnable = 70;
constexpr std::uint16_t kControl = 71;       // 0 stop, 1 idle, 0x82 upload, bit 7 run
constexpr std::uint16_t kClockDivider = 73;  // 32 bits, divider less one
constexpr std::uint16_t kSampleCount = 77;   // 32 bits
constexpr std::uint16_t kPeriodLength = 81;  // 32 bits, less one
constexpr std::uint16_t kBurstCountLow = 85;  // 16 bits
constexpr std::uint16_t kTriggerOutputs87 = 87;
constexpr std::uint16_t kTriggerInputs = 88;
constexpr std::uint16_t kTriggerOutputs89 = 89;
constexpr std::uint16_t kTriggerInputKinds = 90;
constexpr std::uint16_t kBurstLength = 113;  // 32 bits, less two
constexpr std::uint16_t kSubMode = 117;
constexpr std::uint16_t kOutputInvert = 118;
constexpr std::uint16_t kBurstCountHigh = 121;  // 16 bits
constexpr std::uint16_t kManualTrigger = 124;

constexpr std::uint8_t kControlStop = 0;
constexpr std::uint8_t kControlIdle = 1;
constexpr std::uint8_t kControlUpload = 0x82;

constexpr std::uint16_t kConverterAddress = 0x1F;
constexpr std::uint16_t kExpanderAddress = 0x20;
constexpr std::uint8_t kExpanderRangeSwitch = 2;
constexpr std::uint8_t kExpanderRelay = 3;

}  // namespace Marlix::GeneratorRegisterVK7
