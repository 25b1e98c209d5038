// The block-mode stop of a combined oscilloscope answers false only for a measurement that ended on
// its own, its joined data ready out; every other measurement it ends itself. The front object
// keeps a measurement whose stop answered false running until that data ready, so a false answer
// without it would leave the instrument running for good.
#include "combinedtestsupport.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace Marlix {
namespace {

using namespace CombinedTest;
using Fakes::EventDelivery;
using Fakes::FakeOscilloscope;

struct MemberAtStop {
    bool completed;         // its stop answers false
    bool dataReadyDelivered;  // before the stop
};

struct StopCase {
    const char* name;
    std::vector<MemberAtStop> members;
    bool expected;
};

const StopCase kCases[] = {
    {"both stopped", {{false, false}, {false, false}}, true},
    {"both ended on their own", {{true, true}, {true, true}}, false},
    {"one ended on its own, the other stopped", {{true, true}, {false, false}}, true},
    {"both answer completed, no data ready comes", {{true, false}, {true, false}}, true},
    {"both answer completed, one data ready comes", {{true, true}, {true, false}}, true},
    {"one answers completed without its data ready", {{false, false}, {true, false}}, true},
};

TEST(CombinedOscilloscopeStop, AnswersFalseOnlyWhenTheJoinedDataReadyWentOut) {
    for (const StopCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<ObjectRef<FakeOscilloscope>> members = makeMembers({50001, 50002}, 2, EventDelivery::ownThread);
        ObjectRef<BaseCombined> combined = combine(members);
        CombinedSettings settings(*combined, kMeasureModeBlock);
        ASSERT_TRUE(combined->start(&settings.block, false));
        for (std::size_t i = 0; i < members.size(); ++i) {
            Fakes::FakeOscilloscopeScript script = members[i]->script();
            script.stopResult = !c.members[i].completed;
            members[i]->setScript(script);
            if (c.members[i].dataReadyDelivered) {
                members[i]->raiseDataReady();
                ASSERT_TRUE(members[i]->waitForEvents());
            }
        }
        withWatchdog("combined stop", std::chrono::seconds(30), [&] { EXPECT_EQ(combined->stop(), c.expected); });
    }
}

}  // namespace
}  // namespace Marlix
