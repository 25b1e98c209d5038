#include "usbhardware/hardwareoscilloscopefx2.h"

#include "base/rawsamples.h"
#include "base/samplescaling.h"
#include "hardware/hardwareoscilloscopeverifyfx.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace Marlix {

namespace {

// The bound of the stop's wait for the trigger of a measurement still pending.
constexpr std::chrono::seconds kStopTriggerWait{1};

constexpr std::uint32_t kConnectionTestAgainstExpected = 1;
constexpr std::uint32_t kConnectionTestAgainstZero = 2;

template <class Sample>
double meanOf(const void* samples, std::uint32_t count) {
    if (count == 0)
        return 0.0;
    const auto* bytes = static_cast<const unsigned char*>(samples);
    double sum = 0.0;
    for (std::uint32_t i = 0; i < count; ++i) {
        Sample sample;
        std::memcpy(&sample, bytes + std::size_t{i} * sizeof sample, sizeof sample);
        sum += sample;
    }
    return sum / count;
}

}  // namespace

AbstractHardwareOscilloscopeFX2::AbstractHardwareOscilloscopeFX2(const ObjectRef<FX2>& controller,
                                                                 std::uint16_t channelCount)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareOscilloscopeUSB(ObjectRef<AbstractUSBIO>(controller->usbIo()), channelCount),
      AbstractHardwareFX2(controller) {
    AbstractHardwareOscilloscope::installVerify(
        new AbstractHardwareOscilloscopeVerifyFX2(&getOscilloscopeInfo()));
    rangeIndexes.assign(getOscilloscopeInfo().channels.size(), 0);
}

AbstractHardwareOscilloscopeFX2::~AbstractHardwareOscilloscopeFX2() = default;

bool AbstractHardwareOscilloscopeFX2::sendMeasurementSetup(const std::uint8_t* packet, std::uint32_t length,
                                                           bool triggerEvent) {
    if (packet == nullptr || length < 2)
        return false;
    triggered_.store(false);
    const bool stream = (packet[1] & 1) != 0;
    // A stopped stream may still announce its last blocks, and a set-up made at a data ready may
    // follow one that stood in for its measurement's own.
    const bool check = measureMode() == kMeasureModeStream || eventGate_.isInsidePassage();
    {
        std::lock_guard lock(dataReadyMutex_);
        checkDataReady_ = checkDataReady_ || dataReadyOwed_ || check;
        dataReadyOwed_ = !stream;
    }
    setMeasureMode(stream ? kMeasureModeStream : kMeasureModeBlock);
    using Announces = MeasurementEventGate::Announces;
    const Announces announces = stream ? Announces::Nothing : triggerEvent ? Announces::TriggerFirst : Announces::Events;
    // A stream ring left running after a refused set-up would hold the driver's buffer, and keep the
    // generator from being controlled, until the next start.
    bool sent = false;
    try {
        sent = eventGate_.openWith([&] { return controller().setupMeasurement(packet, length); }, announces);
    } catch (...) {
        if (stream)
            stopStreaming();
        throw;
    }
    if (!sent && stream)
        stopStreaming();
    return sent;
}

void AbstractHardwareOscilloscopeFX2::onIoEvent(std::uint8_t event) {
    const bool dataReady = event == IO_EVENT_DATA_READY;
    if (measureMode() != kMeasureModeBlock || (!dataReady && event != IO_EVENT_TRIGGERED)) {
        if (!(dataReady && isStaleDataReady()))
            AbstractHardwareOscilloscopeUSB::onIoEvent(event);
        return;
    }
    using Event = MeasurementEventGate::Event;
    const MeasurementEventGate::Passage passage =
        eventGate_.enter(dataReady ? Event::DataReady : Event::Trigger,
                         [&] { return dataReady ? !isStaleDataReady() : instrumentShowsTrigger(); });
    if (!passage || (dataReady && !passage.takeDataReady()))
        return;
    // The model reads the instrument before it notifies: a stop waits for the passage to end.
    AbstractHardwareOscilloscopeUSB::onIoEvent(event);
}

bool AbstractHardwareOscilloscopeFX2::isStaleDataReady() {
    bool check = false;
    {
        std::lock_guard lock(dataReadyMutex_);
        check = checkDataReady_;
    }
    // A stream's data readys are its blocks; the instrument stays pending while it streams.
    const bool block = measureMode() == kMeasureModeBlock;
    if (check && block && controller().isMeasurementPending())
        return true;
    // Taken: a start that the handling makes owes a data ready of its own. One taken under the check
    // may be the late one of the measurement before, standing in for this one's, which may follow: it
    // stays owed, so that the next set-up checks it.
    std::lock_guard lock(dataReadyMutex_);
    checkDataReady_ = false;
    dataReadyOwed_ = check && block;
    return false;
}

bool AbstractHardwareOscilloscopeFX2::instrumentShowsTrigger() {
    if (triggerFlagsRegisters.empty())
        return true;
    for (const std::uint16_t reg : triggerFlagsRegisters) {
        std::uint8_t flags = 0;
        if (!controller().readFpga8(reg, &flags) || flags != 0)
            return true;
    }
    return false;
}

void AbstractHardwareOscilloscopeFX2::updateValidPreSampleCount(std::uint64_t position) {
    const std::uint64_t trigger = position + triggerOffset.load();
    const std::uint64_t preSamples = preSampleCount.load();
    const std::uint64_t holdOff = holdOffCount.load();
    const bool ignoreLimit = ignoreHoldOff.load();
    const std::uint32_t latency = startLatency.load();
    triggerPosition_.store(trigger);
    if ((ignoreLimit && preSamples == 0) || (!ignoreLimit && holdOff == 0)) {
        validPreSampleCount_.store(0);
        return;
    }
    const auto s = static_cast<std::int64_t>(trigger - latency - preSamples);
    const std::uint32_t first =
        s >= static_cast<std::int64_t>(latency) ? static_cast<std::uint32_t>(s) : latency;
    std::uint64_t valid = std::min(trigger - first, preSamples);
    if (!ignoreLimit)
        valid = std::min(valid, holdOff);
    validPreSampleCount_.store(valid);
}

void AbstractHardwareOscilloscopeFX2::shiftTriggerPosition(std::int64_t samples) {
    updateValidPreSampleCount(getTriggerPosition() + static_cast<std::uint64_t>(samples) - triggerOffset.load());
}

std::uint32_t AbstractHardwareOscilloscopeFX2::fetchData(void* const* buffers, std::uint16_t bufferCount,
                                                         std::uint32_t start, std::uint32_t count) {
    if (measureMode() == kMeasureModeBlock)
        return fetchBlock(buffers, bufferCount, start, count);
    return AbstractHardwareOscilloscopeUSB::fetchData(buffers, bufferCount, start, count);
}

// Memory addresses are 32-bit and wrap with the instrument's circular memory.
std::uint32_t AbstractHardwareOscilloscopeFX2::fetchBlock(void* const* buffers, std::uint16_t bufferCount,
                                                          std::uint32_t start, std::uint32_t count) {
    const auto size = static_cast<std::uint8_t>(Common::dataRawTypeSize(rawType()));
    const auto preSamples = static_cast<std::uint32_t>(preSampleCount.load());
    const std::uint32_t available = static_cast<std::uint32_t>(validPreSampleCount_.load()) +
                                    static_cast<std::uint32_t>(recordLength.load()) - preSamples;
    // Fewer samples than asked are reported as such: the rest of the buffers holds no samples.
    const std::uint32_t n = std::min(available, count);
    const std::uint32_t address = start - preSamples + static_cast<std::uint32_t>(triggerPosition_.load());
    const std::size_t channels = std::min<std::size_t>(bufferCount, getOscilloscopeInfo().channels.size());
    for (std::size_t channel = 0; channel < channels && buffers != nullptr; ++channel) {
        if (buffers[channel] != nullptr && n != 0 &&
            !controller().readData(static_cast<std::uint8_t>(channel), address, n, size, buffers[channel]))
            return 0;
    }
    return n;
}

bool AbstractHardwareOscilloscopeFX2::stop() {
    const bool block = measureMode() == kMeasureModeBlock;
    bool complete = false;
    // Complete before the stop while its events are owed: the pending query comes first then.
    const bool stopped = eventGate_.stopWith([&](bool open) {
        complete = block && open && !controller().isMeasurementPending();
        return controller().stopMeasurement();
    });
    if (!stopped)
        return false;
    stoppedBeforeDataReady_ = false;
    if (!block) {
        if (measureMode() == kMeasureModeStream)
            stopStreaming();
        return true;
    }
    if (complete) {
        // Its events are on their way: they reach the listeners before the stop returns, so that a
        // start right after it hears nothing of this measurement.
        eventGate_.awaitDataReady();
        return true;
    }
    if (controller().isMeasurementPending()) {
        // The instrument ends a pending measurement with its trigger; whether or not that comes,
        // the stop itself has succeeded.
        std::unique_lock lock(triggeredMutex_);
        triggeredChanged_.wait_until(lock, std::chrono::steady_clock::now() + kStopTriggerWait,
                                     [this] { return triggered_.load(); });
    }
    stoppedBeforeDataReady_ = eventGate_.close();
    // Its trigger may have come just before the stop and still wait to be read: the next set-up
    // opens the gate again, and would take it for its own measurement's.
    usbIo().discardMeasurementEvents();
    return true;
}

bool AbstractHardwareOscilloscopeFX2::forceTrigger() {
    return controller().forceTrigger();
}

void AbstractHardwareOscilloscopeFX2::notifyDataReady() {
    if (measureMode() == kMeasureModeStream)
        validPreSampleCount_.store(0);
    AbstractHardwareOscilloscopeUSB::notifyDataReady();
}

void AbstractHardwareOscilloscopeFX2::notifyTriggered() {
    {
        std::lock_guard lock(triggeredMutex_);
        triggered_.store(true);
    }
    triggeredChanged_.notify_all();
    AbstractHardwareOscilloscopeUSB::notifyTriggered();
}

HardwareIoResult AbstractHardwareOscilloscopeFX2::hardwareIo(std::uint32_t id, const void* input,
                                                             std::uint32_t inputLength, void* output,
                                                             std::uint32_t* outputLength) {
    const HardwareIoResult result =
        AbstractHardware::hardwareIo(id, input, inputLength, output, outputLength);
    if (result != IO_NOT_SUPPORTED)
        return result;
    return AbstractHardwareUSB::hardwareIo(id, input, inputLength, output, outputLength);
}

double AbstractHardwareOscilloscopeFX2::channelVolts(std::uint16_t channel, const void* samples,
                                                     std::uint32_t count) {
    double mean = 0.0;
    switch (getDataRawType(channel)) {
        case Common::kRawTypeUInt8:
            mean = meanOf<std::uint8_t>(samples, count);
            break;
        case Common::kRawTypeUInt16:
            mean = meanOf<std::uint16_t>(samples, count);
            break;
        default:
            throw std::invalid_argument("Unknown vt!");
    }
    const auto zero = static_cast<double>(getDataRawValueZero(channel));
    auto top = static_cast<double>(getDataRawValueMax(channel));
    if (!isRangeMaxReachable(channel))
        top += 1.0;
    const std::vector<double>* ranges =
        getOscilloscopeInfo().channels.at(channel)->ranges.at(channelStates().at(channel).coupling);
    if (ranges == nullptr)
        throw std::out_of_range("No ranges for the coupling");
    const double range = ranges->at(rangeIndexes.at(channel));
    return top == zero ? mean - zero : (mean - zero) * range / (top - zero);
}

void AbstractHardwareOscilloscopeFX2::evaluateConnectionTest(std::uint32_t mode, const float* expected,
                                                             double tolerance,
                                                             Common::Buffer<MlTriState_t>& result,
                                                             bool markUnmeasured) {
    const std::uint32_t k = result.count();
    const auto length = static_cast<std::uint32_t>(recordLength.load());
    std::vector<std::unique_ptr<unsigned char[]>> owned(k);
    std::vector<void*> buffers(k, nullptr);
    for (std::uint32_t i = 0; i < k; ++i) {
        if (i >= channelStates().size() || !channelStates()[i].enabled)
            continue;
        const std::size_t bytes =
            std::size_t{Common::dataRawTypeSize(getDataRawType(static_cast<std::uint16_t>(i)))} * length;
        if (bytes != 0) {
            owned[i] = std::make_unique<unsigned char[]>(bytes);
            buffers[i] = owned[i].get();
        }
    }
    const std::uint32_t got = getData(buffers.data(), static_cast<std::uint16_t>(k), 0, length);
    std::vector<double> values(k, std::numeric_limits<double>::quiet_NaN());
    for (std::uint32_t i = 0; i < k; ++i) {
        if (got == length && buffers[i] != nullptr)
            values[i] = channelVolts(static_cast<std::uint16_t>(i), buffers[i], length);
    }
    owned.clear();
    for (std::uint32_t i = 0; i < k; ++i) {
        const double value = values[i];
        if (std::isnan(value)) {
            if (markUnmeasured)
                result[i] = 0;
        } else if (mode == kConnectionTestAgainstExpected) {
            result[i] = std::abs(value - expected[i]) > tolerance ? 2 : 1;
        } else if (mode == kConnectionTestAgainstZero) {
            if (std::abs(value) > tolerance)
                result[i] = 2;
            else if (result[i] != 2 && result[i] != 1)
                result[i] = 0;
        }
    }
}

}  // namespace Marlix
