#pragma once
// A generator for testing what sits above the hardware contract: capability record and identity
// set by the test, results scripted, every call logged, burst completion and controllable changes
// raised by the test and delivered synchronously or on the fake's own event thread.
//
// Hold it through ObjectRef like any hardware object; its last reference may go on any thread.
#include "fakecalllog.h"
#include "fakedelivery.h"
#include "hardware/generatorsettings.h"
#include "hardware/hardwaregenerator.h"
#include "settingscopy.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

namespace Marlix::Fakes {

struct FakeGeneratorScript {
    std::uint32_t status = 4;  // none
    std::uint32_t amplitudeRangeIndex = 0;
    bool triggerOutputResult = true;
    std::string startFailure;  // when not empty, start throws std::runtime_error with this text
};

class FakeGenerator : public AbstractHardwareGenerator {
  public:
    explicit FakeGenerator(EventDelivery delivery = EventDelivery::synchronous) : events_(delivery) {}
    ~FakeGenerator() override { events_.stop(); }

    // Fill before handing the fake to the code under test; both are read without a lock afterwards.
    GeneratorInfo& info() { return generatorInfo(); }
    DeviceInfo& identity() { return deviceInfo(); }
    void useVerify(AbstractHardwareGeneratorVerify* verify) { installVerify(verify); }

    FakeGeneratorScript script() const {
        std::lock_guard lock(mutex_);
        return script_;
    }
    void setScript(FakeGeneratorScript script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }
    const FakeCallLog& log() const { return log_; }
    FakeCallLog& log() { return log_; }
    // A copy of the block the last start, stop or hook was given: the caller's block may be gone.
    std::optional<GeneratorSettings> lastSettings() const {
        std::lock_guard lock(mutex_);
        return lastSettings_;
    }

    void raiseBurstCompleted() {
        events_.deliver([this] { notifyBurstCompleted(); });
    }
    // As the instrument's streaming state changes it.
    void changeControllable(bool controllable) {
        events_.deliver([this, controllable] { setControllable(controllable); });
    }
    bool waitForEvents(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return events_.waitForEvents(timeout);
    }
    const FakeEventThread* eventThread() const { return events_.thread(); }

    std::uint32_t getAmplitudeRangeIndex() override {
        log_.add("getAmplitudeRangeIndex()");
        std::lock_guard lock(mutex_);
        return script_.amplitudeRangeIndex;
    }
    std::uint32_t getStatus() override {
        log_.add("getStatus()");
        std::lock_guard lock(mutex_);
        return script_.status;
    }
    void start(const GeneratorSettings* settings) override {
        std::string failure;
        {
            std::lock_guard lock(mutex_);
            lastSettings_ = copyOf(settings);
            failure = script_.startFailure;
        }
        log_.add("start()");
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
    }
    void stop(const GeneratorSettings* settings) override { hook("stop()", settings); }
    void onOutputOnChanged(const GeneratorSettings* settings) override {
        hook("onOutputOnChanged()", settings);
    }
    void onOutputInvertChanged(const GeneratorSettings* settings) override {
        hook("onOutputInvertChanged()", settings);
    }
    void onSignalTypeChanged(const GeneratorSettings* settings) override {
        hook("onSignalTypeChanged()", settings);
    }
    void onAmplitudeChanged(const GeneratorSettings* settings) override {
        hook("onAmplitudeChanged()", settings);
    }
    void onFrequencyChanged(const GeneratorSettings* settings) override {
        hook("onFrequencyChanged()", settings);
    }
    void onOffsetChanged(const GeneratorSettings* settings) override { hook("onOffsetChanged()", settings); }
    void onPhaseChanged(const GeneratorSettings* settings) override { hook("onPhaseChanged()", settings); }
    void onSymmetryChanged(const GeneratorSettings* settings) override {
        hook("onSymmetryChanged()", settings);
    }
    void onWidthChanged(const GeneratorSettings* settings) override { hook("onWidthChanged()", settings); }
    void onLeadingEdgeTimeChanged(const GeneratorSettings* settings) override {
        hook("onLeadingEdgeTimeChanged()", settings);
    }
    void onTrailingEdgeTimeChanged(const GeneratorSettings* settings) override {
        hook("onTrailingEdgeTimeChanged()", settings);
    }
    void onDataChanged(const GeneratorSettings* settings) override { hook("onDataChanged()", settings); }
    void onTriggerOutputChanged(std::uint32_t outputId, const TriggerOutputSettings*) override {
        log_.add("onTriggerOutputChanged(" + std::to_string(outputId) + ")");
    }
    bool triggerOutput(std::uint32_t outputId) override {
        log_.add("triggerOutput(" + std::to_string(outputId) + ")");
        std::lock_guard lock(mutex_);
        return script_.triggerOutputResult;
    }

  private:
    void hook(const char* call, const GeneratorSettings* settings) {
        {
            std::lock_guard lock(mutex_);
            lastSettings_ = copyOf(settings);
        }
        log_.add(call);
    }

    mutable std::mutex mutex_;
    FakeGeneratorScript script_;
    std::optional<GeneratorSettings> lastSettings_;
    FakeCallLog log_;
    FakeEventSource events_;
};

}  // namespace Marlix::Fakes
