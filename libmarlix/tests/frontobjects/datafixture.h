#pragma once
// Block measurements whose records the fake serves: record lengths are taken as asked, channel
// records are packed from typed codes, and events can be awaited.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "frontobjects/measurementfixture.h"

namespace scope_test {

// Record lengths as asked, up to the capability record's maximum.
class ExactLengthVerify : public TimingVerify {
  public:
    using TimingVerify::TimingVerify;
    std::uint64_t verifyRecordLength(std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
                                     const std::vector<bool>& channels) const override {
        return AbstractHardwareOscilloscopeVerify::verifyRecordLength(length, measureMode, resolution, channels);
    }
};

template <class T>
std::vector<std::uint8_t> bytesOf(const std::vector<T>& values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    if (!values.empty()) {
        std::memcpy(bytes.data(), values.data(), bytes.size());
    }
    return bytes;
}

// Events the object raised, with a wait for the n-th of one id.
class AwaitedEvents {
  public:
    static void record(void* data, std::uint32_t eventId, std::uint32_t value) {
        auto* self = static_cast<AwaitedEvents*>(data);
        std::lock_guard lock(self->mutex_);
        self->events_.emplace_back(eventId, value);
        self->changed_.notify_all();
    }
    bool waitFor(std::uint32_t eventId, std::size_t n, std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return countLocked(eventId) >= n; });
    }
    std::vector<std::uint32_t> values(std::uint32_t eventId) const {
        std::lock_guard lock(mutex_);
        std::vector<std::uint32_t> result;
        for (const auto& event : events_) {
            if (event.first == eventId) {
                result.push_back(event.second);
            }
        }
        return result;
    }
    std::size_t count(std::uint32_t eventId) const {
        std::lock_guard lock(mutex_);
        return countLocked(eventId);
    }

  private:
    std::size_t countLocked(std::uint32_t eventId) const {
        std::size_t n = 0;
        for (const auto& event : events_) {
            n += event.first == eventId ? 1 : 0;
        }
        return n;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events_;
};

class DataFixture : public MeasurementFixture {
  protected:
    template <class Hardware = StartRecordingScope>
    void openBlock(std::uint64_t recordLength, double preSampleRatio,
                   EventDelivery delivery = EventDelivery::synchronous) {
        open<Hardware, ExactLengthVerify>(delivery);
        scope->setEventCallback(&AwaitedEvents::record, &events);
        scope->setRecordLength(recordLength);
        ASSERT_EQ(scope->getRecordLength(), recordLength);
        scope->setPreSampleRatio(preSampleRatio);
    }

    void record(std::uint16_t index, const FakeChannelData& data) {
        script([&](FakeOscilloscopeScript& s) { s.channels[index] = data; });
    }

    // A measurement whose data has arrived.
    void measure() {
        scope->startMeasurement();
        hardware->raiseDataReady();
        ASSERT_TRUE(hardware->waitForEvents());
        ASSERT_EQ(dataReadyCount(), 1u);
    }

    AwaitedEvents events;
};

}  // namespace scope_test
