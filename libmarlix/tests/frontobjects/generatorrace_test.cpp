/*
 * Races a generator's burst-completed events and controllable changes, raised by the test and
 * delivered on the fake's own thread, against one thread that starts and stops it and another that
 * reads its state. Once the starter has finished and the events have drained, a last burst shows
 * that the state settled and that no completion was lost.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "frontobjects/generatorfixture.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace generator_test {
namespace {

class GeneratorRace : public GeneratorFixture {};

TEST_F(GeneratorRace, BurstCompletedVersusCallers) {
    withWatchdog("GeneratorRace.BurstCompletedVersusCallers", kHangLimit, [&] {
        open({}, EventDelivery::ownThread);
        generator->setMode(1);
        FakeGeneratorScript script;
        script.status = 0;
        hardware->setScript(script);
        std::atomic<bool> done{false};
        const int rounds = stressRounds(2000);

        std::thread reader([&] {
            while (!done.load()) {
                generator->isRunning();
                generator->isBurstActive();
                const std::uint32_t status = generator->getStatus();
                EXPECT_TRUE(status == 1 || status == 5) << status;  // stopped, or running a burst
            }
        });
        std::thread starter([&] {
            for (int round = 0; round < rounds; ++round) {
                generator->start();
                if (round % 3 == 0) {
                    generator->stop();
                }
            }
        });
        for (int round = 0; round < rounds; ++round) {
            hardware->raiseBurstCompleted();
            // Rounds 0, 100 and 200 withdraw control and rounds 50, 150 and 250 restore it, so
            // starts and stops meet both states.
            if (round % 50 == 0) {
                hardware->changeControllable(round % 100 != 0);
            }
        }
        // The last toggle may have left the generator uncontrollable; the quiet run needs a known
        // state.
        hardware->changeControllable(true);
        starter.join();
        ASSERT_TRUE(hardware->waitForEvents());
        done.store(true);
        reader.join();

        // Quiet now: one more burst ends the run.
        ASSERT_TRUE(generator->start());
        hardware->raiseBurstCompleted();
        ASSERT_TRUE(hardware->waitForEvents());
        EXPECT_FALSE(generator->isRunning());
        EXPECT_EQ(generator->getStatus(), 1u);
        // Every raised completion counts, whether or not a burst was running: 2000 rounds give
        // 2001.
        EXPECT_EQ(events.burstCompleted.load(), rounds + 1);
    });
}

}  // namespace
}  // namespace generator_test
