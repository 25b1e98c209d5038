#pragma once
// The oscilloscope over USB: the event bytes as oscilloscope notifications, the per-channel state
// the models' starts write, the driver's stream ring and the fetch of samples from its blocks.
#include "hardware/hardwareoscilloscope.h"
#include "usbhardware/hardwareusb.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Marlix {

constexpr std::uint32_t kMeasureModeNotStarted = 2;

// Written by each start; read also by other threads' getters (a channel's raw type).
struct UsbChannelState {
    std::atomic<bool> enabled{false};
    std::atomic<std::uint32_t> coupling{kCouplingNone};  // bit number of the channel's coupling mask
};

class AbstractHardwareOscilloscopeUSB : public AbstractHardwareOscilloscope,
                                        public virtual AbstractHardwareUSB {
  public:
    // Fetch, then post-processing.
    std::uint32_t getData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                          std::uint32_t count) override;
    // Resistance channels deliver floats.
    std::uint32_t getDataRawType(std::uint16_t channel) override;
    // A stream record the instrument cannot scale to its minimum block is refused. Connection tests
    // have fixed records long enough for any stream.
    bool takesStart(const OscilloscopeSettings& settings) override;

  protected:
    AbstractHardwareOscilloscopeUSB(ObjectRef<AbstractUSBIO> io, std::uint16_t channelCount);
    ~AbstractHardwareOscilloscopeUSB() override;

    void onIoEvent(std::uint8_t event) override;
    // From the stream: one filled block, the enabled channels interleaved in channel order, every
    // decimation-th group delivered. Returns the samples copied per channel.
    virtual std::uint32_t fetchData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                                    std::uint32_t count);
    // Right shift and clipping to the raw limits; n, or 0 when a step fails.
    virtual std::uint32_t postProcessData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t n);
    // The same shift and clipping for codes of type 6 or 7 that arrive in the top bits of 16-bit
    // words, 8-bit codes as the words' high bytes.
    Common::WordCodes wordCodes(std::uint16_t channel);

    // Returns the block size in bytes, 0 (nothing started) without an enabled channel. Throws
    // std::runtime_error "startStreamBuffer failed!" when the transport refuses.
    std::uint32_t startStreaming(double sampleFrequency, std::uint64_t recordLength, double time,
                                 std::uint16_t maxBlockCount);
    bool stopStreaming();
    // Scales both values by the first factor that makes a record at least two USB packets long and
    // that the instrument takes exactly. 1: no scaling needed; 0: no factor, both values unchanged.
    std::uint32_t scaleToMinimumBlockSize(double& sampleFrequency, std::uint64_t& recordLength,
                                          std::uint8_t resolution, const std::vector<bool>& channels);
    struct StreamScale {
        double sampleFrequency = 0.0;
        std::uint64_t recordLength = 0;
        std::uint32_t factor = 1;  // 0: the instrument cannot stream this record
    };
    // What the model's start asks the instrument for: the record and its rate, in stream mode scaled
    // to the minimum block. The start and takesStart both take it from here, so they cannot differ.
    virtual StreamScale streamScaleOf(const OscilloscopeSettings& settings) = 0;

    // Written by the controller layer at each start, read on the event thread too.
    std::uint32_t measureMode() const { return measureMode_.load(std::memory_order_acquire); }
    void setMeasureMode(std::uint32_t mode) { measureMode_.store(mode, std::memory_order_release); }
    std::uint32_t rawType() const { return rawType_.load(); }
    void setRawType(std::uint32_t type) { rawType_ = type; }
    std::vector<UsbChannelState>& channelStates() { return channelStates_; }
    const std::vector<UsbChannelState>& channelStates() const { return channelStates_; }
    std::uint32_t decimationFactor() const { return decimationFactor_; }
    void setDecimationFactor(std::uint32_t factor) { decimationFactor_ = factor; }
    void setShift(std::uint8_t bits) { shift_ = bits; }
    void setClip(bool clip) { clip_ = clip; }

  private:
    std::size_t enabledChannelCount() const;

    std::atomic<std::uint32_t> measureMode_{kMeasureModeNotStarted};
    std::atomic<std::uint32_t> rawType_{0};  // written by each start, read by other threads' getters
    std::vector<UsbChannelState> channelStates_;
    std::uint32_t decimationFactor_ = 1;
    std::uint8_t shift_ = 0;
    bool clip_ = false;
};

}  // namespace Marlix
