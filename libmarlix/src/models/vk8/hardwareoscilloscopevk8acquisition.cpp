/*
 * Carries a measurement from its events to the samples in the caller's buffers. For a block, the
 * status event reads the status register, tells the trigger and then the data ready; the trigger's
 * source is recorded first, because the trigger point computed at data ready is corrected with it.
 * fetchData then reads each channel out of the sample memory relative to that point. Streams use
 * the base's path, apart from their overflow event and their stop. The event thread writes the
 * results and callers read them, so they are atomic or guarded by acquisitionMutex_.
 */
#include <chrono>
#include <cstring>
#include <vector>

#include "models/vk8/hardwareoscilloscopevk8.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kMeasurementStatusRegister = 8;
constexpr std::uint16_t kTriggerAddressRegister = 9;
constexpr std::uint16_t kTriggerSourceRegister = 13;
constexpr std::uint16_t kForceAcknowledgeRegister = 14;
constexpr std::uint16_t kStreamControlRegister = 19;
constexpr std::uint16_t kForceTriggerRegister = 66;
// Numbers 15, 24 and 25 each serve twice here. Reading them gives the stamp and the two input
// latencies, while writing them sets the lane select, the acquisition control and the read-out
// address.
constexpr std::uint16_t kStampRegister = 15;
constexpr std::uint16_t kLaneSelectRegister = 15;
constexpr std::uint16_t kReadOutLengthRegister = 20;
constexpr std::uint16_t kAcquisitionControlRegister = 24;
constexpr std::uint16_t kReadOutAddressRegister = 25;
constexpr std::array<std::uint16_t, 2> kLatencyRegisters{24, 25};
constexpr std::uint8_t kStatusTriggered = 0x02;
constexpr std::uint8_t kStatusComplete = 0x04;
constexpr std::uint8_t kLongTriggerWait = 0x02;
constexpr std::uint64_t kPreSampleMargin = 48;
constexpr std::chrono::seconds kTriggerSeenDeadline{1};
constexpr std::array<std::uint32_t, 2> kInputIds{0x300100, 0x300200};

}  // namespace

std::vector<std::uint32_t> HardwareOscilloscopeVK8::activeIndices() const {
    std::vector<std::uint32_t> indices;
    // The atomic mask is read once, so the list comes from a single value even if a start changes
    // it meanwhile. A mask of 0b1010 gives channels 1 and 3, in ascending order.
    const std::uint32_t mask = activeChannelMask_;
    for (std::uint32_t c = 0; c < kChannelsVK8; ++c)
        if ((mask >> c & 1) != 0)
            indices.push_back(c);
    return indices;
}

void HardwareOscilloscopeVK8::statusEvent() {
    if (measureMode() != kMeasureModeBlock) {
        // Only the running stream's own event tells of its overflow, not one left by the block before.
        const MeasurementEventGate::Passage passage =
            statusGate_.enter(MeasurementEventGate::Event::Status, [] { return true; });
        if (passage)
            notifyDataOverflow();
        return;
    }
    std::uint8_t status = 0;
    const MeasurementEventGate::Passage passage = statusGate_.enter(MeasurementEventGate::Event::Status, [&] {
        // A failed read counts as status 0, neither triggered nor complete, so the event then
        // tells nothing.
        if (!controller().readFpga8(kMeasurementStatusRegister, &status))
            status = 0;
        return true;
    });
    // An event of a measurement that has ended.
    if (!passage)
        return;
    const bool complete = (status & kStatusComplete) != 0;
    // With the long trigger wait, one event tells one thing. The first with the triggered bit
    // tells the trigger, even if the complete bit is set as well, and the data ready is left to a
    // later event.
    if ((measureFlags_ & kLongTriggerWait) != 0) {
        if (!triggeredEventSeen_) {
            if ((status & kStatusTriggered) != 0) {
                notifyTriggered();
                {
                    // stop may be waiting for this flag. Setting it under the mutex keeps the
                    // change from falling between the waiter's check and its sleep, and setting it
                    // after notifyTriggered means the listeners have been told when stop goes on.
                    std::lock_guard lock(acquisitionMutex_);
                    triggeredEventSeen_ = true;
                }
                triggeredEventSeenChanged_.notify_all();
            }
        } else if (complete && passage.takeDataReady()) {
            notifyDataReady();
        }
        return;
    }
    // Without the long wait a single event can tell both, the trigger first. An unarmed trigger is
    // skipped here because notifyDataReady reports it through tellTriggerAtOnce.
    if (triggerArmed_ && (status & kStatusTriggered) != 0)
        notifyTriggered();
    if (complete && passage.takeDataReady())
        notifyDataReady();
}

void HardwareOscilloscopeVK8::notifyTriggered() {
    triggered_ = true;
    // Read before the base notifies, so that a listener asking which channel or input triggered
    // gets the answer for this trigger.
    readTriggerSource();
    AbstractHardwareOscilloscopeFX3::notifyTriggered();
}

void HardwareOscilloscopeVK8::readTriggerSource() {
    std::array<std::uint8_t, 2> source{};
    // When the source cannot be read, the flags, channel bits and latencies stay as they were.
    if (!controller().readFpga(kTriggerSourceRegister, source.data(), static_cast<std::uint32_t>(source.size())))
        return;
    const TriggerFlagsVK8 flags = triggerFlagsVK8(source[0], source[1], activeIndices());
    std::array<std::uint8_t, 2> latencies{};
    // The latency is read just for an input that triggered; the other one stays 0, as does one
    // whose read fails.
    for (std::size_t i = 0; i < latencies.size(); ++i)
        if (flags.inputs[i] && !controller().readFpga8(kLatencyRegisters[i], &latencies[i]))
            latencies[i] = 0;
    // Locked after the register reads, so callers asking for the flags do not wait for USB
    // transfers.
    std::lock_guard lock(acquisitionMutex_);
    triggerChannelBits_ = source[0];
    triggerFlags_ = flags;
    inputLatencies_ = latencies;
}

void HardwareOscilloscopeVK8::notifyDataReady() {
    if (measureMode() == kMeasureModeBlock) {
        // Unarmed, a member of a combination takes its record at its own time-out or at another
        // member's, through the combination, which no triggered event tells: the source decides
        // its trigger point and how the combination aligns it.
        if (getCombiMode() && !triggerArmed_ && !triggered_ && !connectionTestPending_)
            readTriggerSource();
        // Must run before tellTriggerAtOnce, which overwrites the trigger flags that the
        // correction of the trigger point is based on.
        recordTriggerPoint();
        // Taken here or dropped by a stop, never both.
        if (connectionTestPending_.exchange(false))
            evaluateConnectionTest();
        else if (!triggerArmed_ && !triggered_)
            tellTriggerAtOnce();
    }
    AbstractHardwareOscilloscopeFX3::notifyDataReady();
}

// Unarmed (a time-out of 0), the instrument takes its record at once and tells no trigger: the
// time-out of 0 set the trigger point, as every model reports it, also where the record came
// through the combination.
void HardwareOscilloscopeVK8::tellTriggerAtOnce() {
    {
        std::lock_guard lock(acquisitionMutex_);
        // The combined flag is carried over the reset, so isCombiTriggered still tells how the
        // record came about while the time-out shows as the trigger.
        const bool combined = triggerFlags_.combined;
        triggerFlags_ = TriggerFlagsVK8{};
        triggerFlags_.timeOut = true;
        triggerFlags_.combined = combined;
    }
    triggered_ = true;
    // The base's version is called on purpose: this class's own would read the source register
    // again and overwrite the flags just set.
    AbstractHardwareOscilloscopeFX3::notifyTriggered();
}

void HardwareOscilloscopeVK8::recordTriggerPoint() {
    std::uint32_t address = 0;
    std::uint16_t stamp = 0;
    if (!controller().readFpga32(kTriggerAddressRegister, &address))
        address = 0;
    if (!controller().readFpga16(kStampRegister, &stamp))
        stamp = 0;
    std::lock_guard lock(acquisitionMutex_);
    TriggerCorrectionRequestVK8 request;
    request.channelBits = triggerChannelBits_;
    request.flags = triggerFlags_;
    request.activeCount = activeChannelCount_;
    request.mode = mode_;
    request.totalDecimation = totalDecimation_;
    request.smallestPhaseCount = smallestPhaseCount_;
    // The first input wins when both triggered. With neither, the second is used, whose latency
    // readTriggerSource has left at 0.
    const std::size_t input = triggerFlags_.inputs[0] ? 0 : 1;
    request.latency = inputLatencies_[input];
    request.inputKind = triggerInputKinds_[input];
    const TriggerPointVK8 point = triggerPointVK8(address, stamp, activeChannelCount_,
                                                  triggerCorrectionVK8(request), counts_.delaySamples);
    triggerAddress_ = point.address;
    triggerStamp_ = point.stamp;
    // An armed measurement has valid pre-samples if any were asked for, an unarmed one if it had a
    // hold-off. An address of 1000 then leaves 952, and one of 48 or less leaves none.
    const bool valid = triggerArmed_ ? counts_.preSamples != 0 : counts_.holdOff != 0;
    // An address within the margin leaves no valid pre-sample rather than wrapping round.
    validPreSamples_ = valid && point.address > kPreSampleMargin ? point.address - kPreSampleMargin : 0;
}

std::uint64_t HardwareOscilloscopeVK8::getValidPreSampleCount() {
    std::lock_guard lock(acquisitionMutex_);
    // The trigger point may leave more valid samples than were asked for: 500 requested with 952
    // valid gives 500.
    return std::min(counts_.preSamples, validPreSamples_);
}

void HardwareOscilloscopeVK8::setTriggerPosition(std::uint64_t position) {
    const auto memory = static_cast<std::int64_t>(getSampleMemorySize());
    std::lock_guard lock(acquisitionMutex_);
    // Addresses are 32-bit: the move is the difference of their low words.
    std::int64_t diff = static_cast<std::int32_t>(static_cast<std::uint32_t>(position) - triggerAddress_.load());
    // A move of more than half the memory is taken the other way round. In a memory of 1000
    // samples, going from 990 to 10 is a difference of -980, which becomes 20 forward.
    if (diff > memory / 2)
        diff -= memory;
    else if (diff < -(memory / 2))
        diff += memory;
    // A negative move relies on unsigned arithmetic wrapping: adding -5 converted to 64 bits
    // subtracts 5.
    validPreSamples_ += static_cast<std::uint64_t>(diff);
    triggerAddress_ = static_cast<std::uint32_t>(position);
}

bool HardwareOscilloscopeVK8::isTimeOutTriggered() {
    std::lock_guard lock(acquisitionMutex_);
    return triggerFlags_.timeOut;
}

bool HardwareOscilloscopeVK8::isForceTriggered() {
    std::lock_guard lock(acquisitionMutex_);
    return triggerFlags_.forced;
}

bool HardwareOscilloscopeVK8::isCombiTriggered() {
    std::lock_guard lock(acquisitionMutex_);
    return triggerFlags_.combined;
}

bool HardwareOscilloscopeVK8::isChannelTriggered(std::uint16_t channel) {
    std::lock_guard lock(acquisitionMutex_);
    return channel < triggerFlags_.channels.size() && triggerFlags_.channels[channel];
}

bool HardwareOscilloscopeVK8::isTriggerInputTriggered(std::uint32_t inputId) {
    std::lock_guard lock(acquisitionMutex_);
    // The position in kInputIds is also the index into the flags' inputs. An id that is not listed
    // counts as not triggered.
    for (std::size_t i = 0; i < kInputIds.size(); ++i)
        if (kInputIds[i] == inputId)
            return triggerFlags_.inputs[i];
    return false;
}

std::uint32_t HardwareOscilloscopeVK8::getSampleGranularity() {
    return granularityVK8(activeChannelCount_);
}

// True means that a running measurement was stopped. False means that a register transfer failed
// or that the block had completed before the stop.
bool HardwareOscilloscopeVK8::stop() {
    const bool stream = measureMode() == kMeasureModeStream;
    if (stream)
        controller().writeFpga8(kStreamControlRegister, 0);
    if (!controller().writeFpga8(kAcquisitionControlRegister, 0))
        return false;
    if (stream) {
        stopStreaming();
        controller().stopStream();
        return true;
    }
    std::uint8_t status = 0;
    // Read after the acquisition was switched off, so that a block completing just before the
    // switch-off is still noticed.
    if (!controller().readFpga8(kMeasurementStatusRegister, &status))
        return false;
    if ((status & kStatusComplete) != 0) {
        // Complete before the stop: nothing is stopped, but once its data ready has passed the
        // measurement is over for the caller too, who may start the next one at once.
        statusGate_.awaitDataReady();
        return false;
    }
    if ((measureFlags_ & kLongTriggerWait) != 0 && (status & kStatusTriggered) != 0) {
        // The triggered event is on its way: let its notification pass before the stop returns.
        std::unique_lock lock(acquisitionMutex_);
        // Returns at once if the event has been seen already. The deadline of one second keeps an
        // event that does not arrive from blocking the stop for good.
        triggeredEventSeenChanged_.wait_until(lock, std::chrono::steady_clock::now() + kTriggerSeenDeadline,
                                              [this] { return triggeredEventSeen_.load(); });
    }
    // Closed after the wait, so that the triggered event above can still pass. The pending
    // connection test is dropped next, so no later data ready evaluates it.
    statusGate_.close();
    connectionTestPending_ = false;
    return true;
}

bool HardwareOscilloscopeVK8::forceTrigger() {
    std::uint8_t acknowledge = 0;
    if (!controller().writeFpga8(kForceTriggerRegister, 1) ||
        !controller().readFpga8(kForceAcknowledgeRegister, &acknowledge))
        return false;
    // The write alone does not tell whether the trigger was forced; bit 0 of the acknowledgement
    // does.
    return (acknowledge & 1) != 0;
}

std::uint32_t HardwareOscilloscopeVK8::fetchData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                                                 std::uint32_t count) {
    if (measureMode() != kMeasureModeBlock)
        return AbstractHardwareOscilloscopeUSB::fetchData(buffers, bufferCount, start, count);
    const std::uint16_t active = activeChannelCount_;
    // A combined member without channels of its own has nothing to read.
    if (getCombiMode() && active == 0)
        return count;
    ReadOutRequestVK8 request;
    request.activeChannels = active;
    request.resolutionIndex = resolutionIndex_;
    request.start = start;
    request.count = count;
    request.triggerAddress = triggerAddress_;
    {
        std::lock_guard lock(acquisitionMutex_);
        request.preSamples = counts_.preSamples;
    }
    // One plan serves all channels, as they share start, count and sample size; the lane select
    // alone differs between them.
    const std::optional<ReadOutPlanVK8> plan = readOutPlanVK8(request);
    if (!plan)
        return 0;
    if (!controller().writeFpga8(kAcquisitionControlRegister, 0))
        return 0;
    const std::vector<std::uint32_t> channels = activeIndices();
    // position counts among the active channels while c is the channel's number, and the buffers
    // are indexed by the number. With channels 1 and 3 active, channel 3 has position 1 and fills
    // buffers[3]. A channel without a buffer is skipped but keeps its position.
    for (std::uint32_t position = 0; position < channels.size(); ++position) {
        const std::uint32_t c = channels[position];
        if (buffers == nullptr || c >= bufferCount || buffers[c] == nullptr)
            continue;
        const std::uint32_t lane = laneSelectVK8(active, position, c, plan->bytesPerSample);
        // A failure gives 0 for the whole fetch, although the buffers of earlier channels may
        // already be filled.
        if (!readOutChannel(lane, *plan, count, buffers[c]))
            return 0;
    }
    return count;
}

bool HardwareOscilloscopeVK8::readOutChannel(std::uint32_t laneSelect, const ReadOutPlanVK8& plan,
                                             std::uint32_t count, void* dest) {
    FX3& fx3 = controller();
    // The length register counts 32-bit words, so 4096 bytes are written as 1024. transferBytes
    // has to be a multiple of 4, or the register and the bulk read below would disagree.
    if (!fx3.writeFpga32(kReadOutAddressRegister, plan.byteAddress) ||
        !fx3.writeFpga32(kReadOutLengthRegister, plan.transferBytes / 4) ||
        !fx3.writeFpga32(kLaneSelectRegister, laneSelect))
        return false;
    const auto command = readOutCommandVK8();
    std::vector<std::uint8_t> transfer(plan.transferBytes);
    const bool read = fx3.bulkWrite(command.data(), static_cast<std::uint32_t>(command.size())) &&
                      fx3.bulkRead(transfer.data(), static_cast<std::uint32_t>(transfer.size()));
    // Kept out of the chain above so that the read-out is closed even after a failed transfer. A
    // failed close fails the channel too, and dest is then left untouched.
    const bool closed = fx3.writeFpga8(kAcquisitionControlRegister, 0);
    if (!read || !closed)
        return false;
    // The transfer may begin before the first wanted sample, hence the skip. With 16 bytes to skip
    // and 1000 samples of 2 bytes, bytes 16 to 2015 are copied, so the plan must transfer at least
    // 2016 and dest must hold 2000.
    std::memcpy(dest, transfer.data() + plan.skipBytes, std::size_t{plan.bytesPerSample} * count);
    return true;
}

}  // namespace Marlix
