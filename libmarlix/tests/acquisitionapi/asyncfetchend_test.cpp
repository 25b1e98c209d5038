// An asynchronous fetch cut short on each model: ObjClose of the oscilloscope, or the LibExit that
// ends the library, right after ScpStartGetDataAsync. Once the call has returned the buffers are the
// caller's again: a pattern written into them then stays, and buffers freed then are never written
// (the sanitizers' builds catch such a write).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include "acquisitionapi/acquisitionmodels.h"
#include "modelapi/scenarioapi.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace acquisitionapi::asyncfetchend {
namespace {

using namespace std::chrono_literals;

// Long enough that a fetch is still copying when the call comes.
constexpr uint64_t kWantedLength = 100000;
constexpr uint32_t kCanary = 0x5A5AA5A5;

enum class Ending { Close, LibExit };

class AsyncFetchEnd : public modelapi::ScenarioApi, public testing::WithParamInterface<Model> {
  protected:
    // Open and set up for a block of two channels that its time-out of 0 triggers at once.
    void openAndSetUp() {
        scope = 0;
        if (LibIsInitialized() == 0)
            LibInit();
        LstUpdate();
        ASSERT_EQ(LstGetCount(), 1u);
        ASSERT_NE(openOscilloscope(), 0u);
        ASSERT_EQ(ScpSetMeasureMode(scope, modelapi::kBlock), modelapi::kBlock);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch)
            ScpChSetEnabled(scope, ch, ch < 2 ? 1 : 0);
        ScpSetTriggerTimeOut(scope, 0.0);
        length = ScpSetRecordLength(scope, std::min(kWantedLength, ScpGetRecordLengthMax(scope)));
        ASSERT_GT(length, 0u);
    }

    // The fetch's buffers are the caller's again once this has returned.
    void end(Ending ending) {
        if (ending == Ending::Close) {
            ObjClose(scope);
        } else {
            LibExit();
            EXPECT_EQ(LibIsInitialized(), 0);
        }
        scope = 0;
    }

    void rounds(Ending ending) {
        std::mt19937 random(5);
        std::uniform_int_distribution<int> delay(0, 400);
        const int count = stressRounds(10);  // LIBCORE_STRESS_ROUNDS=200 for the long run
        const std::size_t bytes = length * sizeof(float);
        for (int round = 0; round < count; ++round) {
            SCOPED_TRACE(round);
            if (scope == 0) {
                openAndSetUp();
                if (HasFatalFailure())
                    return;
            }
            ASSERT_TRUE(measure()) << LibGetLastStatusStr();
            auto kept = std::make_unique<float[]>(length);
            auto freed = std::make_unique<float[]>(length);
            float* buffers[] = {kept.get(), freed.get()};
            ASSERT_EQ(ScpStartGetDataAsync(scope, buffers, 2, 0, length), 1) << LibGetLastStatusStr();
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            end(ending);
            freed.reset();
            for (std::size_t i = 0; i < bytes / sizeof kCanary; ++i)
                std::memcpy(reinterpret_cast<char*>(kept.get()) + i * sizeof kCanary, &kCanary,
                            sizeof kCanary);
            // Time for a fetch still under way to reach the buffers.
            std::this_thread::sleep_for(2ms);
            std::size_t changed = 0;
            for (std::size_t i = 0; i < bytes / sizeof kCanary; ++i) {
                uint32_t word = 0;
                std::memcpy(&word, reinterpret_cast<const char*>(kept.get()) + i * sizeof kCanary,
                            sizeof word);
                changed += word != kCanary ? 1 : 0;
            }
            ASSERT_EQ(changed, 0u) << "words written after the call returned";
        }
    }

    void endsAFetch(Ending ending) {
        withWatchdog(GetParam().name, 600s, [this, ending] {
            served = std::make_unique<Marlix::Testing::ServedScenario>(paced(GetParam().scenario, 0.0));
            rounds(ending);
        });
    }

    uint64_t length = 0;
};

TEST_P(AsyncFetchEnd, ObjCloseLeavesTheBuffersAloneOnceItHasReturned) {
    endsAFetch(Ending::Close);
}

TEST_P(AsyncFetchEnd, LibExitLeavesTheBuffersAloneOnceItHasReturned) {
    endsAFetch(Ending::LibExit);
}

ACQUISITION_SUITE_FOR_EVERY_MODEL(AsyncFetchEnd);

}  // namespace
}  // namespace acquisitionapi::asyncfetchend
