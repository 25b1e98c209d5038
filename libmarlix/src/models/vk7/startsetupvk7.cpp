/*
 * Turns the settings into the packet and register writes of a start, in two steps. prepareStartVK7
 * fixes the clock mode, front ends, gain words and counts; finishStartVK7 takes that result
 * together with a second state, which holds the sample frequency and the source voltages, and
 * encodes it. Within the first step the channels depend on the clock mode, option level and test
 * pass, so these are set before them.
 */
#include "models/vk7/startsetupvk7.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include "base/byteorder.h"
#include "hardware/oscilloscopeinfo.h"
#include "models/vk7/oscilloscopeinfovk7.h"
#include "models/vk7/phasesvk7.h"
#include "models/vk7/triggerblockvk7.h"

namespace Marlix {
namespace {

constexpr double kConnectionTestFrequency = 1e7;
// Leaves 17 bytes per block: a longer one would run into the second block or into byte 53, the
// interleave count.
constexpr std::size_t kTriggerBlockOffsets[2] = {19, 36};

// Packet byte 1.
constexpr std::uint8_t kFlagStream = 0x01;
constexpr std::uint8_t kFlagArmedOneSegment = 0x02;
constexpr std::uint8_t kFlagCombiMember = 0x10;
constexpr std::uint8_t kFlagCombiMaster = 0x20;
constexpr std::uint8_t kFlagResistanceTest = 0x40;

// Register 0x61.
constexpr std::uint32_t kTimeOutMin = 2;
constexpr double kTimeOutMax = 0x7FFFFFFF;
// The largest finite time-out stays below this value, so a long one is not taken for an endless
// one.
constexpr std::uint32_t kTimeOutForever = 0x80000000;

const OscilloscopeChannelSettings* channelSettings(const OscilloscopeSettings& settings, std::size_t channel) {
    return channel < settings.channelSettings.size() ? settings.channelSettings[channel] : nullptr;
}

// Reads the clock mode, option level and test pass already set in prepared, and passes its gain
// words on to be updated for this channel.
ChannelStartVK7 prepareChannel(const OscilloscopeChannelSettings& c, std::size_t ch, PreparedStartVK7& prepared,
                               const OscilloscopeCalibrationVK7& calibration) {
    const std::uint16_t level = prepared.ohmOptionLevel;
    const bool test = prepared.connectionTestPass != 0;
    const bool resistance = c.coupling == kCouplingResistance;
    ChannelStartVK7 out;
    out.enabled = true;
    out.frontEnd = frontEndVK7(c, level, prepared.connectionTestPass);
    applyGainWordVK7(calibration, prepared.clockMode, ch, out.frontEnd.voltsRange, prepared.gainWords);
    out.offsetCode = calibration.channels[ch].offsetCodes.at(prepared.clockMode).at(out.frontEnd.voltsRange);
    // Level 1 gets no divider. Level 2 gets one with 0 V passed as the level-3 source; level 3
    // uses the wanted voltage, which finishStartVK7 later replaces.
    if (!test && resistance && level >= 2) {
        const auto& bytes = calibration.channels[ch].ohmCalibration;
        const auto mapping = ohmRangeMappingVK7(level, c.rangeIndex);
        const double ohms = ohmRangesVK7(level).at(c.rangeIndex);
        if (level > 2)
            out.ohmSourceVolts = ohmSourceVoltsWantedVK7(bytes, ohms, mapping);
        out.ohmDivider = ohmDividerVK7(level, bytes, ohms, mapping, out.ohmSourceVolts.value_or(0.0));
    }
    out.couplingWord = test && resistance ? 0 : c.coupling;
    // A connection test reports the volts range it measures on.
    out.rangeIndex = test ? out.frontEnd.voltsRange : c.rangeIndex;
    return out;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    // Division truncates toward zero, which is already the ceiling for a negative a, so just a
    // positive a with a remainder adds 1: 17 / 8 gives 3, -17 / 8 gives -2. b must be positive.
    return a / b + ((a % b != 0 && a > 0) ? 1 : 0);
}

std::uint32_t timeOutGranules(const OscilloscopeSettings& settings, const PreparedStartVK7& prepared, double frequency,
                              std::uint32_t granule) {
    // Seconds become granules: 1 ms at 10 MHz with a granule of 8 gives 1250. -1 means forever; 0
    // and other negative values give the minimum, as does a start that does not ignore the
    // hold-off.
    const double t = settings.triggerTimeOut;
    if (!prepared.counts.ignoreHoldOff)
        return kTimeOutMin;
    if (t > 0) {
        // Clamped before it becomes an integer: a long time-out must not wrap to a short one.
        const double n = std::round(frequency / granule * t);
        // A NaN would pass through std::clamp, and converting it to an integer is undefined, hence
        // the separate test.
        return std::isnan(n) ? kTimeOutMin : static_cast<std::uint32_t>(std::clamp(n, double{kTimeOutMin}, kTimeOutMax));
    }
    return t == -1.0 ? kTimeOutForever : kTimeOutMin;
}

}  // namespace

double startSampleFrequencyVK7(const OscilloscopeSettings& settings) {
    return settings.connectionTest ? kConnectionTestFrequency : settings.sampleFrequency;
}

PreparedStartVK7 prepareStartVK7(const OscilloscopeSettings& settings, const StartStateVK7& state) {
    const auto& calibration = *state.calibration;
    PreparedStartVK7 out;
    out.ohmOptionLevel = calibration.ohmOptionLevel;
    // Pass 0 stands for no test, so a test whose state is still 0 starts at pass 1.
    if (settings.connectionTest)
        out.connectionTestPass = state.connectionTestState == 0 ? 1 : state.connectionTestState;
    out.clockMode = clockModeVK7(settings, state.clockMode);
    out.resolutionIndex = effectiveResolutionIndexVK7(settings);
    out.resolutionBits = effectiveResolutionBitsVK7(settings);
    out.enabledMask = enabledChannelMaskVK7(settings);
    out.clockModeRegisters = clockModeRegistersVK7(out.clockMode, out.resolutionBits);
    for (std::size_t ch = 0; ch < out.channels.size(); ++ch) {
        const auto* c = channelSettings(settings, ch);
        if (c == nullptr || !c->enabled)
            continue;
        out.channels[ch] = prepareChannel(*c, ch, out, calibration);
        // One delay covers both channels, so the longer one wins.
        out.settleMicroseconds =
            std::max(out.settleMicroseconds, settleDelayVK7(state.frontEndBytes[ch], out.channels[ch].frontEnd));
    }
    out.counts = countsVK7(settings, out.ohmOptionLevel);
    return out;
}

SetUpVK7 finishStartVK7(const OscilloscopeSettings& settings, const PreparedStartVK7& prepared,
                        const FinishStateVK7& state) {
    const bool test = prepared.connectionTestPass != 0;
    const bool block = settings.measureMode == kMeasureModeBlock;
    const std::uint32_t mode = prepared.clockMode;
    const auto& counts = prepared.counts;
    const bool channel0 = prepared.channels[0].enabled;
    const unsigned active = (channel0 ? 1u : 0u) + (prepared.channels[1].enabled ? 1u : 0u);
    const double frequency = state.sampleFrequency;
    SetUpVK7 out;
    auto& packet = out.packet;
    auto& registers = out.registers;

    // A connection test takes one segment whatever the settings say. The layout's granule and
    // single-channel flag steer most of the encoding below.
    out.memory = memoryLayoutVK7({counts.recordLength, active,
                                  static_cast<std::uint16_t>(test ? 1 : settings.segmentCount), block, mode,
                                  state.extraSamples});
    const bool single = out.memory.singleChannelInterleave;
    const std::uint32_t granule = out.memory.granule;

    const auto inputs = triggerInputMasksVK7(settings.triggerInputSettings);
    registers.push_back({0x44, 8, inputs.enabled});
    registers.push_back({0x45, 8, inputs.kind0});

    packet[0] = 0x05;
    std::uint8_t flags = 0;
    if (!block && !test)
        flags |= kFlagStream;
    out.triggerEvent = counts.ignoreHoldOff && out.memory.segments == 1;
    if (out.triggerEvent)
        flags |= kFlagArmedOneSegment;
    // Position 0 is the master and carries both bits, 0x30; other members carry 0x10.
    if (!test && state.combiMode)
        flags |= kFlagCombiMember | (state.combiPosition == 0 ? kFlagCombiMaster : 0);
    if (test && prepared.ohmOptionLevel > 2)
        flags |= kFlagResistanceTest;
    packet[1] = flags;

    // Signed, so that a negative trigger offset or many pre-samples do not wrap on the way. 1000
    // samples with a granule of 8 give 125 granules, plus 16, or plus 20 with a trigger input
    // enabled.
    const std::int64_t postSamples = static_cast<std::int64_t>(state.recordLength) + counts.triggerOffset -
                                     counts.preSampleCount;
    writeLE32(std::span(packet).subspan(10),
              static_cast<std::uint32_t>(ceilDiv(postSamples, granule) + (inputs.enabled != 0 ? 20 : 16)));
    // Added before the division, so it can carry the hold-off into the next granule: with two
    // channels in mode 1 and a granule of 8, 1000 + 12 gives 126 rather than 125.
    const std::uint64_t memoryTail = single ? (mode == 0 ? 0 : 8) : (mode == 1 ? 12 : 16);
    writeLE32(std::span(packet).subspan(6),
              static_cast<std::uint32_t>((counts.holdOffCount + memoryTail) / granule + (state.combiMode ? 32 : 0)));

    // A test in another clock mode computes its phases from the frequency like a normal start. A
    // single-channel layout without channel 0 means that channel 1 is the one in use.
    const PhaseSetupVK7 phases = test && mode == 0
                                     ? connectionTestPhaseSetupVK7()
                                     : phaseSetupVK7({mode, frequency, single, single && !channel0});
    out.clockDivider = phases.divider;
    writeLE32(std::span(packet).subspan(2), phases.periodsMinusOne);
    packet[53] = phases.interleaveCountMinusOne;
    std::copy(phases.rowHead.begin(), phases.rowHead.end(), packet.begin() + 54);
    std::copy(phases.nibbles.begin(), phases.nibbles.end(), packet.begin() + 58);
    registers.push_back({0x69, 32, phases.rowTail});
    registers.push_back({0x6D, 8, phases.phaseMask});
    if (state.combiMode)
        registers.push_back({0x6E, 8, single ? 8u : 4u});

    packet[18] = static_cast<std::uint8_t>(((inputs.enabled & 0x07) != 0 ? 0x20 : 0) |
                                           ((inputs.enabled & 0xE0) != 0 ? 0x40 : 0) | (state.combiMode ? 0x10 : 0));

    // A channel without settings keeps the idle block; a disabled one that has settings still gets
    // its block from triggerBlockVK7.
    std::array<TriggerBlockVK7, 2> blocks{idleTriggerBlockVK7(), idleTriggerBlockVK7()};
    for (std::size_t ch = 0; ch < blocks.size(); ++ch) {
        const auto* c = channelSettings(settings, ch);
        if (c == nullptr)
            continue;
        TriggerRequestVK7 request{counts.ignoreHoldOff && block, single, frequency, prepared.channels[ch].ohmDivider};
        // The divider was prepared with the wanted voltage; the thresholds must follow the one in
        // the finish state.
        if (request.ohmDivider && prepared.ohmOptionLevel > 2)
            request.ohmDivider->sourceVolts = state.ohmSourceVolts[ch];
        blocks[ch] = triggerBlockVK7(*c, request);
    }
    // The other channel's block becomes a copy of the active one's, so both trigger alike; the
    // condition codes written below come from these copies too.
    if (single) {
        const std::size_t source = channel0 ? 0 : 1;
        blocks[1 - source] = blocks[source];
    }
    for (std::size_t ch = 0; ch < blocks.size(); ++ch)
        std::copy(blocks[ch].bytes.begin(), blocks[ch].bytes.end(), packet.begin() + kTriggerBlockOffsets[ch]);

    // Mode in bits 0 and 1, enabled channels in 2 and 3, 8-bit samples in 4: mode 1 with both
    // channels at 8 bits gives 0x1D.
    packet[62] = static_cast<std::uint8_t>((mode & 3) | (prepared.enabledMask & 3) << 2 |
                                           (prepared.resolutionBits == 8 ? 0x10 : 0));
    if (!block)
        writeLE16(std::span(packet).subspan(16), state.maxPacketSize);

    registers.push_back({0x61, 32, timeOutGranules(settings, prepared, frequency, granule)});
    registers.push_back({0x5B, 16, out.memory.segments});
    registers.push_back({0x5D, 32, out.memory.memoryLength / 4});
    registers.push_back({0x6F, 8, blocks[0].conditionCode});
    registers.push_back({0x70, 8, blocks[1].conditionCode});
    registers.push_back({0x78, 8, 1});
    return out;
}

}  // namespace Marlix
