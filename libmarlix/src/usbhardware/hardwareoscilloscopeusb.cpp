/*
 * Turns USB events into oscilloscope notifications and stream blocks into one sample buffer per
 * channel. For a stream, the record is scaled until a block is large enough, then startStreaming
 * sizes the driver's ring from the raw type and the enabled channels, so both must be set before
 * it. getData later fetches the samples and shifts and clips them in place. Raw type, channel
 * states, decimation, shift and clipping are the state these steps share.
 */
#include "usbhardware/hardwareoscilloscopeusb.h"

#include "base/numberutils.h"
#include "base/rawsamples.h"
#include "base/samplescaling.h"
#include "hardware/oscilloscopesettings.h"
#include "usbhardware/usbiobufferlock.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace Marlix {

namespace {

constexpr std::uint32_t kScaleTries = 1000;
// An absolute limit: doubles near 1e6 lie about 1e-10 apart, so a rate of 1 MHz has to match to
// the last bit.
constexpr double kExact = 1e-12;

// The truncated ratio; out-of-range values end at the limits instead of being undefined.
std::uint64_t truncateToUnsigned(double value) {
    constexpr double kLimit = 18446744073709551616.0;  // 2^64
    // Written as a negation so that NaN, for which the comparison is false, gives 0 too.
    if (!(value > 0.0))
        return 0;
    if (value >= kLimit)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(value);
}

}  // namespace

AbstractHardwareOscilloscopeUSB::AbstractHardwareOscilloscopeUSB(ObjectRef<AbstractUSBIO> io,
                                                                 std::uint16_t channelCount)
    : AbstractHardwareUSB(std::move(io)),
      AbstractHardwareOscilloscope(channelCount),
      channelStates_(channelCount) {
    // This size later limits the number of blocks in startStreaming; 0 there means no limit.
    oscilloscopeInfo().streamBufferSize = usbIo().driverInfoValue();
    oscilloscopeInfo().streamDataRateMax = usbIo().nominalTransferRate();
}

AbstractHardwareOscilloscopeUSB::~AbstractHardwareOscilloscopeUSB() = default;

void AbstractHardwareOscilloscopeUSB::onIoEvent(std::uint8_t event) {
    switch (event) {
        case IO_EVENT_DATA_READY:
            notifyDataReady();
            break;
        case IO_EVENT_DATA_OVERFLOW:
            notifyDataOverflow();
            break;
        case IO_EVENT_TRIGGERED:
            notifyTriggered();
            break;
        default:
            AbstractHardwareUSB::onIoEvent(event);
    }
}

std::uint32_t AbstractHardwareOscilloscopeUSB::getData(void* const* buffers, std::uint16_t bufferCount,
                                                       std::uint32_t start, std::uint32_t count) {
    // fetchData is virtual, so a controller class can read from elsewhere and still get the same
    // post-processing. A failed fetch passes through as 0 samples.
    const std::uint32_t n = fetchData(buffers, bufferCount, start, count);
    return postProcessData(buffers, bufferCount, n);
}

std::uint32_t AbstractHardwareOscilloscopeUSB::getDataRawType(std::uint16_t channel) {
    if (channel < channelStates_.size() && channelStates_[channel].coupling == kCouplingResistance)
        return Common::kRawTypeFloat;
    return rawType_;
}

std::size_t AbstractHardwareOscilloscopeUSB::enabledChannelCount() const {
    return static_cast<std::size_t>(std::count_if(channelStates_.begin(), channelStates_.end(),
                                                  [](const UsbChannelState& s) { return s.enabled.load(); }));
}

std::uint32_t AbstractHardwareOscilloscopeUSB::fetchData(void* const* buffers, std::uint16_t bufferCount,
                                                         std::uint32_t start, std::uint32_t count) {
    if (measureMode() != kMeasureModeStream)
        return 0;
    const std::size_t enabled = enabledChannelCount();
    // With no channel enabled there is nothing to copy, yet the full count is reported and the
    // buffers stay untouched.
    if (enabled == 0)
        return count;
    const USBIOBufferLock block{ObjectRef<AbstractUSBIO>(&usbIo())};
    if (!block.isValid())
        return 0;
    // Counted in samples, not bytes. Two 16-bit channels with decimation 4 give a stride of 8
    // samples or 16 bytes, so a 4096-byte block holds 256 groups; start 250 with count 10 then
    // delivers 6 samples, the first channel from index 2000, the second from 2001.
    const std::uint64_t stride = std::uint64_t{enabled} * decimationFactor_;
    const std::uint32_t size = Common::dataRawTypeSize(rawType_);
    if (stride == 0 || size == 0)
        return 0;
    // The front object never asks beyond one record, which one block holds.
    const std::uint64_t groups = block.size() / (stride * size);
    // Also keeps the unsigned groups - start below from wrapping around.
    if (start >= groups)
        return 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(groups - start, count));
    std::uint64_t index = std::uint64_t{start} * stride;
    for (std::uint16_t channel = 0; channel < bufferCount && channel < channelStates_.size(); ++channel) {
        if (!channelStates_[channel].enabled)
            continue;
        void* buffer = buffers == nullptr ? nullptr : buffers[channel];
        if (buffer != nullptr && !Common::copyStrided(block.data(), index, stride, n, size, buffer))
            return 0;
        // An enabled channel without a buffer still takes a place in each group, so the index
        // moves on for it; a disabled one takes none and was skipped above.
        ++index;
    }
    return n;
}

std::uint32_t AbstractHardwareOscilloscopeUSB::postProcessData(void* const* buffers,
                                                               std::uint16_t bufferCount, std::uint32_t n) {
    if (buffers == nullptr)
        return n;
    for (std::uint16_t channel = 0; channel < bufferCount; ++channel) {
        void* buffer = buffers[channel];
        if (buffer == nullptr)
            continue;
        // The limits apply to shifted codes, so clipping has to follow the shift. When a step
        // fails the result is 0, although buffers of earlier channels have already been changed.
        if (shift_ != 0 && !Common::shiftDataRight(buffer, rawType_, n, shift_))
            return 0;
        if (clip_ &&
            !Common::clampDataInt(buffer, rawType_, n, static_cast<std::int64_t>(getDataRawValueMin(channel)),
                                  static_cast<std::int64_t>(getDataRawValueMax(channel))))
            return 0;
    }
    return n;
}

Common::WordCodes AbstractHardwareOscilloscopeUSB::wordCodes(std::uint16_t channel) {
    constexpr std::uint32_t kWordBits = 16;
    Common::WordCodes codes;
    codes.type = rawType_;
    // Counted modulo 32 as shiftDataRight counts; a code shifted out entirely is 0 either way.
    const std::uint32_t shift = shift_ % 32 + (rawType_ == Common::kRawTypeUInt8 ? 8 : 0);
    // An 8-bit code needs 8 more places to leave the high byte: with shift_ = 2 its word moves by
    // 10, that of a 16-bit type by 2. At 16 the word is empty, so larger counts add nothing.
    codes.shift = std::min(shift, kWordBits);
    codes.high = static_cast<std::int64_t>(Common::dataRawValueMaxInt(rawType_));
    if (clip_) {
        codes.low = static_cast<std::int64_t>(getDataRawValueMin(channel));
        codes.high = static_cast<std::int64_t>(getDataRawValueMax(channel));
        Common::clampBoundsInt(rawType_, codes.low, codes.high);
    }
    return codes;
}

std::uint32_t AbstractHardwareOscilloscopeUSB::startStreaming(double sampleFrequency,
                                                              std::uint64_t recordLength, double time,
                                                              std::uint16_t maxBlockCount) {
    const auto blockSize = static_cast<std::uint32_t>(Common::dataRawTypeSize(rawType_) *
                                                      static_cast<std::uint32_t>(enabledChannelCount()) *
                                                      static_cast<std::uint32_t>(recordLength));
    // Guards the divisions below as well: a record length of 0 makes the block size 0 and ends
    // here.
    if (blockSize == 0)
        return 0;
    // Enough blocks for about the given time of data in the driver's ring.
    const auto ratio = static_cast<std::uint32_t>(
        truncateToUnsigned(time * sampleFrequency / static_cast<double>(recordLength)));
    // At 1 MHz, a record of 10000 samples and a time of 0.5 s give 50 blocks, cut to maxBlockCount
    // if that is less. A ratio of 0 or 1 still gives 2 blocks.
    std::uint16_t blocks =
        ratio <= 1 ? std::uint16_t{2}
                   : static_cast<std::uint16_t>(std::min<std::uint32_t>(ratio, maxBlockCount));
    // The ring lives in the driver's stream buffer, which the verified record fits twice.
    const std::uint32_t bufferSize = getOscilloscopeInfo().streamBufferSize;
    // With blocks of 20000 bytes a buffer of 524288 bytes holds 26, so 50 wanted blocks become 26.
    // The limit itself does not go below 2, even when the division gives less.
    if (bufferSize != 0)
        blocks = static_cast<std::uint16_t>(std::min<std::uint32_t>(blocks, std::max<std::uint32_t>(bufferSize / blockSize, 2)));
    if (!usbIo().startStreamBuffer(blockSize, blocks, usbIo().maxPacketSize()))
        throw std::runtime_error("startStreamBuffer failed!");
    return blockSize;
}

bool AbstractHardwareOscilloscopeUSB::stopStreaming() {
    return usbIo().stopStreamBuffer();
}

// The scale is worked out only for a stream that is no connection test; a factor of 0 is the
// refusal.
bool AbstractHardwareOscilloscopeUSB::takesStart(const OscilloscopeSettings& settings) {
    return settings.measureMode != kMeasureModeStream || settings.connectionTest ||
           streamScaleOf(settings).factor != 0;
}

std::uint32_t AbstractHardwareOscilloscopeUSB::scaleToMinimumBlockSize(double& sampleFrequency,
                                                                       std::uint64_t& recordLength,
                                                                       std::uint8_t resolution,
                                                                       const std::vector<bool>& channels) {
    const std::uint64_t minimum = 2 * std::uint64_t{usbIo().maxPacketSize()};
    // Samples count in whole bytes: 12 bits give 1.5, rounded up to 2.
    const std::uint64_t bytes =
        truncateToUnsigned(static_cast<double>(Common::countSetBits(channels)) *
                           static_cast<double>(recordLength) * std::ceil(resolution * 0.125));
    // A chain member with no channel on streams nothing, yet runs for the others' clock and trigger.
    if (bytes >= minimum || (bytes == 0 && recordLength != 0))
        return 1;
    if (bytes == 0 || !(sampleFrequency > 0.0))
        return 0;
    const AbstractHardwareOscilloscopeVerify& verify = *getOscilloscopeVerify();
    const std::uint64_t base = minimum / bytes;
    // With packets of 512 bytes the minimum is 1024; one 8-bit channel with 100 samples has 100
    // bytes, so base is 10 and the search starts at 11, or 1100 bytes. It gives up after
    // kScaleTries factors.
    for (std::uint64_t i = base + 1; i <= base + kScaleTries; ++i) {
        const auto factor = static_cast<double>(i);
        const double frequency =
            verify.verifySampleFrequency(sampleFrequency * factor, kMeasureModeStream, resolution, channels);
        // Keeps the record's duration: the length follows the rate the instrument really offers,
        // which can differ from the rate asked for.
        const auto wanted = static_cast<std::uint64_t>(
            std::llround(frequency * static_cast<double>(recordLength) / sampleFrequency));
        const std::uint64_t length =
            verify.verifyRecordLength(wanted, kMeasureModeStream, resolution, channels);
        // Divided by the factor, both values must give back the requested rate and length; a rate
        // or length that verification rounded fails here and the next factor is tried.
        if (std::abs(frequency / factor - sampleFrequency) <= kExact &&
            std::abs(static_cast<double>(length) / factor - static_cast<double>(recordLength)) <= kExact) {
            // The caller's values change only here, so results 0 and 1 leave them as they were.
            sampleFrequency = frequency;
            recordLength = length;
            return static_cast<std::uint32_t>(i);
        }
    }
    return 0;
}

}  // namespace Marlix
