// The chips of the VK8 board: clock chip, converter, the units' front ends, safe ground, power and
// temperature.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "base/byteorder.h"
#include "models/vk8/adcvk8.h"
#include "models/vk8/busybeebus.h"
#include "models/vk8/clockchipvk8.h"
#include "models/vk8/hardwareoscilloscopevk8.h"

namespace Marlix {
namespace {

// Turns settings into writes to the main unit, the channel units and the converter, either as I2C
// register writes or as packet lists sent in one bulk transfer. Several setters remember the last
// value and leave the bus alone when nothing changes. The start calls programClockChip before
// configureAdc, because a new clock makes the converter's cached mode stale, and fine gain and
// full scale follow both. configureAdc uses the front-end cache to silence and then restore the
// channels, and checkSafeGround shares its per-channel marks with setSafeGroundEnabled.
constexpr std::uint16_t kSafeGroundMonitorAddress = 0x11;
constexpr std::uint8_t kSafeGroundErrorRegister = 3;
constexpr std::uint8_t kFrontEndRegister = 22;
constexpr std::uint8_t kOhmOffsetRegister = 27;
constexpr std::uint8_t kChipsSafeGroundRegister = 29;
constexpr std::uint8_t kPowerRegister = 30;
constexpr std::uint8_t kThresholdRegister = 32;
constexpr std::uint8_t kTemperatureRegister = 26;
constexpr std::uint8_t kAnaloguePowerRegister = 28;
constexpr std::uint8_t kClockControlRegister = 29;
constexpr std::uint16_t kDataFormatRegister = 9;
constexpr std::uint16_t kSequenceRegister = 8;
constexpr std::uint8_t kAdcReadyBit = 0x20;
constexpr std::uint32_t kAdcReadyPolls = 1000;
constexpr std::uint32_t kQuietControlWord = 0x600;
constexpr double kVoltsPerCode = 2.4 / 4095;

// The channel units sit at consecutive bus addresses, so channel 2 answers at
// kChannelUnitAddressVK8 + 2. The channel is not checked here; callers bound it first.
std::uint16_t channelUnit(std::uint16_t channel) {
    return static_cast<std::uint16_t>(kChannelUnitAddressVK8 + channel);
}

void pause(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

}  // namespace

bool HardwareOscilloscopeVK8::writeClockChip(std::span<const ClockChipEntryVK8> entries) {
    const auto packets = clockChipPacketsVK8(entries);
    return controller().bulkWrite(packets.data(), static_cast<std::uint32_t>(packets.size()));
}

bool HardwareOscilloscopeVK8::writeAdc(std::span<const AdcEntryVK8> entries) {
    const auto packets = adcPacketsVK8(entries);
    return controller().bulkWrite(packets.data(), static_cast<std::uint32_t>(packets.size()));
}

bool HardwareOscilloscopeVK8::writeRegister8Sequence(const std::array<std::uint8_t, kRegister8SequenceSize>& sequence) {
    return controller().bulkWrite(sequence.data(), static_cast<std::uint32_t>(sequence.size()));
}

bool HardwareOscilloscopeVK8::programClockChip(std::uint32_t type, std::uint32_t source, std::uint32_t frequencyIndex,
                                               std::uint32_t output) {
    const ClockSetting setting{type, source, frequencyIndex, output};
    // An unchanged setting returns false, and so does a refused control write: true is kept for a
    // reprogrammed clock, upon which the caller drops the converter's cached mode.
    if (setting == clockSetting_)
        return false;
    const auto list = clockChipListVK8(type, source, frequencyIndex, output != 0);
    const std::uint8_t control = clockControlVK8(source, output, getCombiMode(), getCombiPosition());
    if (controller().i2cWriteRegister8(kMainUnitAddressVK8, kClockControlRegister, control) != I2C_OK)
        return false;
    writeClockChip(list);
    clockSetting_ = setting;
    return true;
}

bool HardwareOscilloscopeVK8::configureAdc(std::uint32_t mode, std::uint32_t channelMask) {
    // In modes 2 and 5 a new channel mask alone does not set the converter up again; in the other
    // modes it does. The result tells setAdcFullScale whether its cached value may still be relied
    // on.
    if (mode == adcMode_ && (channelMask == adcMask_ || mode == 2 || mode == 5))
        return false;
    const AdcModeVK8& table = adcModeVK8(mode);
    // The inputs stay quiet while the converter changes mode.
    std::array<std::uint32_t, kChannelsVK8> controlWords{};
    for (std::uint16_t c = 0; c < kChannelsVK8; ++c) {
        // The word has to be saved before the quiet write, since setChannelFrontEnd replaces it in
        // the cache. The offset is passed through unchanged.
        controlWords[c] = frontEnds_[c].controlWord;
        setChannelFrontEnd(c, frontEnds_[c].offset, kQuietControlWord);
    }
    writeAdc(adcModeListVK8(mode, channelMask));
    FX3& fx3 = controller();
    fx3.writeFpga8(kDataFormatRegister, table.dataFormat);
    writeRegister8Sequence(register8SequenceBVK8());
    pause(std::chrono::milliseconds(500));

    bool ready = false;
    // The first look comes without a wait and each later one after 1 ms, so the sleeps add up to
    // at least 999 ms before the loop gives up.
    for (std::uint32_t poll = 0; poll < kAdcReadyPolls && !ready; ++poll) {
        if (poll != 0)
            pause(std::chrono::milliseconds(1));
        std::uint8_t status = 0;
        // A register that cannot be read cannot tell either; the converter is taken as ready.
        ready = !fx3.readFpga8(kSequenceRegister, &status) || (status & kAdcReadyBit) != 0;
    }
    if (!ready)
        throw std::runtime_error("Timeout!");

    writeAdc(std::array{AdcEntryVK8{0x25, 0x0000}});
    for (std::uint16_t c = 0; c < kChannelsVK8; ++c)
        setChannelFrontEnd(c, frontEnds_[c].offset, controlWords[c]);
    // Reached only once the converter is ready: a timeout throws before the new mode could be
    // recorded as set.
    adcMode_ = mode;
    adcMask_ = channelMask;
    return true;
}

bool HardwareOscilloscopeVK8::setAdcFineGain(const std::array<std::uint8_t, 8>& bytes) {
    // The eight bytes become four words for registers 0x34 to 0x37. They are compared and sent as
    // one group, so a change in a single byte rewrites all four.
    const auto words = adcFineGainWordsVK8(bytes);
    if (words == fineGainWords_)
        return true;
    const bool written = writeAdc(std::array{AdcEntryVK8{0x34, words[0]}, AdcEntryVK8{0x35, words[1]},
                                             AdcEntryVK8{0x36, words[2]}, AdcEntryVK8{0x37, words[3]}});
    if (written)
        fineGainWords_ = words;
    return written;
}

bool HardwareOscilloscopeVK8::setAdcFullScale(std::uint16_t value, bool reconfigured) {
    // After a reconfiguration the value is written even when it equals the cached one, because the
    // cache then no longer tells what the converter holds.
    if (value == fullScale_ && !reconfigured)
        return true;
    const bool written = writeAdc(std::array{AdcEntryVK8{0x55, value}});
    if (written)
        fullScale_ = value;
    return written;
}

bool HardwareOscilloscopeVK8::setChannelFrontEnd(std::uint16_t channel, std::uint16_t offset, std::uint32_t controlWord) {
    FrontEnd& cached = frontEnds_.at(channel);
    // Masking to 12 bits before the comparison lets the cache match equal offsets: 0x1234 and
    // 0x234 are the same one.
    offset &= 0xFFF;
    if (cached.controlWord == controlWord && cached.offset == offset)
        return true;
    // The packet holds the register number, three bytes of control word and two of offset, low
    // byte first. Word 0x600 with offset 0x800 goes out as 22, 0x00, 0x06, 0x00, 0x00, 0x08.
    std::array<std::uint8_t, 6> packet{kFrontEndRegister};
    ByteOrder::writeLittle(std::span(packet).subspan(1, 3), controlWord, 3);
    ByteOrder::writeLittle<std::uint16_t>(std::span(packet).subspan(4, 2), offset);
    const bool written = controller().i2cWrite(channelUnit(channel), packet.data(), packet.size(), true) == I2C_OK;
    if (written)
        cached = {controlWord, offset};
    pause(std::chrono::milliseconds(1));
    return written;
}

std::uint16_t HardwareOscilloscopeVK8::setOhmOffset(std::uint16_t channel, double volts) {
    const auto& record = calibration_.ohmRecords.at(channel);
    const std::uint16_t lo = ByteOrder::readLittle<std::uint16_t>({record.data() + 12, 2});
    const std::uint16_t hi = ByteOrder::readLittle<std::uint16_t>({record.data() + 20, 2});
    // The record holds two codes, at bytes 12 and 20, and the volts between them at byte 24. With
    // codes 1000 and 3000 and a span of 2.0 V one step is 0.001 V, so 0.5 V lies 500 steps above
    // 1000 and gives code 1500.
    const float span = std::bit_cast<float>(ByteOrder::readLittle<std::uint32_t>({record.data() + 24, 4}));
    // Clamped before it becomes a code: a volts value far out of range must not wrap into it.
    const double steps = std::round(volts / (static_cast<double>(span) / (hi - lo)));
    const double low = lo;
    // std::clamp needs an upper bound that is not below the lower one; with hi under lo both
    // bounds are lo, and so is the result.
    const double high = std::max(lo, hi);
    const double code = std::isnan(steps) ? low : std::clamp(low + steps, low, high);
    const auto value = static_cast<std::uint16_t>(code);
    // A failed write leaves the cache as it was, so that the next call tries again.
    if (value != ohmOffsets_.at(channel) &&
        controller().i2cWriteRegister16(channelUnit(channel), kOhmOffsetRegister, value & 0xFFF) == I2C_OK)
        ohmOffsets_[channel] = value;
    return value;
}

bool HardwareOscilloscopeVK8::setSafeGroundEnabled(std::uint16_t channel, bool enabled) {
    if (channel >= kChannelsVK8)
        return false;
    // A look at the monitor that races the switch must not report again an error reported already:
    // switching on clears the mark before the write, so that the error it brings is heard; switching
    // off clears it once the write has taken the error it ends off the monitor.
    if (enabled)
        safeGroundErrorReported_[channel] = false;
    const bool written =
        controller().i2cWriteRegister8(channelUnit(channel), kChipsSafeGroundRegister, enabled ? 1 : 0) == I2C_OK;
    if (!enabled)
        safeGroundErrorReported_[channel] = false;
    return written;
}

bool HardwareOscilloscopeVK8::setSafeGroundThreshold(std::uint16_t channel, double volts) {
    if (channel >= kChannelsVK8)
        return false;
    // NaN and negative volts take code 0.
    const double scaled = std::trunc(volts * 3.333 / kVoltsPerCode);
    // For 0.1 V the scaled value is 0.1 * 3.333 * 4095 / 2.4 = 568.69, which was cut to code 568.
    // The cap at 65535 keeps the cast to 16 bits defined for large volts.
    const auto code = static_cast<std::uint16_t>(scaled > 0 ? std::min(scaled, 65535.0) : 0.0);
    if (code == thresholdCodes_[channel])
        return true;
    if (controller().i2cWriteRegister16(channelUnit(channel), kThresholdRegister, code) != I2C_OK)
        return false;
    thresholdCodes_[channel] = code;
    return true;
}

// The main unit's analogue power is switched on before the channel units and off after them. When
// switching on, a pause of 1 ms comes before each channel unit.
void HardwareOscilloscopeVK8::setPower(bool on) {
    FX3& fx3 = controller();
    if (on) {
        fx3.i2cWriteRegister16(kMainUnitAddressVK8, kAnaloguePowerRegister, 1);
        for (std::uint16_t c = 0; c < kChannelsVK8; ++c) {
            pause(std::chrono::milliseconds(1));
            fx3.i2cWriteRegister16(channelUnit(c), kPowerRegister, 1);
        }
        return;
    }
    for (std::uint16_t c = 0; c < kChannelsVK8; ++c)
        fx3.i2cWriteRegister16(channelUnit(c), kPowerRegister, 0);
    fx3.i2cWriteRegister16(kMainUnitAddressVK8, kAnaloguePowerRegister, 0);
}

float HardwareOscilloscopeVK8::readTemperature() {
    std::uint16_t code = 0;
    // A failed read throws and leaves temperature_ at its last value; during a start the exception
    // ends as a false return from start.
    if (controller().i2cReadRegister16(kMainUnitAddressVK8, kTemperatureRegister, &code) != I2C_OK)
        throw std::runtime_error("Failed to read temperature");
    // The code is a voltage on a 2.4 V scale of 4095 steps, with 0.5 V at zero degrees and 0.01 V
    // per degree. Code 1365 is 0.8 V and gives 30.
    temperature_ = static_cast<float>((code * 2.4 / 4095 - 0.5) / 0.01);
    return temperature_;
}

void HardwareOscilloscopeVK8::checkSafeGround() {
    std::uint8_t errors = 0;
    if (controller().i2cReadRegister8(kSafeGroundMonitorAddress, kSafeGroundErrorRegister, &errors) != I2C_OK)
        return;
    // Bit c belongs to channel c, so 0x05 means channels 0 and 2. exchange sets the mark and
    // returns the old one in a single step: of two looks that see the same error, one notifies.
    for (std::uint16_t c = 0; c < kChannelsVK8; ++c)
        if ((errors & (1U << c)) != 0 && !safeGroundErrorReported_[c].exchange(true))
            notifySafeGroundError(c);
}

}  // namespace Marlix
