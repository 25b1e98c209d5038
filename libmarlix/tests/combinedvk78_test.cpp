// The VK78 combined instrument over fake members given a family: the factory's chain kinds and
// masters, the resolutions of a mixed chain, the clocking of master and slaves, the chain-end lines,
// and the alignment of the members' trigger points after a block measurement.
#include "base/exceptions.h"
#include "combinedvk78support.h"
#include "core/devicelistitemcombinedoscilloscope.h"
#include "hardware/nearestindex.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace Marlix {
namespace {

using namespace CombinedVK78Test;
constexpr ChainFamily kVK7 = ChainFamily::vk7;
constexpr ChainFamily kVK8 = ChainFamily::vk8;
constexpr ChainFamily kNeither = ChainFamily::neither;

// A chain of VK8 members has its master at the first place, a VK7 chain in the middle (3 / 2 = 1),
// and a mixed chain at the end where the VK8 sits, so turning the chain round moves the master
// from 2 to 0. A member of neither family does not make a VK8 chain mixed, and a chain made of
// such members alone is still built, with master 2 / 2 = 1.
TEST(CombinedVK78Factory, ChainKindAndMasterFollowTheFamilies) {
    struct Case {
        std::vector<ChainFamily> families;
        ChainKind kind;
        std::int32_t master;
    };
    const Case cases[] = {
        {{kVK8, kVK8, kVK8}, ChainKind::vk8, 0},
        {{kVK7, kVK7, kVK7}, ChainKind::vk7, 1},
        {{kVK7, kVK7, kVK8}, ChainKind::mixed, 2},
        {{kVK8, kVK7, kVK7}, ChainKind::mixed, 0},
        {{kVK8, kNeither, kVK8}, ChainKind::vk8, 0},
        {{kNeither, kNeither}, ChainKind::neither, 1},
    };
    for (const Case& c : cases) {
        // Kind and master are packed into one number to tell the cases apart in a failure message;
        // the master is a single digit, so the two stay readable.
        SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.master);
        std::vector<MemberSpec> specs;
        for (const ChainFamily family : c.families) {
            specs.push_back(MemberSpec{family});
        }
        const auto members = makeChain(specs);
        const auto combined = combineChain(members);
        // combineChain casts to the VK78 class and gives an empty reference when the factory
        // returned something else, so this must hold before the calls below.
        ASSERT_TRUE(combined);
        EXPECT_EQ(combined->chainKind(), c.kind);
        EXPECT_EQ(combined->masterIndex(), c.master);
    }
}

// With a VK7 at both ends no end is left for a VK8 master, so the factory throws. The list item
// handles the same refusal differently: its constructor does not let the exception out but keeps
// error code 4 and holds no hardware.
TEST(CombinedVK78Factory, MixedChainWithVK7AtBothEndsIsRefusedAndItsItemKeepsErrorCode4) {
    const auto members = makeChain({kVK7, kVK8, kVK7});
    try {
        createVK78Hardware(memberList(members));
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidVK78CombinedDevice& error) {
        EXPECT_STREQ(error.what(), "Invalid VK78 combi device!");
    }
    // The refusal must leave the members as they were, without listeners and out of combi mode.
    // The same members are then used again for the list item.
    for (const auto& member : members) {
        EXPECT_EQ(member->listenerCount(), 0u);
        EXPECT_FALSE(member->combiMode());
    }

    const ObjectRef<DeviceListItemCombinedOscilloscope> item(
        new DeviceListItemCombinedOscilloscope(memberList(members), &createVK78Hardware, false));
    EXPECT_EQ(item->errorCode(), 4);
    EXPECT_FALSE(item->oscilloscopeHardware());
}

// In a mixed chain a resolution has to be shared by the members and also be 14 or 16 bits. The 8
// and 12 bits that both members of the first chain offer are therefore dropped.
TEST(CombinedVK78Factory, MixedChainKeepsOnlyThe14And16BitResolutions) {
    Fakes::ScopeCapabilities all;  // 8, 12, 14, 16 with 16 enhanced
    Fakes::ScopeCapabilities plain{0b11, {8, 12, 14, 16}, {false, false, false, false}};
    Fakes::ScopeCapabilities narrow{0b11, {12, 14}, {false, false}};

    const auto two = makeChain({MemberSpec{kVK8, 10, all}, MemberSpec{kVK7, 10, plain}});
    const auto combinedTwo = combineChain(two);
    EXPECT_EQ(combinedTwo->getOscilloscopeInfo().resolutions, (std::vector<std::uint8_t>{14, 16}));
    // The flags run parallel to the resolutions: 14 is plain, and 16 stays marked as enhanced
    // although the VK7 lists it as plain.
    EXPECT_EQ(combinedTwo->getOscilloscopeInfo().resolutionEnhanced, (std::vector<bool>{false, true}));

    // The third member offers 12 and 14. All three share 12, but the mixed chain excludes it, and
    // 16 is missing from the third, so 14 alone remains.
    const auto three = makeChain({MemberSpec{kVK8, 10, all}, MemberSpec{kVK7, 10, plain}, MemberSpec{kVK7, 10, narrow}});
    EXPECT_EQ(combineChain(three)->getOscilloscopeInfo().resolutions, (std::vector<std::uint8_t>{14}));

    // Chains of one family keep every resolution.
    const auto vk8 = makeChain({MemberSpec{kVK8, 10, all}, MemberSpec{kVK8, 10, all}});
    EXPECT_EQ(combineChain(vk8)->getOscilloscopeInfo().resolutions, (std::vector<std::uint8_t>{8, 12, 14, 16}));
}

// Values outside the list go to its nearer end: 5 MHz gives index 0 and 30 MHz the last one.
// Exactly halfway, 15 MHz between 10 and 20, the higher entry wins. For 31 MHz the distances are
// 11 to 20 and 9 to 40, hence index 2. An empty list also gives 0, so the result is a valid index
// only when the list has entries.
TEST(CombinedVK78Clocking, NearestIndexTiesGoUp) {
    const std::vector<double> list{1e7, 2e7};
    EXPECT_EQ(nearestIndex(list, 1.5e7), 1u);
    EXPECT_EQ(nearestIndex(list, 1.4999e7), 0u);
    EXPECT_EQ(nearestIndex(list, 5e6), 0u);
    EXPECT_EQ(nearestIndex(list, 3e7), 1u);
    EXPECT_EQ(nearestIndex({2e7}, 5e7), 0u);
    EXPECT_EQ(nearestIndex({}, 5e7), 0u);
    EXPECT_EQ(nearestIndex({1e7, 2e7, 4e7}, 3.1e7), 2u);
}

// The prepare methods are called directly with made-up capability lists, so no start is needed. In
// the first half the chain runs on the master's clock, in the second on an external one. Several
// fields are preset to other values beforehand to show that the calls overwrite them.
TEST(CombinedVK78Clocking, MasterSendsTheChainClockOrPassesTheExternalOneOn) {
    const auto members = makeChain({kVK8, kVK8});
    const auto combined = combineChain(members);
    OscilloscopeInfo masterInfo;
    masterInfo.clockOutputFrequencies = {1e7, 16'369'000};
    masterInfo.clockSourceFrequencies = {5e6, 1.2e7};
    OscilloscopeInfo slaveInfo;
    slaveInfo.clockSourceFrequencies = {1e7, 2e7};

    OscilloscopeSettings internal;
    internal.clockSource = 1;
    OscilloscopeSettings master;
    master.clockSourceFrequencyIndex = 7;
    // With source 1 the master keeps its own clock and sends entry 1 of its output list, 16.369
    // MHz, down the chain.
    combined->prepareMasterSettings(internal, masterInfo, master);
    EXPECT_EQ(master.clockSource, 1u);
    EXPECT_EQ(master.clockOutput, 2u);
    EXPECT_EQ(master.clockOutputFrequencyIndex, 1u);
    OscilloscopeSettings slave;
    // A slave must not send a clock itself, so the output preset here has to come back as 0.
    slave.clockOutput = 2;
    combined->prepareSlaveSettings(internal, slaveInfo, slave);
    EXPECT_EQ(slave.clockSource, 0u);
    // The distances are 6.369 MHz to entry 0 and 3.631 MHz to entry 1.
    EXPECT_EQ(slave.clockSourceFrequencyIndex, 1u);  // 16.369 MHz lies nearer 20 MHz
    EXPECT_EQ(slave.clockOutput, 0u);

    // The combined list comes from the members: entry 0 is 10 MHz.
    ASSERT_EQ(combined->getOscilloscopeInfo().clockSourceFrequencies.front(), 1e7);
    OscilloscopeSettings external;
    external.clockSource = 0;
    // This index refers to the combined list, not to a member's own. Each member has to translate
    // the 10 MHz into its own list: the master's 5 and 12 MHz give index 1, as 12 is nearer, and
    // the slave's 10 and 20 MHz give index 0.
    external.clockSourceFrequencyIndex = 0;
    master = OscilloscopeSettings{};
    master.clockOutput = 2;
    combined->prepareMasterSettings(external, masterInfo, master);
    EXPECT_EQ(master.clockSource, 0u);
    EXPECT_EQ(master.clockSourceFrequencyIndex, 1u);
    EXPECT_EQ(master.clockOutput, 0u);
    slave = OscilloscopeSettings{};
    combined->prepareSlaveSettings(external, slaveInfo, slave);
    EXPECT_EQ(slave.clockSource, 0u);
    EXPECT_EQ(slave.clockSourceFrequencyIndex, 0u);
    EXPECT_EQ(slave.clockOutput, 0u);
}

// Line access that remembers the chain-end marking it was given last.
class MarkingLines final : public AbstractCombiDetect {
  public:
    // The line object is handed over to the member, so the mark is shared with the test, which can
    // still read it afterwards. The optional tells a line that was never marked from one marked
    // false.
    explicit MarkingLines(std::shared_ptr<std::optional<bool>> chainEnd) : chainEnd_(std::move(chainEnd)) {}
    bool senseLine(std::uint32_t) override { return false; }
    void setChainEnd(bool chainEnd) override { *chainEnd_ = chainEnd; }
    void driveLine(std::uint32_t, bool) override {}

  private:
    std::shared_ptr<std::optional<bool>> chainEnd_;
};

// A VK7 chain of three has its master in the middle, so both ends are marked. A VK8 chain has its
// master at index 0, so the last member alone is. The other members are expected to hold false and
// not an empty mark, so they must have been told as well.
TEST(CombinedVK78ChainEnds, EndsThatAreNotTheMasterAreMarkedUntilTheInstrumentGoes) {
    struct Case {
        ChainFamily family;
        std::vector<bool> marked;
    };
    for (const Case& c : {Case{kVK7, {true, false, true}}, Case{kVK8, {false, false, true}}}) {
        SCOPED_TRACE(static_cast<int>(c.family));
        const auto members = makeChain({c.family, c.family, c.family});
        std::vector<std::shared_ptr<std::optional<bool>>> marks;
        for (const auto& member : members) {
            marks.push_back(std::make_shared<std::optional<bool>>());
            // The lines have to be in place before the chain is combined, because the marks are
            // checked right after construction without a start.
            member->useCombiDetect(std::make_unique<MarkingLines>(marks.back()));
        }
        {
            // The inner scope holds the last reference to the instrument. Leaving it destroys the
            // instrument, which must set the marks back to false while the members live on.
            const auto combined = combineChain(members);
            for (std::size_t i = 0; i < members.size(); ++i) {
                EXPECT_EQ(*marks[i], std::optional<bool>(c.marked[i])) << i;
            }
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ(*marks[i], std::optional<bool>(false)) << i;
        }
    }
}

TEST(CombinedVK78ChainEnds, MemberWithoutLinesIsPassedOver) {
    const auto members = makeChain({kVK7, kVK7});
    auto mark = std::make_shared<std::optional<bool>>();
    // Lines are given to the first member alone. The master of two VK7 members is at index 1, so
    // this one is the end to be marked, and the second must not stop that.
    members[0]->useCombiDetect(std::make_unique<MarkingLines>(mark));
    const auto combined = combineChain(members);
    EXPECT_EQ(*mark, std::optional<bool>(true));
}

// Alignment ---------------------------------------------------------------------------------------

struct AlignedMember {
    ChainFamily family;
    bool combiTriggered;
    // The stamp has 16 bits and wraps, so a smaller stamp can be the later one. Members are
    // aligned by the distance between their stamps, not by their order as numbers.
    std::uint16_t stamp;
    std::uint32_t granularity;
    // The sample memory is circular: a position moved below zero continues from its end. A size of
    // 0 leaves nothing to wrap around, and the position must stay untouched.
    std::uint64_t memorySize;
    std::uint64_t triggerPosition;
    std::uint64_t expected;
};

struct AlignmentCase {
    const char* name;
    std::vector<AlignedMember> members;
    double sampleFrequency;
    std::vector<std::size_t> syncEdges;  // empty: no synchronisation before
};

// Starts the chain at the case's frequency (twice, synchronising, when edges are given), then lets
// every member report data ready with the case's stamps and positions.
std::vector<std::uint64_t> alignedPositions(const AlignmentCase& c) {
    std::vector<MemberSpec> specs;
    for (std::size_t i = 0; i < c.members.size(); ++i) {
        // Without edges all members get the same position, 10, which is also the default of
        // MemberSpec.
        specs.push_back(MemberSpec{c.members[i].family, c.syncEdges.empty() ? 10 : c.syncEdges[i]});
    }
    const auto members = makeChain(specs);
    for (const auto& member : members) {
        // A member would otherwise raise its events inside start, before the stamps and positions
        // below are set. answerSync stays on, so a synchronisation measurement is still answered.
        member->answerMeasurement = false;
    }
    const auto combined = combineChain(members);
    std::vector<std::uint16_t> firstChannels;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Each member has two channels, so 2 * i is its first one in the combined list and each
        // member takes part with one channel.
        firstChannels.push_back(static_cast<std::uint16_t>(2 * i));
    }
    ChainSettings settings(*combined, firstChannels, c.sampleFrequency);
    EXPECT_TRUE(combined->start(&settings.block, false));
    // The offsets are required to be valid after this second start, before the actual measurement
    // is scripted and reported.
    if (!c.syncEdges.empty()) {
        EXPECT_TRUE(combined->start(&settings.block, false));
        EXPECT_TRUE(combined->syncOffsetsValid());
    }
    // All scripts are complete before the first report, since the alignment compares the stamps of
    // different members with each other.
    for (std::size_t i = 0; i < members.size(); ++i) {
        const AlignedMember& m = c.members[i];
        auto script = members[i]->script();
        script.combiTriggered = m.combiTriggered;
        script.triggerStamp = m.stamp;
        script.sampleGranularity = m.granularity;
        script.sampleMemorySize = m.memorySize;
        script.triggerPosition = m.triggerPosition;
        members[i]->setScript(script);
    }
    for (const auto& member : members) {
        member->raiseDataReady();
    }
    std::vector<std::uint64_t> positions;
    for (const auto& member : members) {
        // The aligned position is read back from the script, where the member keeps the position
        // it was given.
        positions.push_back(member->script().triggerPosition);
    }
    return positions;
}

// A position moves back by the distance of the member's stamp from the reference's. In the first
// case that distance is 55 across the wrap: 10 - 55 + 1000 = 955; with the roles turned round it
// is 10 + 55 = 65. Between VK8 members the difference in granularity comes off too: 100 - 2 - (8 -
// 4) = 94.
TEST(CombinedVK78Alignment, TriggerPointsMoveByStampsGranularitiesAndEdges) {
    // Between the families a further step depends on the sample frequency. For a VK7 under a VK8
    // reference, 5000 - 3 leaves 4997, and the expected results add 22 at 5 MHz, 21 at 20 MHz and
    // 20 at 60 MHz. With the families exchanged it is subtracted: 4997 - 21 = 4976. In the case
    // with synchronisation edges at 12, 15 and 20 the later edges move the members up by 1 and 5.
    const AlignmentCase cases[] = {
        {"both through the combination, across the stamp wrap",
         {{kVK7, true, 20, 4, 1000, 10, 955}, {kVK7, true, 65500, 4, 1000, 10, 10}},
         1e6,
         {}},
        {"the own trigger's stamp wrapped, the member's not",
         {{kVK7, true, 65500, 4, 1000, 10, 65}, {kVK7, false, 20, 4, 1000, 10, 10}},
         1e6,
         {}},
        {"no sample memory",
         {{kVK7, true, 20, 4, 0, 77, 77}, {kVK7, true, 65500, 4, 1000, 10, 10}},
         1e6,
         {}},
        {"the one own trigger is the reference whatever the stamps",
         {{kVK7, true, 100, 4, 1000, 10, 910}, {kVK7, true, 200, 4, 1000, 10, 810}, {kVK7, false, 30000, 4, 1000, 10, 10}},
         1e6,
         {}},
        {"VK7 member of a VK8 reference at 20 MHz",
         {{kVK8, false, 1000, 2, 100'000, 5000, 5000}, {kVK7, true, 1003, 4, 100'000, 5000, 5018}},
         20e6,
         {}},
        {"VK7 member of a VK8 reference at 5 MHz",
         {{kVK8, false, 1000, 2, 100'000, 5000, 5000}, {kVK7, true, 1003, 4, 100'000, 5000, 5019}},
         5e6,
         {}},
        {"VK7 member of a VK8 reference at 60 MHz",
         {{kVK8, false, 1000, 2, 100'000, 5000, 5000}, {kVK7, true, 1003, 4, 100'000, 5000, 5017}},
         60e6,
         {}},
        {"VK8 member of a VK7 reference at 20 MHz",
         {{kVK8, true, 1003, 2, 100'000, 5000, 4976}, {kVK7, false, 1000, 4, 100'000, 5000, 5000}},
         20e6,
         {}},
        {"members that triggered on their own at once, not one that heard them, are the reference",
         {{kVK8, true, 90, 2, 100'000, 112, 108}, {kVK7, false, 108, 4, 5200, 108, 108}, {kVK7, false, 108, 4, 5200, 108, 108}},
         1e6,
         {}},
        {"VK8 chain with the edges of a synchronisation",
         {{kVK8, false, 700, 2, 1000, 100, 100}, {kVK8, true, 700, 2, 1000, 100, 101}, {kVK8, true, 700, 2, 1000, 100, 105}},
         500e6,
         {12, 15, 20}},
        {"VK8 chain without synchronisation",
         {{kVK8, false, 500, 8, 1000, 100, 100}, {kVK8, true, 502, 4, 1000, 100, 94}},
         1e6,
         {}},
        {"VK8 chain with synchronisation takes the granularity step off too",
         {{kVK8, false, 500, 8, 1000, 100, 100}, {kVK8, true, 502, 4, 1000, 100, 94}},
         1e6,
         {12, 12}},
    };
    for (const AlignmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> expected;
        for (const AlignedMember& m : c.members) {
            expected.push_back(m.expected);
        }
        EXPECT_EQ(alignedPositions(c), expected);
    }
}

// The members have sample memory and a combination trigger, so the family is what keeps them from
// being aligned.
TEST(CombinedVK78Alignment, ChainOfNeitherFamilyIsNotAligned) {
    const auto members = makeChain({kNeither, kNeither});
    const auto combined = combineChain(members);
    NotificationTally tally;
    combined->addListener(tally.listener());
    for (const auto& member : members) {
        auto script = member->script();
        script.sampleMemorySize = 1000;
        script.triggerPosition = 10;
        script.combiTriggered = true;
        member->setScript(script);
    }
    // The events are raised by hand below, once the start has returned.
    members[0]->answerMeasurement = false;
    members[1]->answerMeasurement = false;
    ChainSettings settings(*combined, {0, 2});
    ASSERT_TRUE(combined->start(&settings.block, false));
    members[0]->raiseDataReady();
    members[1]->raiseDataReady();
    // Two members reporting make a single combined notification.
    EXPECT_EQ(tally.dataReady.load(), 1);
    for (const auto& member : members) {
        // The log is searched for the call itself, because an equal position could also result
        // from an alignment by zero.
        EXPECT_EQ(member->log().countStartingWith("setTriggerPosition"), 0u);
    }
}

}  // namespace
}  // namespace Marlix
