#pragma once
// An oscilloscope front object over a fake whose start records what it was handed during the call
// (a connection test's block is gone once the start returns) and may throw; events the object raises
// are collected.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "base/librarythread.h"
#include "core/oscilloscope.h"
#include "core/oscilloscopechannel.h"
#include "fakes/fakeoscilloscope.h"
#include "fakes/scopecapabilities.h"
#include "fakes/timingverify.h"

namespace scope_test {

using namespace Marlix;
using namespace Marlix::Fakes;

class StartRecordingScope : public FakeOscilloscope {
  public:
    using FakeOscilloscope::FakeOscilloscope;

    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override {
        {
            std::lock_guard lock(mutex_);
            startedEnables.clear();
            for (const OscilloscopeChannelSettings* record : settings->channelSettings) {
                startedEnables.push_back(record->enabled);
            }
            startedTimeOut = settings->triggerTimeOut;
        }
        if (throwOnStart) {
            throw ECombiSyncMeasurementFailed(ECombiSyncMeasurementFailed::Reason::StartFailed);
        }
        return FakeOscilloscope::start(settings, prepareOnly);
    }

    std::vector<bool> enablesAtStart() const {
        std::lock_guard lock(mutex_);
        return startedEnables;
    }
    double timeOutAtStart() const {
        std::lock_guard lock(mutex_);
        return startedTimeOut;
    }

    bool throwOnStart = false;  // set before starting

  private:
    mutable std::mutex mutex_;
    std::vector<bool> startedEnables;
    double startedTimeOut = 0.0;
};

class RaisedEvents {
  public:
    static void record(void* data, std::uint32_t eventId, std::uint32_t value) {
        auto* self = static_cast<RaisedEvents*>(data);
        std::lock_guard lock(self->mutex_);
        self->events_.emplace_back(eventId, value);
        self->changed_.notify_all();
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> all() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::size_t count(std::uint32_t eventId) const {
        return values(eventId).size();
    }
    std::vector<std::uint32_t> values(std::uint32_t eventId) const {
        std::lock_guard lock(mutex_);
        return valuesLocked(eventId);
    }
    // Until at least n events of the id have been raised.
    bool waitFor(std::uint32_t eventId, std::size_t n, std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return valuesLocked(eventId).size() >= n; });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

  private:
    std::vector<std::uint32_t> valuesLocked(std::uint32_t eventId) const {
        std::vector<std::uint32_t> result;
        for (const auto& event : events_) {
            if (event.first == eventId) {
                result.push_back(event.second);
            }
        }
        return result;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events_;
};

class MeasurementFixture : public testing::Test {
  protected:
    template <class Hardware = StartRecordingScope, class Verify = TimingVerify>
    void open(EventDelivery delivery = EventDelivery::synchronous, bool secondary = false) {
        hardware = ObjectRef<StartRecordingScope>(new Hardware(2, delivery));
        describeScope(*hardware);
        timing = new Verify(&hardware->info());
        hardware->useVerify(timing);
        scope = ObjectRef<Oscilloscope>(new Oscilloscope(ObjectRef<AbstractHardwareOscilloscope>(hardware), secondary));
        scope->setEventCallback(&RaisedEvents::record, &raised);
    }

    // A fetch worker or an event thread may hold the last reference a moment longer; the test ends
    // only once they have, so that none runs on into the next test or the process's exit.
    void TearDown() override {
        if (scope) {
            scope->setEventCallback(nullptr, nullptr);
        }
        scope = nullptr;
        hardware = nullptr;
        EXPECT_EQ(joinLibraryThreads(std::chrono::seconds(30)), 0u);
    }

    void script(const std::function<void(FakeOscilloscopeScript&)>& change) {
        FakeOscilloscopeScript s = hardware->script();
        change(s);
        hardware->setScript(std::move(s));
    }

    std::uint32_t dataReadyCount() const { return scope->measurementState().load().count; }
    OscilloscopeChannel& channel(std::uint16_t index) { return *scope->getChannel(index); }

    RaisedEvents raised;
    ObjectRef<StartRecordingScope> hardware;
    TimingVerify* timing = nullptr;  // owned by the hardware
    ObjectRef<Oscilloscope> scope;
};

}  // namespace scope_test
