/*
 * Checks the records that describe a device's trigger inputs and outputs: how a choice of kind or
 * event is held against the mask of offered ones, and how accepted choices reach the settings
 * block and the owner. The first tests use a bare device that logs what its outputs ask of it. The
 * later ones use a whole oscilloscope, where the measure mode decides whether the inputs can be
 * used at all.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/triggerinputs.h"
#include "core/triggeroutputs.h"
#include "frontobjects/scopefixture.h"

using namespace Marlix;

namespace {

// A device that keeps the collections' defaults for inputs, as a generator does, and counts what
// its outputs ask of it.
class Collections : public TriggerInputs, public TriggerOutputs {
  public:
    // The base classes are constructed before this class's members, so init() is called from the
    // body, once the info lists are filled and the settings vectors exist.
    Collections(std::vector<TriggerInputInfo> inputs, std::vector<TriggerOutputInfo> outputs) {
        for (const auto& input : inputs) {
            inputInfos_.push_back(std::make_unique<TriggerInputInfo>(input));
        }
        for (const auto& output : outputs) {
            outputInfos_.push_back(std::make_unique<TriggerOutputInfo>(output));
        }
        TriggerInputs::init(inputInfos_, inputSettings);
        TriggerOutputs::init(outputInfos_, outputSettings);
    }
    // Logs the id on each call, so a repeated or needless notification shows as an extra entry.
    void applyOutput(TriggerOutput& output) override { applied.push_back(output.getId()); }
    bool triggerOutput(std::uint32_t id) override {
        fired.push_back(id);
        return true;
    }

    std::vector<TriggerInputSettings*> inputSettings;
    std::vector<TriggerOutputSettings*> outputSettings;
    std::vector<std::uint32_t> applied;
    std::vector<std::uint32_t> fired;

  private:
    std::vector<std::unique_ptr<TriggerInputInfo>> inputInfos_;
    std::vector<std::unique_ptr<TriggerOutputInfo>> outputInfos_;
};

// Bit n of the mask offers kind n. The lowest offered kind is chosen at first, and 13 stands when
// there is none. With 0b110 the input starts at 1 and accepts 2, while 0 and -1 leave it
// unchanged.
TEST(TriggerInputs, KindFromMask) {
    const struct {
        std::uint64_t kinds;
        std::int32_t initial;
        std::int32_t request;
        std::int32_t afterRequest;
    } cases[] = {
        {0, 13, 0, 13},                      // no kinds: nothing to pick
        {0, 13, 13, 13},                     //
        {(1ull << 13) | (1ull << 14), 13, 13, 13},  // bits beyond the last kind name no kind
        {(1ull << 13) | (1ull << 14), 13, 14, 13},
        {0b110, 1, 2, 2},
        {0b110, 1, 0, 1},  // not offered
        {0b110, 1, -1, 1},
    };
    for (const auto& c : cases) {
        Collections device({{7, "EXT", c.kinds}}, {});
        TriggerInput& input = *device.getInput(0);
        EXPECT_EQ(input.getKind(), c.initial) << c.kinds;
        input.setKind(c.request);
        EXPECT_EQ(input.getKind(), c.afterRequest) << c.kinds << " request " << c.request;
    }
}

TEST(TriggerInputs, RecordsAndTheirSettingPairs) {
    Collections device({{7, "EXT1", 0b11}, {8, nullptr, 0b10}}, {});
    // Both base classes have a getCount(), so the call has to name the one it means.
    ASSERT_EQ(device.TriggerInputs::getCount(), 2);
    EXPECT_EQ(device.getInput(2), nullptr);
    TriggerInput& first = *device.getInput(0);
    EXPECT_EQ(first.getId(), 7u);
    EXPECT_EQ(first.getName(), "EXT1");
    // A null name in the description reads as an empty string.
    EXPECT_EQ(device.getInput(1)->getName(), "");
    EXPECT_EQ(device.getInput(1)->getKind(), 1);

    // A device without overrides: every input available, none the trigger source, none in any mode.
    EXPECT_TRUE(first.isAvailable());
    EXPECT_FALSE(first.isTriggered());
    EXPECT_FALSE(first.isAvailableFor(kMeasureModeBlock));
    EXPECT_FALSE(first.getEnabled());
    first.setEnabled(true);
    EXPECT_TRUE(first.getEnabled());
    EXPECT_EQ(first.getKinds(), 0b11u);
    EXPECT_EQ(first.getKindsFor(kMeasureModeStream), 0u);
    EXPECT_EQ(first.getKindsFor(kMeasureModeBlock), 0b11u);

    // The settings block sees the records' choices.
    ASSERT_EQ(device.inputSettings.size(), 2u);
    // The settings are held by pointer and paired with the records by index, so the change made
    // above shows here without a further call.
    EXPECT_TRUE(device.inputSettings[0]->enabled);
    first.setKind(1);
    EXPECT_EQ(device.inputSettings[0]->kind, 1);
}

TEST(TriggerOutputs, EventChangesReachTheOwnerOnce) {
    // The mask has bits 2 and 5 set, so event 2 is the first choice.
    Collections device({}, {{3, "OUT", 0b100100}});
    ASSERT_EQ(device.TriggerOutputs::getCount(), 1);
    TriggerOutput& output = *device.TriggerOutputs::getOutput(0);
    EXPECT_EQ(device.TriggerOutputs::getOutput(1), nullptr);
    EXPECT_EQ(output.getEvent(), 2);
    EXPECT_EQ(output.getEvents(), 0b100100u);

    output.setEvent(3);  // not offered
    output.setEvent(2);  // unchanged
    output.setEvent(6);
    // Neither a refused value nor an unchanged one may reach the owner.
    EXPECT_TRUE(device.applied.empty());
    EXPECT_EQ(output.getEvent(), 2);

    EXPECT_FALSE(output.trigger());  // only the manual event fires
    EXPECT_TRUE(device.fired.empty());

    output.setEvent(5);
    output.setEnabled(true);
    output.setEnabled(true);
    // Three accepted-looking calls give two entries: the new event and the first enabling. The
    // repeated setEnabled(true) changes nothing and is not passed on.
    EXPECT_EQ(device.applied, (std::vector<std::uint32_t>{3, 3}));
    EXPECT_TRUE(device.outputSettings[0]->enabled);
    EXPECT_EQ(device.outputSettings[0]->event, 5);
    EXPECT_TRUE(output.trigger());
    EXPECT_EQ(device.fired, (std::vector<std::uint32_t>{3}));
}

// Event 6 results both from an empty mask and from one whose lowest bit is 6.
TEST(TriggerOutputs, NoEventBelowSix) {
    for (const std::uint64_t events : {std::uint64_t{0}, std::uint64_t{1} << 6}) {
        Collections device({}, {{3, "OUT", events}});
        EXPECT_EQ(device.TriggerOutputs::getOutput(0)->getEvent(), 6) << events;
    }
}

class ScopeTriggerInputs : public scope_test::ScopeFixture {};

TEST_F(ScopeTriggerInputs, OnlyBlockModeHasThem) {
    open();
    TriggerInput& input = *scope->getInput(0);
    EXPECT_EQ(scope->TriggerInputs::getCount(), 1);
    EXPECT_EQ(scope->getInput(1), nullptr);
    EXPECT_TRUE(input.isAvailable());
    input.setEnabled(true);
    input.setKind(1);
    EXPECT_TRUE(input.getEnabled());
    // Reads the copy of the settings block that the hardware received, not the record itself.
    EXPECT_EQ(block().triggerInputSettings.at(0)->kind, 1);

    scope->setMeasureMode(kMeasureModeStream);
    // In stream mode the getters report an unavailable input, disabled and of kind 13, while the
    // choices made in block mode stay stored.
    EXPECT_FALSE(input.isAvailable());
    EXPECT_FALSE(input.getEnabled());
    EXPECT_EQ(input.getKind(), 13);
    EXPECT_EQ(input.getKinds(), 0u);
    EXPECT_EQ(input.getKindsFor(kMeasureModeStream), 0u);
    EXPECT_EQ(input.getKindsFor(kMeasureModeBlock), 0b11u);
    // Both setters must have no effect here. Kind 0 is offered in block mode, so it is the mode
    // that rejects it, and the checks after switching back still find enabled and kind 1.
    input.setEnabled(false);
    input.setKind(0);

    scope->setMeasureMode(kMeasureModeBlock);
    EXPECT_TRUE(input.getEnabled());
    EXPECT_EQ(input.getKind(), 1);
    // Not triggered yet: the hardware is not asked.
    EXPECT_FALSE(input.isTriggered());
    EXPECT_EQ(hardware->log().count("isTriggerInputTriggered(1)"), 0u);
}

TEST_F(ScopeTriggerInputs, OutputsKeepTheDefaults) {
    open();
    TriggerOutput& output = *scope->getOutput(0);
    output.setEvent(5);
    output.setEnabled(true);
    // Event 5 is chosen and the output enabled, yet the scope does not fire it; the choice still
    // reaches the settings block.
    EXPECT_FALSE(output.trigger());
    EXPECT_EQ(block().triggerOutputSettings.at(0)->event, 5);
}

}  // namespace
