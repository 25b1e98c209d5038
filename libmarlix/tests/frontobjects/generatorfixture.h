/*
 * Connects a test to both sides of the generator: open() builds the fake and the front object on
 * top of it, and the callback adds up events. It has to run before anything else is used, and may
 * run again for a fresh pair, while the event counts carry on.
 */
#pragma once
// A generator front object over a FakeGenerator described by GeneratorCapabilities, with the events
// it raises counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "core/generator.h"
#include "fakes/generatorcapabilities.h"

namespace generator_test {

using namespace Marlix;
using namespace Marlix::Fakes;

struct RaisedEvents {
    std::atomic<int> burstCompleted{0};
    std::atomic<int> controllableChanged{0};
};

inline void countEvent(void* data, uint32_t eventId, uint32_t) {
    auto* events = static_cast<RaisedEvents*>(data);
    if (eventId == EVENT_GEN_BURST_COMPLETED) {
        ++events->burstCompleted;
    } else if (eventId == EVENT_GEN_CONTROLLABLE_CHANGED) {
        ++events->controllableChanged;
    }
}

class GeneratorFixture : public testing::Test {
  protected:
    void open(const GeneratorCapabilities& caps = {}, EventDelivery delivery = EventDelivery::synchronous) {
        hardware = ObjectRef<FakeGenerator>(new FakeGenerator(delivery));
        // Comes before the generator is built, because its initial settings depend on these
        // capabilities.
        describeGenerator(*hardware, caps);
        generator = ObjectRef<Generator>(new Generator(ObjectRef<AbstractHardwareGenerator>(hardware)));
        generator->setEventCallback(&countEvent, &events);
        hardware->log().clear();
    }

    std::vector<std::string> calls() const { return hardware->log().calls(); }
    const std::uint16_t* codes() const { return static_cast<const std::uint16_t*>(generator->getDataRawSamples()); }
    std::vector<std::uint16_t> waveform() const { return {codes(), codes() + generator->getDataLength()}; }

    // Declared before the generator and so destroyed after it, because the callback holds its
    // address.
    RaisedEvents events;
    ObjectRef<FakeGenerator> hardware;
    ObjectRef<Generator> generator;
};

}  // namespace generator_test
