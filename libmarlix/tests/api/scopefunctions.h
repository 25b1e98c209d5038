#pragma once
// An opened oscilloscope over the fake instrument, whose capability record a test may adjust before
// the open, and tables of calls with the value and status each must give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "instrumentfixture.h"

namespace api_test {

// Ranges up to 40 V, so that requests above the largest have somewhere to clip to.
inline const std::vector<double> kRangesTo40{0.2, 0.4, 0.8, 2.0, 4.0, 8.0, 20.0, 40.0};

struct CallRow {
    const char* what;
    std::function<double(uint32_t handle)> call;
    double value;
    int32_t status;
};

// The rows run in order on one handle; a row may rely on what the rows before it set.
inline void runRows(uint32_t handle, const std::vector<CallRow>& rows) {
    for (const CallRow& row : rows) {
        SCOPED_TRACE(row.what);
        const double value = row.call(handle);
        if (std::isnan(row.value))
            EXPECT_TRUE(std::isnan(value));
        else
            EXPECT_NEAR(value, row.value, 1e-9);
        EXPECT_EQ(LibGetLastStatus(), row.status);
    }
}

class ScopeTest : public InstrumentTest {
  protected:
    static constexpr uint32_t kSerial = 37001;

    void SetUp() override {
        InstrumentTest::SetUp();
        instrument_ = plug(kSerial, delivery());
        Marlix::Fakes::FakeOscilloscope& fake = *instrument_->oscilloscope();
        for (const auto& channel : fake.info().channels)
            channel->ranges[0] = &kRangesTo40;
        prepare(fake);
        scope_ = kept(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kSerial));
        ASSERT_NE(scope_, 0u) << LibGetLastStatus();
    }

    // Before the open: the capability record and the script.
    virtual void prepare(Marlix::Fakes::FakeOscilloscope& /*fake*/) {}
    virtual Marlix::Fakes::EventDelivery delivery() const { return Marlix::Fakes::EventDelivery::synchronous; }

    // Block measurements of length samples on both channels, each completed as it starts, with
    // record lengths taken as asked.
    static void completeEveryStart(Marlix::Fakes::FakeOscilloscope& fake, uint64_t length) {
        fake.useVerify(new Marlix::AbstractHardwareOscilloscopeVerify(&fake.info()));
        Marlix::Fakes::FakeOscilloscopeScript script = fake.script();
        script.eventsAfterStart = {Marlix::kHardwareEventDataReady};
        script.completedSegmentCount = 1;
        script.sampleMemorySize = length;
        for (auto& channel : script.channels)
            channel.samples.assign(length * sizeof(uint16_t), 0xC0);
        fake.setScript(script);
    }

    Marlix::Fakes::FakeOscilloscope& fake() const { return *instrument_->oscilloscope(); }
    Marlix::Fakes::TimingVerify& verify() const {
        return static_cast<Marlix::Fakes::TimingVerify&>(*fake().getOscilloscopeVerify());
    }

    Instrument* instrument_ = nullptr;
    uint32_t scope_ = 0;
};

}  // namespace api_test
