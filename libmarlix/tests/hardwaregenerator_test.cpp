/*
 * Checks that a generator raises its controllable event just when the value really changes, and a
 * different event when a burst completes. The listener packs an event into one number, id times
 * 100 plus value, so 700 is event 7 with value 0.
 */
#include "hardware/hardwaregenerator.h"

#include "fakes/fakegenerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Marlix;
using namespace Marlix::Fakes;

namespace {

void recordEvent(void* data, AbstractHardware*, std::uint32_t eventId, std::uint32_t value) {
    static_cast<std::vector<std::uint32_t>*>(data)->push_back(eventId * 100 + value);
}

TEST(HardwareGenerator, OnlyAChangeOfControllableRaisesTheEvent) {
    ObjectRef<FakeGenerator> generator(new FakeGenerator);
    std::vector<std::uint32_t> events;
    generator->addListener({recordEvent, &events});
    EXPECT_TRUE(generator->isControllable());

    generator->setControllable(true);
    EXPECT_TRUE(events.empty());
    generator->setControllable(false);
    // Setting the same value again must stay silent, so the list below still holds a single 700.
    generator->setControllable(false);
    EXPECT_FALSE(generator->isControllable());
    EXPECT_THAT(events, testing::ElementsAre(700));
    generator->setControllable(true);
    EXPECT_THAT(events, testing::ElementsAre(700, 700));
    generator->notifyBurstCompleted();
    EXPECT_THAT(events, testing::ElementsAre(700, 700, 600));
    generator->removeListener({recordEvent, &events});
}

}  // namespace
