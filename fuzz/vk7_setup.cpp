// The emulated VK7's reading of a measurement set-up. The input is the clock chip's lock (first
// byte, low two bits: mode 0, 1, 3 or not locked; its top bit: register 119, the instrument is a
// combination's member), the two front-end bytes, the FPGA registers the start writes (4, 0x44,
// 0x45, 0x69, 0x6D, 0x61, 0x5B, 0x5D, 0x6F, 0x70 at their widths, little-endian) and then the
// packet, of any length. A reading is a measurement the instrument can run.
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "emulator/vk7/vk7setupreading.h"
#include "support/fuzzsupport.h"

using namespace Marlix::Emulator;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::Input input{data, size};
    Vk7SetUpInputs inputs;
    const auto firstByte = input.take<std::uint8_t>();
    const auto lockByte = firstByte & 3;
    if (lockByte != 2)
        inputs.clock = Vk7ClockLock{lockByte, false, lockByte == 0 ? 250e6 : 200e6};
    const bool combinationMember = (firstByte & 0x80) != 0;
    inputs.frontEndBytes = {input.take<std::uint8_t>(), input.take<std::uint8_t>()};
    std::map<std::uint16_t, std::uint8_t> registers;
    const std::pair<std::uint16_t, int> layout[] = {{4, 1},    {0x44, 1}, {0x45, 1}, {0x69, 4}, {0x6D, 1},
                                                    {0x61, 4}, {0x5B, 2}, {0x5D, 4}, {0x6F, 1}, {0x70, 1}};
    for (const auto& [address, width] : layout)
        for (int i = 0; i < width; ++i)
            registers[static_cast<std::uint16_t>(address + i)] = input.take<std::uint8_t>();
    registers[119] = combinationMember ? 1 : 0;
    inputs.registers = &registers;
    inputs.packet = {input.data, input.size};

    std::string error;
    const auto reading = readVk7SetUp(inputs, error);
    if (!reading) {
        Fuzz::Require(!error.empty(), "a refused set-up says why");
        return 0;
    }
    const Measurement& measurement = reading->measurement;
    Fuzz::Require(reading->divider >= 1, "the divider counts base-clock periods");
    Fuzz::Require(std::isfinite(measurement.sampleFrequency) && measurement.sampleFrequency > 0 &&
                      measurement.sampleFrequency <= 500e6,
                  "the sample frequency is one the clock can give");
    Fuzz::Require(reading->granule == 4 || reading->granule == 8, "a granule is 4 or 8 samples");
    // A combination's member may measure nothing, but still triggers and completes with the others.
    Fuzz::Require(measurement.channels.size() == 2 &&
                      (measurement.channels[0] || measurement.channels[1] || combinationMember),
                  "a channel is enabled, or the instrument is a combination's member");
    Fuzz::Require(measurement.recordLength >= measurement.preSamples, "the record holds its pre-samples");
    for (const Vk7ChannelReading& channel : reading->channels)
        Fuzz::Require(!channel.enabled || channel.frontEnd.voltsRange, "an enabled channel has a range");
    return 0;
}
