/*
 * Answers the hardware interface from a script that the test replaces as a whole, and logs calls
 * as they come in. A logged call goes into the log first, then reads or changes the script under
 * mutex_. Events go the other way: the raise functions hand a notification to events_, which runs
 * it at once or on its own thread. Neither the listeners nor the scripted trigger hook run with
 * mutex_ held by the fake, since they may call back into it. Position changes are written into the
 * script, so later reads see them.
 */
#pragma once
// An oscilloscope for testing what sits above the hardware contract: capability record and identity
// set by the test, results scripted, every call logged, events raised by the test and delivered
// synchronously or on the fake's own event thread.
//
// Hold it through ObjectRef like any hardware object; its last reference may go on any thread.
#include "base/rawsamples.h"
#include "fakecalllog.h"
#include "fakedelivery.h"
#include "hardware/chainmemberhooks.h"
#include "hardware/hardwareoscilloscope.h"
#include "hardware/oscilloscopesettings.h"
#include "hardware/vk12memberhooks.h"
#include "settingscopy.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Marlix::Fakes {

struct FakeChannelData {
    std::uint32_t rawType = 7;  // unsigned 16-bit
    std::uint64_t rawValueMin = 0;
    std::uint64_t rawValueZero = 0x8000;
    std::uint64_t rawValueMax = 0xFFFF;
    bool rangeMaxReachable = true;
    // Bytes, not samples: getData divides by the type's size and ignores an incomplete sample at
    // the end.
    std::vector<std::uint8_t> samples;  // the current record, packed samples of rawType
    bool triggered = false;
};

// Answers are not used up: each stays in force for later calls until the script is replaced or,
// for the trigger position, changed by a call.
struct FakeOscilloscopeScript {
    // When false, eventsAfterStart is not raised either.
    bool startResult = true;
    // Thrown by every start instead of its result, when set.
    std::exception_ptr startException;
    bool stopResult = true;
    bool forceTriggerResult = true;
    // Runs inside every forced trigger, on the caller's thread, when set.
    std::function<void()> duringForceTrigger;
    // Shared by setSafeGroundEnabled and setSafeGroundThreshold.
    bool safeGroundResult = true;
    // Raised in this order after every successful start.
    std::vector<std::uint32_t> eventsAfterStart;
    bool timeOutTriggered = false;
    bool forceTriggered = false;
    bool combiTriggered = false;
    std::vector<std::uint32_t> triggeredInputs;
    std::uint32_t completedSegmentCount = 0;
    std::uint64_t validPreSampleCount = 0;
    std::uint64_t sampleMemorySize = 0;
    std::uint64_t triggerPosition = 0;
    std::vector<MlTriState_t> connectionTest;
    std::vector<FakeChannelData> channels;  // one per channel of the fake
    // The chain family it answers as, and its hooks' answers.
    ChainFamily family = ChainFamily::neither;
    std::uint16_t triggerStamp = 0;
    std::uint32_t sampleGranularity = 0;
    // The VK12 model it answers as.
    Vk12Model vk12Model = Vk12Model::neither;
};

class FakeOscilloscope : public AbstractHardwareOscilloscope, public ChainMemberHooks, public Vk12MemberHooks {
  public:
    explicit FakeOscilloscope(std::uint16_t channelCount, EventDelivery delivery = EventDelivery::synchronous)
        : AbstractHardwareOscilloscope(channelCount), events_(delivery) {
        script_.channels.resize(channelCount);
    }
    // Waiting events hold a plain pointer to this object, so the source is stopped here, while the
    // members and base classes are still whole.
    ~FakeOscilloscope() override { events_.stop(); }

    // Fill before handing the fake to the code under test; both are read without a lock afterwards.
    OscilloscopeInfo& info() { return oscilloscopeInfo(); }
    DeviceInfo& identity() { return deviceInfo(); }
    void useVerify(AbstractHardwareOscilloscopeVerify* verify) { installVerify(verify); }
    void useCombiDetect(std::unique_ptr<AbstractCombiDetect> combiDetect) {
        setCombiDetect(std::move(combiDetect));
    }
    bool combiMode() const { return getCombiMode(); }
    std::uint16_t combiPosition() const { return getCombiPosition(); }

    FakeOscilloscopeScript script() const {
        std::lock_guard lock(mutex_);
        return script_;
    }
    // Replaces everything, channels included. Start from script() and change the copy: a newly
    // made FakeOscilloscopeScript has no channels, so getData would copy nothing and the raw value
    // getters would answer 0.
    void setScript(FakeOscilloscopeScript script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }
    const FakeCallLog& log() const { return log_; }
    FakeCallLog& log() { return log_; }
    // A copy of the block the last start was given: the caller's block may be gone by now.
    std::optional<OscilloscopeSettings> lastSettings() const {
        std::lock_guard lock(mutex_);
        return lastSettings_;
    }

    void raiseDataReady() {
        events_.deliver([this] { notifyDataReady(); });
    }
    void raiseDataOverflow() {
        events_.deliver([this] { notifyDataOverflow(); });
    }
    void raiseTriggered() {
        events_.deliver([this] { notifyTriggered(); });
    }
    void raiseSafeGroundError(std::uint16_t channel) {
        events_.deliver([this, channel] { notifySafeGroundError(channel); });
    }
    // Only the three events without arguments can be scripted by id; a safe ground error needs a
    // channel, so it goes through raiseSafeGroundError, and an unknown id does nothing.
    void raise(std::uint32_t eventId) {
        switch (eventId) {
            case kHardwareEventDataReady:
                raiseDataReady();
                break;
            case kHardwareEventDataOverflow:
                raiseDataOverflow();
                break;
            case kHardwareEventTriggered:
                raiseTriggered();
                break;
            default:
                break;
        }
    }
    bool waitForEvents(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return events_.waitForEvents(timeout);
    }
    const FakeEventThread* eventThread() const { return events_.thread(); }

    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override {
        // prepareOnly is only logged, so a prepared start raises the scripted events as well.
        log_.add("start(" + std::to_string(prepareOnly) + ")");
        std::vector<std::uint32_t> events;
        bool result;
        {
            std::lock_guard lock(mutex_);
            // Copied before the exception check, so a failing start still leaves its settings for
            // lastSettings.
            lastSettings_ = copyOf(settings);
            result = script_.startResult;
            events = script_.eventsAfterStart;
            // Takes precedence over startResult; unwinding releases the lock, and no events are
            // raised.
            if (script_.startException) {
                std::rethrow_exception(script_.startException);
            }
        }
        // The lock is gone by now. With synchronous delivery the listeners run inside this loop,
        // and one that calls getData would otherwise lock mutex_ a second time on the same thread.
        if (result) {
            for (const std::uint32_t eventId : events) {
                raise(eventId);
            }
        }
        return result;
    }
    bool stop() override { return logged("stop()", &FakeOscilloscopeScript::stopResult); }
    bool forceTrigger() override {
        // Runs on a copy and without the lock, so the hook may call the fake and even setScript.
        // It comes before the log entry and the result: calls it makes are logged ahead of
        // forceTrigger(), and a result it scripts applies to this same trigger.
        if (const std::function<void()> during = scripted(&FakeOscilloscopeScript::duringForceTrigger))
            during();
        return logged("forceTrigger()", &FakeOscilloscopeScript::forceTriggerResult);
    }
    bool isTimeOutTriggered() override {
        return logged("isTimeOutTriggered()", &FakeOscilloscopeScript::timeOutTriggered);
    }
    bool isForceTriggered() override {
        return logged("isForceTriggered()", &FakeOscilloscopeScript::forceTriggered);
    }
    bool isCombiTriggered() override {
        return logged("isCombiTriggered()", &FakeOscilloscopeScript::combiTriggered);
    }
    bool isChannelTriggered(std::uint16_t channel) override {
        log_.add("isChannelTriggered(" + std::to_string(channel) + ")");
        std::lock_guard lock(mutex_);
        return channel < script_.channels.size() && script_.channels[channel].triggered;
    }
    bool isTriggerInputTriggered(std::uint32_t inputId) override {
        log_.add("isTriggerInputTriggered(" + std::to_string(inputId) + ")");
        std::lock_guard lock(mutex_);
        const auto& inputs = script_.triggeredInputs;
        return std::find(inputs.begin(), inputs.end(), inputId) != inputs.end();
    }

    // Copies from each channel's scripted record; a channel runs out where its samples end.
    std::uint32_t getData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                          std::uint32_t count) override {
        log_.add("getData(" + std::to_string(bufferCount) + "," + std::to_string(start) + "," +
                 std::to_string(count) + ")");
        std::lock_guard lock(mutex_);
        // Ends as the longest count of all channels; a shorter channel's buffer is left unwritten
        // past its own samples.
        std::uint32_t copied = 0;
        for (std::uint16_t ch = 0; ch < bufferCount && ch < script_.channels.size(); ++ch) {
            const FakeChannelData& channel = script_.channels[ch];
            const std::uint32_t size = Common::dataRawTypeSize(channel.rawType);
            // A channel with a null buffer is skipped and does not count towards the result; a
            // size of 0 would divide by zero below.
            if (buffers == nullptr || buffers[ch] == nullptr || size == 0) {
                continue;
            }
            const std::uint64_t available = channel.samples.size() / size;
            // With 20 bytes of two-byte samples, available is 10; start 8 and count 5 give n = 2,
            // copied from byte 16. The start check comes first because available - start is
            // unsigned and would wrap for a start past the end.
            const std::uint64_t n = start < available ? std::min<std::uint64_t>(count, available - start) : 0;
            if (n != 0) {
                std::memcpy(buffers[ch], channel.samples.data() + std::uint64_t{start} * size, n * size);
            }
            copied = std::max(copied, static_cast<std::uint32_t>(n));
        }
        return copied;
    }

    // The buffer stays valid until the next call.
    const Common::Buffer<MlTriState_t>& getConnectionTestData() override {
        log_.add("getConnectionTestData()");
        std::lock_guard lock(mutex_);
        if (script_.connectionTest.empty()) {
            return AbstractHardwareOscilloscope::getConnectionTestData();
        }
        connectionTest_ =
            Common::Buffer<MlTriState_t>(static_cast<std::uint32_t>(script_.connectionTest.size()));
        std::copy(script_.connectionTest.begin(), script_.connectionTest.end(), connectionTest_.data());
        return connectionTest_;
    }
    std::uint32_t getCompletedSegmentCount() override {
        log_.add("getCompletedSegmentCount()");
        std::lock_guard lock(mutex_);
        return script_.completedSegmentCount;
    }
    std::uint64_t getValidPreSampleCount() override {
        log_.add("getValidPreSampleCount()");
        std::lock_guard lock(mutex_);
        return script_.validPreSampleCount;
    }
    std::uint64_t getDataRawValueMin(std::uint16_t channel) override {
        return channelValue(channel, &FakeChannelData::rawValueMin);
    }
    std::uint64_t getDataRawValueZero(std::uint16_t channel) override {
        return channelValue(channel, &FakeChannelData::rawValueZero);
    }
    std::uint64_t getDataRawValueMax(std::uint16_t channel) override {
        return channelValue(channel, &FakeChannelData::rawValueMax);
    }
    bool isRangeMaxReachable(std::uint16_t channel) override {
        return channelValue(channel, &FakeChannelData::rangeMaxReachable);
    }
    std::uint32_t getDataRawType(std::uint16_t channel) override {
        return channelValue(channel, &FakeChannelData::rawType);
    }
    // The state itself is not stored; the log entry is the only trace of it, such as
    // setSafeGroundEnabled(1,0) for switching channel 1 off.
    bool setSafeGroundEnabled(std::uint16_t channel, bool enabled) override {
        log_.add("setSafeGroundEnabled(" + std::to_string(channel) + "," + std::to_string(enabled) + ")");
        std::lock_guard lock(mutex_);
        return script_.safeGroundResult;
    }
    bool setSafeGroundThreshold(std::uint16_t channel, double threshold) override {
        // std::to_string prints six decimals, so 0.5 on channel 1 is logged as
        // setSafeGroundThreshold(1,0.500000).
        log_.add("setSafeGroundThreshold(" + std::to_string(channel) + "," + std::to_string(threshold) + ")");
        std::lock_guard lock(mutex_);
        return script_.safeGroundResult;
    }
    void setCombiMode(bool combiMode) override {
        log_.add("setCombiMode(" + std::to_string(combiMode) + ")");
        AbstractHardwareOscilloscope::setCombiMode(combiMode);
    }
    void setCombiSync(bool combiSync) override {
        log_.add("setCombiSync(" + std::to_string(combiSync) + ")");
        AbstractHardwareOscilloscope::setCombiSync(combiSync);
    }
    std::uint64_t getSampleMemorySize() override { return scripted(&FakeOscilloscopeScript::sampleMemorySize); }
    std::uint64_t getTriggerPosition() override { return scripted(&FakeOscilloscopeScript::triggerPosition); }
    void setTriggerPosition(std::uint64_t position) override {
        log_.add("setTriggerPosition(" + std::to_string(position) + ")");
        std::lock_guard lock(mutex_);
        // The script doubles as state: getTriggerPosition returns this until a move, another set
        // or setScript changes it.
        script_.triggerPosition = position;
    }

    ChainFamily chainFamily() const override { return scripted(&FakeOscilloscopeScript::family); }
    std::uint16_t getTriggerStamp() override { return scripted(&FakeOscilloscopeScript::triggerStamp); }
    std::uint32_t getSampleGranularity() override { return scripted(&FakeOscilloscopeScript::sampleGranularity); }
    Vk12Model vk12Model() const override { return scripted(&FakeOscilloscopeScript::vk12Model); }
    void moveTriggerPosition(std::int64_t samples) override {
        log_.add("moveTriggerPosition(" + std::to_string(samples) + ")");
        std::lock_guard lock(mutex_);
        // The cast makes a negative step wrap, and the unsigned sum wraps back: 100 moved by -3
        // gives 97.
        script_.triggerPosition += static_cast<std::uint64_t>(samples);
    }

  private:
    // The member pointer picks the answer. The entry is added before mutex_ is taken, so the log's
    // own mutex is not locked inside it.
    bool logged(const char* call, bool FakeOscilloscopeScript::*result) {
        log_.add(call);
        std::lock_guard lock(mutex_);
        return script_.*result;
    }

    template <class T>
    T scripted(T FakeOscilloscopeScript::*field) const {
        std::lock_guard lock(mutex_);
        return script_.*field;
    }

    // T{} gives 0 or false for a channel beyond the script, so a wrong number does not index past
    // the vector.
    template <class T>
    T channelValue(std::uint16_t channel, T FakeChannelData::*field) const {
        std::lock_guard lock(mutex_);
        return channel < script_.channels.size() ? script_.channels[channel].*field : T{};
    }

    // Guards script_, lastSettings_ and connectionTest_; it is not recursive, so no method that
    // holds it may call another that locks it.
    mutable std::mutex mutex_;
    FakeOscilloscopeScript script_;
    std::optional<OscilloscopeSettings> lastSettings_;
    Common::Buffer<MlTriState_t> connectionTest_;
    FakeCallLog log_;
    FakeEventSource events_;
};

}  // namespace Marlix::Fakes
