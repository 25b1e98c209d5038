// The emulated VK8's reading of a set-up block. The input is the converter clock (first byte, low
// seven bits: 1 GHz, 500 MHz, 200 MHz or none; its top bit: the instrument is a combination's member),
// the converter mode (second byte; 6 and up: none), the input selects X
// and Y, the four channel units' front ends {u32 control word, u16 offset}, then the block, of any
// length. A reading is a measurement the instrument can run; a stream's slots send each active
// channel an equal share, or are refused with a reason.
#include <cmath>
#include <string>

#include "emulator/vk8/vk8setupreading.h"
#include "emulator/vk8/vk8stream.h"
#include "support/fuzzsupport.h"

using namespace Marlix::Emulator;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr double kClocks[] = {1e9, 5e8, 2e8};
    static constexpr Vk8ConverterMode kModes[] = {{0, 8, 1, 0}, {1, 8, 2, 0}, {2, 8, 4, 0},
                                                  {3, 12, 1, 1}, {4, 12, 2, 1}, {5, 14, 4, 0}};
    Fuzz::Input input{data, size};
    Vk8SetUpInputs inputs;
    const auto clockByte = input.take<std::uint8_t>();
    if (const auto clock = clockByte & 0x7F; clock < 3)
        inputs.converterClock = kClocks[clock];
    inputs.combinationMember = (clockByte & 0x80) != 0;
    if (const auto mode = input.take<std::uint8_t>(); mode < 6)
        inputs.converterMode = kModes[mode];
    inputs.inputSelects = {input.take<std::uint16_t>(), input.take<std::uint16_t>()};
    for (Vk8FrontEnd& frontEnd : inputs.frontEnds) {
        frontEnd.controlWord = input.take<std::uint32_t>();
        frontEnd.offset = input.take<std::uint16_t>();
    }
    inputs.block = {input.data, input.size};

    std::string error;
    const auto reading = readVk8SetUp(inputs, error);
    if (!reading) {
        Fuzz::Require(!error.empty(), "a refused set-up says why");
        return 0;
    }
    Fuzz::Require(std::isfinite(reading->sampleFrequency) && reading->sampleFrequency > 0 &&
                      reading->sampleFrequency <= reading->converterClock,
                  "the sample frequency is one the converter clock can give");
    Fuzz::Require(reading->resolutionBits == 8 || reading->resolutionBits == 12 || reading->resolutionBits == 14 ||
                      reading->resolutionBits == 16,
                  "a resolution the converter has");
    std::uint32_t enabled = 0;
    for (const Vk8ChannelReading& channel : reading->channels) {
        if (!channel.enabled)
            continue;
        ++enabled;
        Fuzz::Require(!channel.lanes.empty(), "an enabled channel has converter lanes");
        Fuzz::Require(channel.rangeVolts || reading->combiSync, "an enabled channel has a range");
    }
    Fuzz::Require(enabled == reading->activeCount, "the active count is the enabled channels'");
    // A combination's member may measure nothing, but still triggers and completes with the others,
    // or runs its stream on their clock.
    Fuzz::Require(enabled >= 1 || inputs.combinationMember, "a channel is active, or a combination's member runs");
    Fuzz::Require(reading->granularity * enabled <= 8 && reading->granularity >= 2, "granules of 8, 4 or 2 samples");
    if (!reading->stream)
        return 0;
    const auto slots = vk8StreamSlots(*reading, error);
    if (!slots) {
        Fuzz::Require(!error.empty(), "refused stream slots say why");
        return 0;
    }
    Fuzz::Require(!slots->empty() && slots->size() % enabled == 0 && slots->size() <= 8, "whole shares of the slots");
    for (const std::uint8_t channel : *slots)
        Fuzz::Require(channel < reading->channels.size() && reading->channels[channel].enabled,
                      "a stream slot of an active channel");
    return 0;
}
