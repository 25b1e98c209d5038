#pragma once
// Block measurements whose records the fake serves: record lengths are taken as asked, channel
// records are packed from typed codes.
#include <gtest/gtest.h>

#include <cstring>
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

class DataFixture : public MeasurementFixture {
  protected:
    template <class Hardware = StartRecordingScope>
    void openBlock(std::uint64_t recordLength, double preSampleRatio,
                   EventDelivery delivery = EventDelivery::synchronous) {
        open<Hardware, ExactLengthVerify>(delivery);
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
};

}  // namespace scope_test
