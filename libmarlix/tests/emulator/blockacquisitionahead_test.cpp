// The shared block measurement taking its samples ahead, shared among worker threads in parts of
// whole runs of volts: a count the parts do not divide evenly still has its last samples taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/blockacquisition.h"
#include "sawtoothmemory.h"

using namespace Marlix::Emulator;

// Named: the sanitizer builds compile the test files of a binary together.
namespace blockacquisitionahead_test {

using namespace Marlix::Testing::sawtoothmemory;

// The uneven runs: the record from the first valid sample to its end, taken at once after a
// trigger with no channel trigger, and the last run of volts of a channel trigger's scan, from
// sample 7940 (its runs double from 256 samples on) to the trigger. Both are 2563 samples long.
TEST(BlockAcquisitionAhead, SamplesSharedAmongTheWorkersReachTheEndOfAnUnevenRun) {
    struct Case {
        const char* name;
        WordTrigger trigger;
        uint64_t timeOut;
    };
    const Case cases[] = {
        {"no channel trigger: the record at once", WordTrigger(WordTrigger::Kind::Off, {}), 0},
        {"a channel trigger never reached: its scan up to the time-out",
         WordTrigger(WordTrigger::Kind::Rising, {0x8000, 0, 0xFFFF}), 9498},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockPlan plan;
        plan.sampleFrequency = kRate;
        plan.segmentLength = kLength;
        plan.firstValid = 4;
        plan.holdOff = 1000;
        plan.postSamples = 1563;
        plan.timeOut = c.timeOut;
        BlockMemoryPlan memory;
        memory.stage = tenBits();
        memory.input.volts = [](int64_t sample) { return sawtooth(sample); };
        memory.trigger = c.trigger;
        plan.memories.push_back(memory);

        BlockAcquisition block;
        block.sampleAhead(true);
        block.start(plan);
        const uint64_t trigger = plan.firstValid + plan.holdOff + c.timeOut;
        const uint64_t end = trigger + plan.postSamples;
        const std::vector<BlockStep> steps = block.advance(static_cast<double>(end) / kRate, {});
        ASSERT_FALSE(block.running());
        ASSERT_FALSE(steps.empty());
        ASSERT_EQ(steps.front().trigger.sample, trigger);

        std::vector<uint8_t> bytes(2 * kLength);
        ASSERT_TRUE(block.read(0, 0, 2, bytes));
        InputStage stage(tenBits());
        std::string wrong;
        for (uint64_t sample = std::max(plan.firstValid, end - std::min(end, kLength)); sample < end; ++sample) {
            const uint64_t slot = sample % kLength;
            const auto word = static_cast<uint16_t>(bytes[2 * slot] | bytes[2 * slot + 1] << 8);
            if (word != stage.next(sample, sawtooth(static_cast<int64_t>(sample))))
                wrong += " " + std::to_string(sample);
        }
        EXPECT_EQ(wrong, "") << "samples not as taken at their instants";
    }
}

}  // namespace blockacquisitionahead_test
