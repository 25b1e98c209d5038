#pragma once
// What a VK7 measurement start sets, computed from the settings and the instrument's state so that
// the start itself only writes it. The first half is what a prepare-only start puts in place; the
// second half, after any stream scaling, gives the set-up packet and the FPGA writes around it.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "hardware/oscilloscopesettings.h"
#include "models/vk7/clockmodevk7.h"
#include "models/vk7/countsvk7.h"
#include "models/vk7/frontendvk7.h"
#include "models/vk7/ohmsourcevk7.h"
#include "models/vk7/oscilloscopecalibrationvk7.h"

namespace Marlix {

constexpr std::size_t kSetUpPacketSizeVK7 = 63;

struct StartStateVK7 {
    const OscilloscopeCalibrationVK7* calibration = nullptr;
    std::uint32_t clockMode = 0;
    std::uint32_t connectionTestState = 0;  // 0 none, 1 first pass, 2 second pass
    std::array<std::uint8_t, 2> frontEndBytes{};  // as last written
};

struct ChannelStartVK7 {
    bool enabled = false;
    FrontEndVK7 frontEnd;
    std::uint16_t offsetCode = 0;
    std::optional<double> ohmSourceVolts;  // level 3: what the source converter should give
    // Resistance channels at option levels 2 and 3; at level 3 with the source voltage wanted.
    std::optional<OhmDividerVK7> ohmDivider;
    std::uint32_t couplingWord = 0;
    std::uint32_t rangeIndex = 0;
};

struct PreparedStartVK7 {
    std::uint32_t clockMode = 0;
    std::uint32_t connectionTestPass = 0;  // 0: a measurement
    std::uint16_t ohmOptionLevel = 0;
    std::uint32_t resolutionIndex = 0;
    std::uint8_t resolutionBits = 0;
    std::uint8_t enabledMask = 0;
    std::array<FpgaWriteVK7, 2> clockModeRegisters{};
    std::array<ChannelStartVK7, 2> channels{};
    std::array<std::uint32_t, 2> gainWords{};
    std::uint32_t settleMicroseconds = 0;
    CountsVK7 counts;
};

// std::runtime_error "Should not happen!" for a clock mode without calibration, std::out_of_range
// for a resistance range the option does not have.
PreparedStartVK7 prepareStartVK7(const OscilloscopeSettings& settings, const StartStateVK7& state);

// The sample frequency before stream scaling.
double startSampleFrequencyVK7(const OscilloscopeSettings& settings);

struct FinishStateVK7 {
    double sampleFrequency = 0.0;  // after stream scaling
    std::uint64_t recordLength = 0;  // after stream scaling
    std::uint32_t extraSamples = 248;  // of the verification block
    bool combiMode = false;
    std::uint32_t combiPosition = 0;  // 0: the master
    std::array<double, 2> ohmSourceVolts{};  // as set by this start
    std::uint16_t maxPacketSize = 0;
};

struct SetUpVK7 {
    std::array<std::uint8_t, kSetUpPacketSizeVK7> packet{};
    std::vector<FpgaWriteVK7> registers;  // in the order they are written, all before the packet
    MemoryLayoutVK7 memory;
    std::optional<std::uint32_t> clockDivider;  // none: keep the last one
    bool triggerEvent = false;                  // the instrument raises the trigger event
};

// std::runtime_error "Should not happen!" or "Trigger kind not supported!" for a trigger the
// tables do not have.
SetUpVK7 finishStartVK7(const OscilloscopeSettings& settings, const PreparedStartVK7& prepared,
                        const FinishStateVK7& state);

}  // namespace Marlix
