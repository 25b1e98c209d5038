#pragma once
// The block-mode data path of the oscilloscopes with an FX2 controller: the measurement set-up
// packet, the trigger's memory position turned into the record's first sample and its valid
// pre-samples, the stop sequence, the forced trigger, the read-back of the record channel by channel
// and the evaluation of a connection test.
#include "base/buffer.h"
#include "base/measurementeventgate.h"
#include "usbhardware/hardwarefx2.h"
#include "usbhardware/hardwareoscilloscopeusb.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Marlix {

class AbstractHardwareOscilloscopeFX2 : public AbstractHardwareOscilloscopeUSB, public AbstractHardwareFX2 {
  public:
    bool stop() override;
    bool forceTrigger() override;
    void notifyDataReady() override;
    void notifyTriggered() override;
    std::uint64_t getValidPreSampleCount() override { return validPreSampleCount_.load(); }
    bool isRangeMaxReachable(std::uint16_t) override { return rangeMaxReachable; }
    std::uint64_t getSampleMemorySize() override {
        return getOscilloscopeInfo().recordLengthMax[kMeasureModeBlock];
    }
    std::uint64_t getTriggerPosition() override { return triggerPosition_.load(); }
    void setTriggerPosition(std::uint64_t position) override { triggerPosition_.store(position); }
    // The generic requests first, then those of the USB layer.
    HardwareIoResult hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength, void* output,
                                std::uint32_t* outputLength) override;

    // Mode 1 compares each channel's mean with its expected value, mode 2 with 0 V; result holds one
    // entry per channel evaluated (0 undefined, 1 false, 2 true). Throws std::invalid_argument
    // "Unknown vt!" for samples other than unsigned 8 or 16 bits, std::out_of_range for a range
    // index outside the channel's list.
    void evaluateConnectionTest(std::uint32_t mode, const float* expected, double tolerance,
                                Common::Buffer<MlTriState_t>& result, bool markUnmeasured);

  protected:
    AbstractHardwareOscilloscopeFX2(const ObjectRef<FX2>& controller, std::uint16_t channelCount);
    ~AbstractHardwareOscilloscopeFX2() override;

    // A block measurement's triggers and data readys pass the event gate: those of a stopped
    // measurement, a stale data ready (see checkDataReady_) and a second data ready go no further.
    void onIoEvent(std::uint8_t event) override;

    // Block mode reads the record from the instrument's memory; stream mode takes a stream block.
    std::uint32_t fetchData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                            std::uint32_t count) override;

    // Bit 0 of packet byte 1 chooses stream mode. True when the instrument took the packet; a stream
    // packet that it refused stops the stream ring the model started for it. A block measurement
    // raises its trigger event before its data ready unless triggerEvent says it raises none.
    bool sendMeasurementSetup(const std::uint8_t* packet, std::uint32_t length, bool triggerEvent = true);
    // The last stop ended a block measurement whose data ready had not been heard: one the
    // instrument sent as the stop came no longer passes.
    bool stoppedBeforeDataReady() const { return stoppedBeforeDataReady_.load(); }
    // From the model's data-ready handling, before notifyDataReady.
    void updateValidPreSampleCount(std::uint64_t position);
    // Moves the last trigger position by this many samples, the valid pre-samples with it.
    void shiftTriggerPosition(std::int64_t samples);

  private:
    // True for a data ready that the checks above find stale.
    bool isStaleDataReady();
    // Whether the trigger flags name a source; true without a flags register or when one cannot be
    // read. Read as a trigger event enters the gate, so after any set-up that went out before: a
    // set-up clears the flags, and a trigger raised just before a stop, still on its way when the
    // next set-up went out, finds them clear and stays out of the new measurement.
    bool instrumentShowsTrigger();
    std::uint32_t fetchBlock(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                             std::uint32_t count);
    double channelVolts(std::uint16_t channel, const void* samples, std::uint32_t count);

    // Set on the event thread, awaited by stop on the caller's.
    std::atomic<bool> triggered_{false};
    std::mutex triggeredMutex_;
    std::condition_variable triggeredChanged_;

    // A block measurement stopped before its data ready was handled, or a stream stopped, may still
    // send one, or have it on its way, after the next set-up, which would take it for its own; so
    // may a measurement whose data ready a late one of the measurement before stood in for. When a
    // set-up finds the data ready before it owed, follows a stream or is made at a data ready, the
    // data readys that follow are checked against the instrument's pending state until one is
    // taken: one that comes while the new measurement is still pending is the old one's.
    std::mutex dataReadyMutex_;
    bool dataReadyOwed_ = false;  // under dataReadyMutex_
    bool checkDataReady_ = false;  // under dataReadyMutex_
    // Opened by each block set-up; closed by its data ready and by a stop, which returns once the
    // events being handled have reached the listeners.
    MeasurementEventGate eventGate_;
    std::atomic<bool> stoppedBeforeDataReady_{false};

  protected:
    // Written by the model's start. A data ready of the measurement before may still be read on the
    // event thread while the next start writes them.
    std::atomic<std::uint64_t> recordLength{0};
    std::atomic<std::uint64_t> preSampleCount{0};  // record length x pre-sample ratio, rounded
    std::atomic<std::uint64_t> triggerOffset{0};   // added to the trigger event's memory position
    std::atomic<std::uint64_t> holdOffCount{0};
    std::atomic<bool> ignoreHoldOff{false};
    std::uint8_t modelByte = 0;               // the VK1's
    std::vector<std::uint32_t> rangeIndexes;  // per channel, into the coupling's range list
    std::uint32_t modelWord = 0;              // the LQ930's
    bool rangeMaxReachable = false;

  private:
    // Written on the event thread, read on the caller's.
    std::atomic<std::uint64_t> validPreSampleCount_{0};
    std::atomic<std::uint64_t> triggerPosition_{0};

  protected:
    // Memory position before which nothing is valid after a start; a model constant.
    std::atomic<std::uint32_t> startLatency{0};
    // The FPGA registers whose bits name the trigger's source (a trigger shows while one is not 0),
    // set by a model that has them before any measurement.
    std::vector<std::uint16_t> triggerFlagsRegisters;
};

}  // namespace Marlix
