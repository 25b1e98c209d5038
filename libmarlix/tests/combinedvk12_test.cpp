// The VK12 combined instrument over fake members that answer as a VK1 or a VK2: the bus input kept
// out of the trigger-input list and switched on at every start, the master, the factory, and the
// corrections of the members triggered over the bus after a block measurement.
#include "combinedtestsupport.h"
#include "fakes/scopecapabilities.h"
#include "hardware/hardwareoscilloscopecombinedvk12.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Marlix::Testing::combinedvk12 {
namespace {

using Fakes::FakeOscilloscope;
constexpr Vk12Model kVK1 = Vk12Model::vk1;
constexpr Vk12Model kVK2 = Vk12Model::vk2;
constexpr Vk12Model kOther = Vk12Model::neither;

const TriggerInputInfo kBusInput{0x300100, "EXT 1", 3};
const TriggerInputInfo kGeneratorInputs[] = {
    {0x200000, "Generator start", 0}, {0x200001, "Generator stop", 0}, {0x200002, "Generator new period", 0}};

// A VK1 lists its bus input and its generator's three; a VK2 only its bus input.
ObjectRef<FakeOscilloscope> makeVk12Member(Vk12Model model, std::uint32_t serialNumber) {
    const bool vk1 = model == kVK1;
    // The name parts given here surface in the combined input names, as in "VK1-50(13001).". The
    // cast is needed because braces do not accept an int chosen at run time for a 16-bit field.
    auto member = CombinedTest::makeMember(
        CombinedTest::MemberLayout{serialNumber, static_cast<std::uint16_t>(vk1 ? 2 : 4), {}, vk1 ? "VK1" : "VK2", "-50"});
    auto& inputs = member->info().triggerInputs;
    inputs.clear();
    // The bus input goes in first, so it sits at index 0 of each member's list and a VK1's
    // generator inputs follow at 1 to 3. The start test finds them by these positions.
    inputs.push_back(std::make_unique<TriggerInputInfo>(kBusInput));
    if (vk1) {
        for (const TriggerInputInfo& input : kGeneratorInputs)
            inputs.push_back(std::make_unique<TriggerInputInfo>(input));
    }
    // script() is read into a local copy, so the changed model reaches the member only through
    // setScript.
    auto script = member->script();
    script.vk12Model = model;
    member->setScript(script);
    return member;
}

std::vector<ObjectRef<FakeOscilloscope>> makeVk12Members(const std::vector<Vk12Model>& models) {
    std::vector<ObjectRef<FakeOscilloscope>> members;
    // Consecutive numbers from 13001 keep the serial numbers of the members distinct, and the
    // first one is part of the names that the input list test expects.
    std::uint32_t serialNumber = 13001;
    for (const Vk12Model model : models)
        members.push_back(makeVk12Member(model, serialNumber++));
    return members;
}

ObjectRef<AbstractHardwareOscilloscopeCombined> combineVk12(const std::vector<ObjectRef<FakeOscilloscope>>& members) {
    return createVK12Hardware(CombinedTest::asMemberList(members));
}

// The VK1 has four inputs and the VK2 one. Without the two bus inputs three remain, all from the
// first member. Their ids gain that member's number, counted from 1, in the top byte: 0x200000
// becomes 0x01200000. Their names gain the member's short name, suffix and serial number in front.
TEST(CombinedVK12, BusInputsStayOutOfTheListAndTheOthersCarryTheMemberIndex) {
    const auto members = makeVk12Members({kVK1, kVK2});
    const auto combined = combineVk12(members);
    const auto& inputs = combined->getOscilloscopeInfo().triggerInputs;
    ASSERT_EQ(inputs.size(), 3u) << "nothing of the VK2, whose only input is its bus input";
    const std::uint32_t ids[] = {0x01200000, 0x01200001, 0x01200002};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(inputs[i]->id, ids[i]);
        EXPECT_EQ(std::string(inputs[i]->name), std::string("VK1-50(13001).") + kGeneratorInputs[i].name);
    }
}

// The settings block has records for the three listed inputs only, yet the members must receive
// four and one. The additional record in front is the bus input's, which the combined instrument
// has to supply itself. The second round shows that this happens again on a later start and does
// not depend on what the caller switched off.
TEST(CombinedVK12, EveryStartHandsEachMemberItsBusInputSwitchedOnWithKind1) {
    const auto members = makeVk12Members({kVK1, kVK2});
    const auto combined = combineVk12(members);
    CombinedTest::CombinedSettings settings(*combined);
    // The caller's records use kind 0, so a kind of 1 found at a member's bus input cannot have
    // come from them.
    for (TriggerInputSettings& input : settings.inputs)
        input = TriggerInputSettings{true, 0};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(combined->start(&settings.block, false));
        for (const auto& member : members) {
            const std::optional<OscilloscopeSettings> given = member->lastSettings();
            ASSERT_TRUE(given);
            ASSERT_EQ(given->triggerInputSettings.size(), member->getOscilloscopeInfo().triggerInputs.size());
            const TriggerInputSettings* bus = given->triggerInputSettings.front();
            ASSERT_NE(bus, nullptr);
            EXPECT_TRUE(bus->enabled);
            EXPECT_EQ(bus->kind, 1);
        }
        // The caller's own choice reaches the VK1's generator inputs.
        const std::optional<OscilloscopeSettings> vk1 = members[0]->lastSettings();
        // Index 1 of the VK1's own list is entry 0 of the combined list, since the bus input takes
        // the member's first place. It is on in round 0 and off in round 1, after the line below
        // has cleared it.
        EXPECT_EQ(vk1->triggerInputSettings[1]->enabled, round == 0);
        settings.inputs[0].enabled = false;
    }
}

// The expected master is the member count halved in integer division: 2 gives 1, 3 gives 1 and 4
// gives 2. The layouts mix the models in different orders, so the position decides and not the
// model. The trigger outputs are summed over the members, because unlike the bus inputs none may
// be left out.
TEST(CombinedVK12, MasterIsTheMemberInTheMiddleAndEveryOutputIsListed) {
    const std::vector<std::vector<Vk12Model>> layouts{{kVK1, kVK2}, {kVK1, kVK1, kVK2}, {kVK2, kVK2, kVK1, kVK1}};
    const std::int32_t masters[] = {1, 1, 2};
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const auto members = makeVk12Members(layouts[i]);
        const auto combined = combineVk12(members);
        EXPECT_EQ(combined->masterIndex(), masters[i]) << layouts[i].size() << " members";
        std::size_t outputs = 0;
        for (const auto& member : members)
            outputs += member->getOscilloscopeInfo().triggerOutputs.size();
        EXPECT_EQ(combined->getOscilloscopeInfo().triggerOutputs.size(), outputs) << "no output is reserved";
    }
}

TEST(CombinedVK12, FactoryPassesTheBaseRefusalOn) {
    const auto members = makeVk12Members({kVK1, kVK2});
    // Both numbers are cleared after the members were made, so the refusal comes from combining
    // them and not from building the fakes.
    members[0]->identity().serialNumber = 0;
    members[1]->identity().serialNumber = 0;
    // The inner catch checks the message and then rethrows, because EXPECT_THROW has to see the
    // exception leave the block to check its type.
    EXPECT_THROW(
        {
            try {
                combineVk12(members);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Invalid serial number");
                throw;
            }
        },
        std::runtime_error);
    // A refused combination must leave no listener behind on a member, as the members live on
    // after the failed construction.
    for (const auto& member : members)
        EXPECT_EQ(member->listenerCount(), 0u);
}

TEST(CombinedVK12, OnlyVk1AndVk2OscilloscopesCount) {
    EXPECT_FALSE(isVK1OrVK2Hardware(nullptr));
    // The temporary reference lives until the end of the full expression, so the raw pointer from
    // get() stays valid during the call.
    EXPECT_FALSE(isVK1OrVK2Hardware(makeVk12Member(kOther, 1).get()));
    EXPECT_TRUE(isVK1OrVK2Hardware(makeVk12Member(kVK1, 1).get()));
    EXPECT_TRUE(isVK1OrVK2Hardware(makeVk12Member(kVK2, 1).get()));
}

// One row of a correction case: overBus becomes the member's combiTriggered flag, and moved is
// signed because the corrections go towards lower positions.
struct Corrected {
    Vk12Model model;
    bool overBus;
    std::int64_t moved;  // expected
};

struct CorrectionCase {
    const char* name;
    std::vector<Corrected> members;
    std::uint32_t measureMode = kMeasureModeBlock;
};

// Starts the members, lets each report data ready with its trigger flag set as the case says, and
// returns how far each member's trigger position moved.
std::vector<std::int64_t> movedPositions(const CorrectionCase& c) {
    // The start position is far larger than the largest correction of 9, so a corrected position
    // does not drop below zero.
    constexpr std::uint64_t kPosition = 5000;
    std::vector<Vk12Model> models;
    for (const Corrected& m : c.members)
        models.push_back(m.model);
    const auto members = makeVk12Members(models);
    const auto combined = combineVk12(members);
    CombinedTest::CombinedSettings settings(*combined, c.measureMode);
    EXPECT_TRUE(combined->start(&settings.block, false));
    // Flags and positions are set after the start and for all members before the first one
    // reports. A member's correction depends on how the others triggered, so a report in between
    // would meet a half-written script.
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto script = members[i]->script();
        script.combiTriggered = c.members[i].overBus;
        script.triggerPosition = kPosition;
        members[i]->setScript(script);
    }
    for (const auto& member : members)
        member->raiseDataReady();
    std::vector<std::int64_t> moved;
    for (const auto& member : members)
        moved.push_back(static_cast<std::int64_t>(member->script().triggerPosition - kPosition));
    return moved;
}

// The correction is looked up by two models: the row is the first VK1 or VK2 that triggered on its
// own, the column the member triggered over the bus. Row VK1 holds -1 for a VK1 and -4 for a VK2,
// row VK2 holds -6 and -9. With no own trigger the row is VK1. A member that triggered on its own
// stays where it is.
TEST(CombinedVK12, MembersTriggeredOverTheBusMoveByTheirPathsDelay) {
    const CorrectionCase cases[] = {
        {"VK2 on its own, VK1 over the bus", {{kVK2, false, 0}, {kVK1, true, -6}}},
        {"VK1 on its own, a VK1 over the bus", {{kVK1, false, 0}, {kVK1, true, -1}}},
        {"VK1 on its own, a VK2 over the bus", {{kVK1, false, 0}, {kVK2, true, -4}}},
        {"VK2 on its own, a VK2 over the bus", {{kVK2, true, -9}, {kVK2, false, 0}}},
        {"both over the bus: row VK1", {{kVK1, true, -1}, {kVK1, true, -1}}},
        {"both over the bus, one a VK2: row VK1", {{kVK2, true, -4}, {kVK1, true, -1}}},
        {"the first own trigger names the row", {{kVK1, true, -6}, {kVK2, false, 0}, {kVK1, false, 0}}},
        {"other models neither name the row nor move", {{kOther, false, 0}, {kVK2, false, 0}, {kOther, true, 0}, {kVK2, true, -9}}},
        {"outside block mode nothing moves", {{kVK2, false, 0}, {kVK1, true, 0}}, kMeasureModeStream},
    };
    for (const CorrectionCase& c : cases) {
        // The trace names the failing case, since the comparison below shows bare lists of
        // numbers.
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> expected;
        for (const Corrected& m : c.members)
            expected.push_back(m.moved);
        EXPECT_EQ(movedPositions(c), expected);
    }
}

}  // namespace
}  // namespace Marlix::Testing::combinedvk12
