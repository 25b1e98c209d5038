#pragma once
// An oscilloscope front object over a fake instrument described by ScopeCapabilities, verified by
// TimingVerify. block() shows the settings block as the hardware receives it.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "core/oscilloscope.h"
#include "core/oscilloscopechannel.h"
#include "fakes/fakeoscilloscope.h"
#include "fakes/scopecapabilities.h"
#include "fakes/timingverify.h"

namespace scope_test {

using namespace Marlix;
using namespace Marlix::Fakes;

// Keeps a copy of the block that deviceOperation hands over, then rejects it as every hardware does.
class BlockRecordingScope : public FakeOscilloscope {
  public:
    using FakeOscilloscope::FakeOscilloscope;
    void deviceOperation(OscilloscopeSettings* settings) override {
        received = *settings;
        FakeOscilloscope::deviceOperation(settings);
    }
    std::optional<OscilloscopeSettings> received;
};

class ScopeFixture : public testing::Test {
  protected:
    void open(const ScopeCapabilities& caps = {}, std::uint16_t channelCount = 2) {
        hardware = ObjectRef<BlockRecordingScope>(new BlockRecordingScope(channelCount));
        describeScope(*hardware, caps);
        timing = new TimingVerify(&hardware->info());
        hardware->useVerify(timing);
        scope = ObjectRef<Oscilloscope>(new Oscilloscope(ObjectRef<AbstractHardwareOscilloscope>(hardware), false));
    }

    OscilloscopeChannel& channel(std::uint16_t index) { return *scope->getChannel(index); }

    OscilloscopeSettings block() {
        EXPECT_THROW(scope->deviceOperation(), std::runtime_error);
        return hardware->received.value_or(OscilloscopeSettings{});
    }

    ObjectRef<BlockRecordingScope> hardware;
    TimingVerify* timing = nullptr;  // owned by the hardware
    ObjectRef<Oscilloscope> scope;
};

}  // namespace scope_test
