// The combined oscilloscope over fake members delivering their events synchronously: identity,
// the joined capability record, forwarding to the owning member, verification and the start order.
#include "combinedtestsupport.h"
#include "hardware/hardwareio.h"
#include "usbhardware/hardwareusb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace Marlix {
namespace {

using namespace CombinedTest;
using Fakes::FakeOscilloscope;
using Fakes::ScopeCapabilities;

// The combined number is the lowest member's plus 10'000'000. The third case reaches the top of
// the range: 4'284'967'295 + 10'000'000 = 4'294'967'295, the largest 32-bit value. serialMember is
// the position of that lowest member in the chain, so the second and fourth cases rule out simply
// taking the first.
TEST(CombinedOscilloscopeIdentity, SerialNumberComesFromTheLowestMember) {
    struct Case {
        std::vector<std::uint32_t> serialNumbers;
        std::uint32_t combined;
        std::size_t serialMember;
    };
    const Case cases[] = {
        {{50001, 50002}, 10'050'001, 0},
        {{50002, 50001}, 10'050'001, 1},
        {{4'284'967'295u, 4'284'967'297u}, 4'294'967'295u, 0},
        {{70000, 60000, 80000}, 10'060'000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combined);
        const auto members = makeMembers(c.serialNumbers);
        const auto combined = combine(members);
        const DeviceInfo& identity = combined->getDeviceInfo();
        EXPECT_EQ(identity.serialNumber, c.combined);
        EXPECT_EQ(combined->serialMember().get(), members[c.serialMember].get());
        EXPECT_EQ(identity.name, "Combined Instrument");
        EXPECT_EQ(identity.nameShort, "CI");
        EXPECT_EQ(identity.productId, 2u);
        EXPECT_EQ(identity.vendorId, 2u);
    }
}

TEST(CombinedOscilloscopeIdentity, InvalidLowestSerialNumberThrows) {
    // Zero is no serial number, and 4'284'967'296 + 10'000'000 is 2 to the power of 32, which no
    // longer fits into 32 bits. The bad number is put second in the chain, behind a higher one, so
    // the check has to find the lowest first.
    for (const std::uint32_t lowest : {0u, 4'284'967'296u}) {
        SCOPED_TRACE(lowest);
        const auto members = makeMembers({lowest + 1, lowest});
        try {
            combine(members);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Invalid serial number");
        }
        // Nothing was hooked into the members.
        for (const auto& member : members) {
            EXPECT_EQ(member->listenerCount(), 0u);
            EXPECT_EQ(member->removedCallbacks().size(), 0u);
        }
    }
}

// The master is the member at half the count, rounded down, and a member's position is its
// distance from the master. With four members the master is 4 / 2 = 2 and the positions are 2, 1,
// 0, 1.
TEST(CombinedOscilloscopeIdentity, MasterIndexAndCombiPositions) {
    struct Case {
        std::size_t members;
        std::int32_t masterIndex;
        std::vector<std::uint16_t> positions;
    };
    const Case cases[] = {
        {2, 1, {1, 0}},
        {3, 1, {1, 0, 1}},
        {4, 2, {2, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        std::vector<std::uint32_t> serials;
        for (std::size_t i = 0; i < c.members; ++i) {
            serials.push_back(static_cast<std::uint32_t>(50001 + i));
        }
        const auto members = makeMembers(serials);
        {
            // The inner block ends the combined object's life before the checks that follow it,
            // while the members stay alive in the vector.
            const auto combined = combine(members);
            EXPECT_EQ(combined->masterIndex(), c.masterIndex);
            for (std::size_t i = 0; i < c.members; ++i) {
                EXPECT_EQ(members[i]->log().count("setCombiMode(1)"), 1u);
                EXPECT_TRUE(members[i]->combiMode());
                EXPECT_EQ(members[i]->combiPosition(), c.positions[i]) << i;
                EXPECT_EQ(members[i]->listenerCount(), 1u);
            }
            // The verification data names the master.
            std::uint32_t data = 0;
            std::uint32_t length = sizeof data;
            ASSERT_EQ(combined->hardwareIo(HW_IO_VERIFY_DATA, nullptr, 0, &data, &length), IO_OK);
            // The data is the master's own serial number, not the combined one and not the lowest:
            // for three members it is 50002.
            EXPECT_EQ(data, serials[static_cast<std::size_t>(c.masterIndex)]);
        }
        // The combined object's death hands the members back as single instruments.
        for (const auto& member : members) {
            EXPECT_FALSE(member->combiMode());
            EXPECT_EQ(member->combiPosition(), 0);
            EXPECT_EQ(member->listenerCount(), 0u);
            EXPECT_EQ(member->removedCallbacks().size(), 0u);
            // Only the vector's reference is left, so the combined object has let go of the
            // members completely.
            EXPECT_EQ(member->refCount(), 1);
        }
    }
}

// A chain rebuilt while the old combined object is still going (a cut cable, the list's worker
// scanning anew): the old one's teardown must not undo what the new one set in the members.
TEST(CombinedOscilloscopeIdentity, AnOldCombinationGoingLeavesTheNewOnesMembersAlone) {
    const auto members = makeMembers({50001, 50002, 50003});
    auto old = combine(members);
    const auto rebuilt = combine({members[0], members[1]});
    // Drops the last reference to the old combination, so its teardown runs after the new one has
    // set mode and position in the two members they share. Clearing these without checking who set
    // them would leave the new combination with members in single mode.
    old = nullptr;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(members[i]->combiMode()) << i;
        EXPECT_EQ(members[i]->combiPosition(), i == 0 ? 1 : 0) << i;
    }
    // The member the new combination did not take is handed back.
    EXPECT_FALSE(members[2]->combiMode());
    EXPECT_EQ(members[2]->combiPosition(), 0);
}

// Two or three members whose capability records differ only where a case says so.
struct InfoCase {
    const char* what;
    // Runs on the fake members before they are combined; the joined record is then passed to
    // expect.
    std::function<void(std::vector<ObjectRef<FakeOscilloscope>>&)> adjust;
    std::function<void(const OscilloscopeInfo&)> expect;
    std::size_t memberCount = 2;
};

// Each case shows one joining rule, with values chosen so that copying a single member's record
// would mostly give another result. Lists are reduced to what the members share, limits to the
// tighter one.
TEST(CombinedOscilloscopeInfo, JoinsTheMembersRecords) {
    const InfoCase cases[] = {
        {"measure modes",
         [](auto& m) {
             m[0]->info().measureModes = 3;
             m[1]->info().measureModes = 2;
         },
         [](const OscilloscopeInfo& info) { EXPECT_EQ(info.measureModes, 2u); }},
        {"resolutions",
         [](auto& m) {
             // Only 12, 14 and 16 are in both lists. A resolution counts as enhanced if one member
             // enhances it: 14 through the second member and 16 through the first, which gives
             // false, true, true. The flags are matched by resolution, not by index, as the first
             // list is one longer.
             m[0]->info().resolutions = {8, 12, 14, 16};
             m[0]->info().resolutionEnhanced = {false, false, false, true};
             m[1]->info().resolutions = {12, 14, 16};
             m[1]->info().resolutionEnhanced = {false, true, false};
         },
         [](const OscilloscopeInfo& info) {
             EXPECT_EQ(info.resolutions, (std::vector<std::uint8_t>{12, 14, 16}));
             EXPECT_EQ(info.resolutionEnhanced, (std::vector<bool>{false, true, true}));
         }},
        {"clock sources",
         [](auto& m) {
             // 1e7 is missing from the second member and drops out, so 16'369'000 remains. The
             // clock output frequencies come out empty.
             m[0]->info().clockSources = 3;
             m[0]->info().clockSourceFrequencies = {1e7, 16'369'000};
             m[1]->info().clockSources = 3;
             m[1]->info().clockSourceFrequencies = {16'369'000};
         },
         [](const OscilloscopeInfo& info) {
             EXPECT_EQ(info.clockSources, 3u);
             EXPECT_EQ(info.clockSourceFrequencies, (std::vector<double>{16'369'000}));
             EXPECT_EQ(info.clockOutputs, 1u);
             EXPECT_TRUE(info.clockOutputFrequencies.empty());
         }},
        {"a third member's frequencies empty the list",
         [](auto& m) {
             // A frequency has to be in the records of all three: 16'369'000 is missing from the
             // third member and 1e7 from the second. With no common frequency left, clockSources
             // is 2 here, not the 3 of the case before.
             m[0]->info().clockSourceFrequencies = {1e7, 16'369'000};
             m[1]->info().clockSourceFrequencies = {16'369'000};
             m[2]->info().clockSourceFrequencies = {1e7};
         },
         [](const OscilloscopeInfo& info) {
             EXPECT_EQ(info.clockSources, 2u);
             EXPECT_TRUE(info.clockSourceFrequencies.empty());
         },
         3},
        {"record lengths, segments, hold-off and stream limits",
         [](auto& m) {
             // Record lengths are joined mode by mode: the smaller of 1'000'000 and 200'000 for
             // stream, the smaller of 50'000 and 100'000 for block, so the two results come from
             // different members.
             m[0]->info().recordLengthMax = {1'000'000, 50'000};
             m[1]->info().recordLengthMax = {200'000, 100'000};
             m[0]->info().segmentCountMax = 1024;
             m[1]->info().segmentCountMax = 64;
             m[0]->info().triggerHoldOffCountMax = 500;
             m[1]->info().triggerHoldOffCountMax = 900;
             m[0]->info().streamBufferSize = 1 << 20;
         },
         [](const OscilloscopeInfo& info) {
             EXPECT_EQ(info.recordLengthMax[kMeasureModeStream], 200'000u);
             EXPECT_EQ(info.recordLengthMax[kMeasureModeBlock], 50'000u);
             // One segment, not the smaller of 1024 and 64. The stream rate and buffer size are
             // likewise 0 whatever the members say; the limits of a single member come in through
             // the verification instead.
             EXPECT_EQ(info.segmentCountMax, 1u);
             EXPECT_EQ(info.triggerHoldOffCountMax, 500u);
             EXPECT_EQ(info.streamDataRateMax, 0.0);
             EXPECT_EQ(info.streamBufferSize, 0u);
         }},
        {"sample frequencies element by element",
         [](auto& m) {
             // The upper limits take the smaller value at each index and the lower limits the
             // larger: 100e6 and 80e6 give 80e6, while 1.0 and 3.0 give 3.0. The winning member
             // changes along the list, so taking one member's whole list fails.
             m[0]->info().sampleFrequencyMax[1] = {100e6, 50e6, 30e6, 10e6};
             m[1]->info().sampleFrequencyMax[1] = {80e6, 60e6, 20e6, 12e6};
             m[0]->info().sampleFrequencyMin[1] = {1.0, 5.0, 2.0, 1.0};
             m[1]->info().sampleFrequencyMin[1] = {3.0, 4.0, 2.5, 0.5};
         },
         [](const OscilloscopeInfo& info) {
             EXPECT_EQ(info.sampleFrequencyMax[1], (std::vector<double>{80e6, 50e6, 20e6, 10e6}));
             EXPECT_EQ(info.sampleFrequencyMin[1], (std::vector<double>{3.0, 5.0, 2.5, 1.0}));
         }},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> serials;
        for (std::size_t i = 0; i < c.memberCount; ++i) {
            serials.push_back(static_cast<std::uint32_t>(50001 + i));
        }
        auto members = makeMembers(serials);
        c.adjust(members);
        // The combined object is a temporary that lives until this statement ends, so expect reads
        // the record while its owner still exists.
        c.expect(combine(members)->getOscilloscopeInfo());
    }
}

// Channels are strung together in chain order, so the second member's channel 2 becomes 2 + 2 = 4.
// Trigger inputs and outputs carry their member's number, counted from one, in the top byte of the
// id: 0x300100 becomes 0x01300100 and 0x02300100. Both members use the same id and name here, and
// only this prefix and the serial number in the name keep them apart.
TEST(CombinedOscilloscopeInfo, ChannelsAndTriggerInputsInMemberOrder) {
    auto first = makeMember(MemberLayout{50001, 2, {}, "TST", ""});
    auto second = makeMember(MemberLayout{50002, 3, {}, "TST", "-2"});
    first->info().triggerInputs.clear();
    first->info().triggerInputs.push_back(
        std::make_unique<TriggerInputInfo>(TriggerInputInfo{0x300100, "EXT 1", 0b11}));
    second->info().triggerInputs.clear();
    second->info().triggerInputs.push_back(
        std::make_unique<TriggerInputInfo>(TriggerInputInfo{0x300100, "EXT 1", 0b10}));
    first->info().channels[1]->impedance = 50.0;
    second->info().channels[2]->impedance = 75.0;
    const auto combined = combine({first, second});
    const OscilloscopeInfo& info = combined->getOscilloscopeInfo();

    ASSERT_EQ(info.channels.size(), 5u);
    EXPECT_EQ(info.channels[1]->impedance, 50.0);
    EXPECT_EQ(info.channels[4]->impedance, 75.0);
    ASSERT_EQ(info.triggerInputs.size(), 2u);
    EXPECT_EQ(info.triggerInputs[0]->id, 0x01300100u);
    EXPECT_STREQ(info.triggerInputs[0]->name, "TST(50001).EXT 1");
    EXPECT_EQ(info.triggerInputs[0]->kinds, 0b11u);
    EXPECT_EQ(info.triggerInputs[1]->id, 0x02300100u);
    EXPECT_STREQ(info.triggerInputs[1]->name, "TST-2(50002).EXT 1");
    ASSERT_EQ(info.triggerOutputs.size(), 2u);
    EXPECT_EQ(info.triggerOutputs[1]->id, 0x02000000u | Fakes::kScopeOutput.id);
    EXPECT_STREQ(info.triggerOutputs[1]->name, "TST-2(50002).OUT1");
}

// A 2 + 2 instrument: member 1 is the master.
class CombinedOscilloscopeForwarding : public ::testing::Test {
  protected:
    // The lower serial number is at the master's place, index 1. members has to be declared before
    // combined, because the second initialiser reads what the first one built.
    CombinedOscilloscopeForwarding() : members(makeMembers({50002, 50001})), combined(combine(members)) {
        combined->addListener(HardwareListener{&record, this});
    }

    // A static function, as the listener takes a plain function pointer; the fixture comes back
    // through the context pointer given with it.
    static void record(void* self, AbstractHardware*, std::uint32_t eventId, std::uint32_t value) {
        static_cast<CombinedOscilloscopeForwarding*>(self)->events.emplace_back(eventId, value);
    }

    std::vector<ObjectRef<FakeOscilloscope>> members;
    ObjectRef<BaseCombined> combined;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
};

TEST_F(CombinedOscilloscopeForwarding, ChannelCallsReachTheOwningMember) {
    auto script = members[1]->script();
    // Combined channel 3 is channel 3 - 2 = 1 of member 1. The distinct values 3, 11, 22 and 33
    // show that each query reads its own field and not a neighbour's.
    script.channels[1] = Fakes::FakeChannelData{3, 11, 22, 33, false, {}, true};
    members[1]->setScript(script);

    EXPECT_TRUE(combined->isChannelTriggered(3));
    EXPECT_FALSE(combined->isChannelTriggered(1));
    EXPECT_EQ(combined->getDataRawValueMin(3), 11u);
    EXPECT_EQ(combined->getDataRawValueZero(3), 22u);
    EXPECT_EQ(combined->getDataRawValueMax(3), 33u);
    EXPECT_FALSE(combined->isRangeMaxReachable(3));
    EXPECT_EQ(combined->getDataRawType(3), 3u);
    EXPECT_TRUE(combined->setSafeGroundEnabled(3, true));
    EXPECT_TRUE(combined->setSafeGroundThreshold(3, 0.25));
    EXPECT_EQ(members[1]->log().count("setSafeGroundEnabled(1,1)"), 1u);
    // The fake logs the threshold with six decimals, and with the member's channel number 1
    // instead of the combined 3.
    EXPECT_EQ(members[1]->log().count("setSafeGroundThreshold(1,0.250000)"), 1u);
    EXPECT_EQ(members[0]->log().countStartingWith("setSafeGround"), 0u);
    // Past the last channel nothing is asked.
    EXPECT_FALSE(combined->setSafeGroundEnabled(4, true));
    EXPECT_EQ(combined->getDataRawType(4), 0u);

    // Events are translated the other way: channel 0 of member 1 arrives at the combined listener
    // as 0 + 2 = 2.
    members[1]->raiseSafeGroundError(0);
    EXPECT_EQ(events,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{kHardwareEventSafeGroundError, 2}}));
}

TEST_F(CombinedOscilloscopeForwarding, TriggerInputsByTheTopByte) {
    auto script = members[1]->script();
    script.triggeredInputs = {7};
    members[1]->setScript(script);
    // The top byte selects the member, counted from one, and is removed before the call, so
    // 0x02000007 asks member 1 for input 7. A top byte of 0 names no member and 3 lies past the
    // last of two; both give false, and the single logged call shows that member 1 was not asked
    // for them.
    EXPECT_FALSE(combined->isTriggerInputTriggered(0x00000007));
    EXPECT_TRUE(combined->isTriggerInputTriggered(0x02000007));
    EXPECT_EQ(members[1]->log().count("isTriggerInputTriggered(7)"), 1u);
    EXPECT_FALSE(combined->isTriggerInputTriggered(0x03000007));
    EXPECT_EQ(members[0]->log().countStartingWith("isTriggerInputTriggered"), 0u);
}

// Forcing a trigger on a slave as well would give the chain two sources, so the call reaches the
// master alone. The two flag queries also end there, as the master has not heard another member in
// this test.
TEST_F(CombinedOscilloscopeForwarding, MasterOnlyCalls) {
    combined->forceTrigger();
    combined->isTimeOutTriggered();
    combined->isForceTriggered();
    for (const char* call : {"forceTrigger()", "isTimeOutTriggered()", "isForceTriggered()"}) {
        EXPECT_EQ(members[1]->log().count(call), 1u) << call;
        EXPECT_EQ(members[0]->log().count(call), 0u) << call;
    }
}

// A record taken at once: every member timed out on its own, but the master heard another
// member's trigger first. The record's flags are those of the trigger it took.
TEST_F(CombinedOscilloscopeForwarding, TriggerFlagsOfTheMemberThatTriggeredOnItsOwn) {
    struct Case {
        const char* name;
        bool firstHeardAnother;
        bool firstTimedOut;
        bool masterHeardAnother;
        bool masterTimedOut;
        bool expected;
    };
    // The master's own flag holds unless it heard another member. In the second case it did, and
    // the first member, which triggered on its own, supplies the answer. In the third nobody
    // triggered on its own, so the master's flag is used again: true, although the first member
    // says false.
    const Case cases[] = {
        {"the master triggered on its own", false, true, false, false, false},
        {"the master heard the first member", false, true, true, false, true},
        {"every member heard another", true, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = members[0]->script();
        first.timeOutTriggered = c.firstTimedOut;
        first.combiTriggered = c.firstHeardAnother;
        members[0]->setScript(first);
        auto master = members[1]->script();
        master.timeOutTriggered = c.masterTimedOut;
        master.combiTriggered = c.masterHeardAnother;
        members[1]->setScript(master);
        EXPECT_EQ(combined->isTimeOutTriggered(), c.expected);
        EXPECT_FALSE(combined->isForceTriggered());
    }
}

TEST_F(CombinedOscilloscopeForwarding, GetDataSplitsTheBuffersAndGivesTheSmallestCount) {
    auto fill = [&](std::size_t member, std::vector<std::uint16_t> ch0, std::vector<std::uint16_t> ch1) {
        auto script = members[member]->script();
        // The fake keeps its samples as bytes, so the 16-bit values are copied through byte
        // pointers, 2 bytes per sample.
        script.channels[0].samples.assign(reinterpret_cast<const std::uint8_t*>(ch0.data()),
                                          reinterpret_cast<const std::uint8_t*>(ch0.data() + ch0.size()));
        script.channels[1].samples.assign(reinterpret_cast<const std::uint8_t*>(ch1.data()),
                                          reinterpret_cast<const std::uint8_t*>(ch1.data() + ch1.size()));
        members[member]->setScript(script);
    };
    fill(0, {1, 2, 3, 4}, {5, 6, 7, 8});
    fill(1, {9, 10, 11}, {12, 13, 14, 15});
    std::vector<std::uint16_t> buffers[3]{std::vector<std::uint16_t>(4), std::vector<std::uint16_t>(4),
                                          std::vector<std::uint16_t>(4)};
    void* pointers[3]{buffers[0].data(), buffers[1].data(), buffers[2].data()};

    // Two channels lie wholly in member 0, so member 1 is not asked at all.
    EXPECT_EQ(combined->getData(pointers, 2, 0, 4), 4u);
    EXPECT_EQ(members[1]->log().countStartingWith("getData"), 0u);

    // Three channels are split into two for member 0 and one for member 1. Member 1 has just 3
    // samples on its first channel, so the result is the smaller of 4 and 3. The count of 2 in the
    // next line includes the call made above.
    EXPECT_EQ(combined->getData(pointers, 3, 0, 4), 3u);
    EXPECT_EQ(members[0]->log().count("getData(2,0,4)"), 2u);
    EXPECT_EQ(members[1]->log().count("getData(1,0,4)"), 1u);
    EXPECT_EQ(buffers[1], (std::vector<std::uint16_t>{5, 6, 7, 8}));
    // The last element keeps the 0 it was created with. Member 0's buffers still receive all four
    // samples, so a caller may rely only on the returned count.
    EXPECT_EQ(buffers[2], (std::vector<std::uint16_t>{9, 10, 11, 0}));

    EXPECT_EQ(combined->getData(pointers, 3, 0, 2), 2u);
}

TEST_F(CombinedOscilloscopeForwarding, ConnectionTestJoinsTheMembersResults) {
    auto first = members[0]->script();
    first.connectionTest = {2, 1};
    members[0]->setScript(first);
    auto second = members[1]->script();
    second.connectionTest = {1};
    members[1]->setScript(second);
    const Common::Buffer<MlTriState_t>& result = combined->getConnectionTestData();
    // The result has one entry per combined channel. Member 1 reports a single value, which goes
    // to its first channel at index 2, and the entry it leaves out stays 0.
    ASSERT_EQ(result.count(), 4u);
    EXPECT_EQ((std::vector<MlTriState_t>(result.data(), result.data() + 4)),
              (std::vector<MlTriState_t>{2, 1, 1, 0}));
}

TEST_F(CombinedOscilloscopeForwarding, IdentityRequestsAndTheValueOfSmallestPreSampleCount) {
    std::uint32_t value = 0;
    std::uint32_t length = sizeof value;
    ASSERT_EQ(combined->hardwareIo(HW_IO_VERIFY_TYPE, nullptr, 0, &value, &length), IO_OK);
    EXPECT_EQ(value, 0x1000u);
    // The length is passed by pointer and may be changed by the call, so it is set again before
    // each request.
    length = sizeof value;
    ASSERT_EQ(combined->hardwareIo(HW_IO_VERIFY_VERSION, nullptr, 0, &value, &length), IO_OK);
    EXPECT_EQ(value, 5u);
    length = sizeof value;
    // The combined instrument has no USB device of its own, so the request is refused and not
    // passed to a member, even though its identity holds a product id.
    EXPECT_EQ(combined->hardwareIo(HW_IO_USB_PRODUCT_ID, nullptr, 0, &value, &length), IO_NOT_SUPPORTED);

    auto first = members[0]->script();
    first.validPreSampleCount = 70;
    members[0]->setScript(first);
    auto second = members[1]->script();
    second.validPreSampleCount = 40;
    members[1]->setScript(second);
    // The smaller of 70 and 40, since a sample before the trigger is usable only if both members
    // have it. Memory size and trigger position are 0 for the combination.
    EXPECT_EQ(combined->getValidPreSampleCount(), 40u);
    EXPECT_EQ(combined->getSampleMemorySize(), 0u);
    EXPECT_EQ(combined->getTriggerPosition(), 0u);
}

// A member that keeps a text record, to see where the combined instrument's requests go.
class TextScope final : public FakeOscilloscope {
  public:
    TextScope() : FakeOscilloscope(2) {}
    bool hasTextRecord() const override { return true; }
    // The text is the member's own serial number, so the test can read from it which member
    // answered.
    bool readTextRecord(std::string& text) override {
        text = std::to_string(getDeviceInfo().serialNumber);
        return true;
    }
};

ObjectRef<FakeOscilloscope> makeTextMember(std::uint32_t serialNumber) {
    ObjectRef<FakeOscilloscope> member(new TextScope);
    Fakes::describeScope(*member);
    // Has to be set before the members are combined, because the combined constructor looks for
    // the lowest serial number.
    member->identity().serialNumber = serialNumber;
    return member;
}

// The two answers come from different members: the verification data from the master at index 3 /
// 2 = 1, which is 50003, and the text from the lowest number, 50001 at index 2. Neither is the
// first in the chain, so a fallback to member 0 would be noticed.
TEST(CombinedOscilloscopeVerify, MasterDataAndTextRecordsOfTheLowestSerialNumber) {
    const auto combined = combine({makeTextMember(50002), makeTextMember(50003), makeTextMember(50001)});
    std::uint32_t data = 0;
    std::uint32_t length = sizeof data;
    ASSERT_EQ(combined->hardwareIo(HW_IO_VERIFY_DATA, nullptr, 0, &data, &length), IO_OK);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(data, 50003u);
    EXPECT_TRUE(combined->hasTextRecord());
    std::string text;
    ASSERT_TRUE(combined->readTextRecord(text));
    EXPECT_EQ(text, "50001");
}

TEST(CombinedOscilloscopeVerify, RecordLengthAndSampleFrequencyPassThroughEveryMember) {
    ScopeCapabilities caps;
    auto first = makeMember(MemberLayout{50001, 2, caps, "TST", ""});
    auto second = makeMember(MemberLayout{50002, 2, caps, "TST", ""});
    // The limits are spread on purpose: the first member allows a long record but has a stream
    // buffer, the second has the lower maximum but neither buffer nor data rate limit.
    first->info().recordLengthMax[kMeasureModeStream] = 1'000'000;
    first->info().streamBufferSize = 1'048'576;
    second->info().recordLengthMax[kMeasureModeStream] = 200'000;
    second->info().streamBufferSize = 0;
    second->info().streamDataRateMax = 0;
    for (auto* member : {first.get(), second.get()}) {
        member->info().sampleFrequencyMax[kMeasureModeStream].assign(4, 100e6);
    }
    const auto combined = combine({first, second});
    const AbstractHardwareOscilloscopeVerify& verify = *combined->getOscilloscopeVerify();

    struct Case {
        std::vector<bool> channels;
        std::uint64_t length;
    };
    // With the first member's channels on, its stream buffer brings 500'000 down to 131'072, below
    // the other's 200'000. With its channels off, the second member's maximum decides. The joined
    // record gives a buffer size of 0, so the first result can come only from asking the member
    // itself.
    for (const Case& c :
         {Case{{true, true, true, false}, 131'072}, Case{{false, false, true, true}, 200'000}}) {
        EXPECT_EQ(verify.verifyRecordLength(500'000, kMeasureModeStream, 16, c.channels), c.length);
    }
    // Both members allow 100e6, so the cut to 10e6 comes from the first member's stream data rate.
    // Without its channels the requested 20e6 stands, because a rate of 0 in the second member
    // sets no limit.
    EXPECT_EQ(verify.verifySampleFrequency(20e6, kMeasureModeStream, 12, {true, true, false, false}), 10e6);
    EXPECT_EQ(verify.verifySampleFrequency(20e6, kMeasureModeStream, 12, {false, false, true, true}), 20e6);
}

// A member whose verification answers the trigger time-out and the channel questions its own way.
class MarkedVerify final : public AbstractHardwareOscilloscopeVerify {
  public:
    MarkedVerify(const OscilloscopeInfo* info, double mark)
        : AbstractHardwareOscilloscopeVerify(info), mark_(mark) {}
    // Ignores its arguments and returns the mark, so the value shows which member was asked.
    double verifyTriggerTimeOut(double, std::uint32_t, double) const override { return mark_; }
    bool isChannelAvailable(std::uint16_t channel, std::uint32_t, double, std::uint8_t,
                            const std::vector<bool>& channels) const override {
        // True for a single combination: the member marked 2.0, its local channel 1 and exactly
        // its own two channel flags. A call that passes the combined channel number or the whole
        // flag list gets false.
        return mark_ == 2.0 && channel == 1 && channels == std::vector<bool>{false, true};
    }

  private:
    double mark_;
};

TEST(CombinedOscilloscopeVerify, TimeOutFromTheMasterAndChannelsFromTheirMember) {
    auto members = makeMembers({50001, 50002});
    members[0]->useVerify(new MarkedVerify(&members[0]->info(), 1.0));
    members[1]->useVerify(new MarkedVerify(&members[1]->info(), 2.0));
    const auto combined = combine(members);
    const AbstractHardwareOscilloscopeVerify& verify = *combined->getOscilloscopeVerify();
    // 2.0 is the mark of member 1, the master of two.
    EXPECT_EQ(verify.verifyTriggerTimeOut(0.3, kMeasureModeBlock, 1e6), 2.0);
    // Channel 3 becomes channel 1 of member 1, and the four flags are cut to its last two, false
    // and true, which is what the marked verification accepts. The next call goes to the member
    // marked 1.0, and channel 4 lies past the last one, so it is refused even with an empty flag
    // list.
    EXPECT_TRUE(verify.isChannelAvailable(3, kMeasureModeBlock, 1e6, 12, {true, false, false, true}));
    EXPECT_FALSE(verify.isChannelAvailable(1, kMeasureModeBlock, 1e6, 12, {true, true, false, true}));
    EXPECT_FALSE(verify.isChannelAvailable(4, kMeasureModeBlock, 1e6, 12, {}));
}

// Members that write their starts to one log, so that the order across members shows.
class SharedLogScope final : public FakeOscilloscope {
  public:
    SharedLogScope(Fakes::FakeCallLog& shared, std::string name)
        : FakeOscilloscope(2), shared_(shared), name_(std::move(name)) {}
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override {
        // Logged before the base class runs, so a start that is then refused is in the log too.
        // The bool prints as 1 for prepare and 0 for a real start.
        shared_.add(name_ + ".start(" + std::to_string(prepareOnly) + ")");
        return FakeOscilloscope::start(settings, prepareOnly);
    }
    bool stop() override {
        shared_.add(name_ + ".stop()");
        return FakeOscilloscope::stop();
    }

  private:
    // A reference, so the log has to outlive the scopes that write to it.
    Fakes::FakeCallLog& shared_;
    std::string name_;
};

class CombinedOscilloscopeStart : public ::testing::Test {
  protected:
    ObjectRef<FakeOscilloscope> add(std::uint32_t serialNumber, const ScopeCapabilities& caps = {}) {
        // The name is taken from the count before the push, so the members are m0, m1 and so on in
        // chain order.
        ObjectRef<FakeOscilloscope> member(new SharedLogScope(log, "m" + std::to_string(members.size())));
        Fakes::describeScope(*member, caps);
        member->identity().serialNumber = serialNumber;
        member->identity().nameShort = "TST";
        members.push_back(member);
        return member;
    }

    // Declared before members and therefore destroyed after them, which keeps the reference in
    // each scope valid to its end.
    Fakes::FakeCallLog log;
    std::vector<ObjectRef<FakeOscilloscope>> members;
};

TEST_F(CombinedOscilloscopeStart, MasterPreparedThenSlavesThenMaster) {
    add(50001);
    add(50002);
    add(50003);
    const auto combined = combine(members);
    CombinedSettings settings(*combined);
    ASSERT_TRUE(combined->start(&settings.block, false));
    // The master, m1 of three, is prepared first and started for real last, when both slaves are
    // already running. A master started earlier could trigger while a slave is not yet listening
    // and would miss from its record.
    EXPECT_EQ(log.calls(),
              (std::vector<std::string>{"m1.start(1)", "m0.start(0)", "m2.start(0)", "m1.start(0)"}));
}

TEST_F(CombinedOscilloscopeStart, EachMemberGetsItsOwnSlice) {
    ScopeCapabilities second;
    second.resolutions = {12, 14, 16};
    second.resolutionEnhanced = {false, false, false};
    add(50001);
    add(50002, second);
    const auto combined = combine(members);
    CombinedSettings settings(*combined);
    settings.block.resolution = 14;
    ASSERT_EQ(settings.inputs.size(), 2u);
    ASSERT_TRUE(combined->start(&settings.block, false));

    const auto first = members[0]->lastSettings();
    const auto other = members[1]->lastSettings();
    ASSERT_TRUE(first && other);
    // The same 14 bits have index 2 in the first member's list, which begins with 8, and index 1
    // in the second's {12, 14, 16}. An index worked out once for the whole chain would select 16
    // bits in the second member.
    EXPECT_EQ(first->resolutionIndex, 2u);
    EXPECT_EQ(other->resolutionIndex, 1u);
    // The slices are compared by address: a member gets pointers to the caller's own settings and
    // not copies. Combined channels 2 and 3 become the second member's channels 0 and 1.
    EXPECT_EQ(first->channelSettings,
              (std::vector<OscilloscopeChannelSettings*>{&settings.channels[0], &settings.channels[1]}));
    EXPECT_EQ(other->channelSettings,
              (std::vector<OscilloscopeChannelSettings*>{&settings.channels[2], &settings.channels[3]}));
    EXPECT_EQ(first->triggerInputSettings, (std::vector<TriggerInputSettings*>{&settings.inputs[0]}));
    EXPECT_EQ(other->triggerInputSettings, (std::vector<TriggerInputSettings*>{&settings.inputs[1]}));
    EXPECT_EQ(other->triggerOutputSettings, (std::vector<TriggerOutputSettings*>{&settings.outputs[1]}));
    EXPECT_EQ(combined->lastResolution(), 14);
    EXPECT_EQ(combined->lastMeasureMode(), kMeasureModeBlock);
}

TEST_F(CombinedOscilloscopeStart, SlavesWaitForEverUnlessTheTimeOutIsZero) {
    add(50001);
    add(50002);
    const auto combined = combine(members);
    struct Case {
        double timeOut;
        double master;
        double slave;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The master, m1, keeps the time-out as given, even a NaN. A slave gets -1, to wait for the
    // master's trigger and not end its record on its own. With 0 the record is taken at once, so
    // the slave gets 0 as well.
    for (const Case& c : {Case{0.5, 0.5, -1.0}, Case{nan, nan, -1.0}, Case{0.0, 0.0, 0.0}}) {
        SCOPED_TRACE(c.timeOut);
        CombinedSettings settings(*combined);
        settings.block.triggerTimeOut = c.timeOut;
        ASSERT_TRUE(combined->start(&settings.block, false));
        const double master = members[1]->lastSettings()->triggerTimeOut;
        // A NaN is not equal to itself, so that case needs its own test.
        EXPECT_TRUE(master == c.master || (std::isnan(master) && std::isnan(c.master)));
        EXPECT_EQ(members[0]->lastSettings()->triggerTimeOut, c.slave);
    }
}

TEST_F(CombinedOscilloscopeStart, FailureStopsEveryMemberAndReturnsFalse) {
    struct Case {
        const char* what;
        std::uint8_t resolution;
        bool slaveStarts;
    };
    // The failure comes from a different member each time: 8 bits are missing in m1, the master,
    // while in the second case m0, the slave, refuses a resolution that both have. Either way both
    // members must be stopped, so none is left waiting for a trigger.
    for (const Case& c : {Case{"resolution one member lacks", 8, true}, Case{"slave refuses", 12, false}}) {
        SCOPED_TRACE(c.what);
        // Names come from the number of members and calls are counted over the whole log, so both
        // are cleared to begin the second case with m0 and no old stops.
        members.clear();
        log.clear();
        ScopeCapabilities second;
        second.resolutions = {12, 14, 16};
        second.resolutionEnhanced = {false, false, false};
        add(50001);
        add(50002, second);
        auto script = members[0]->script();
        script.startResult = c.slaveStarts;
        members[0]->setScript(script);
        const auto combined = combine(members);
        CombinedSettings settings(*combined);
        settings.block.resolution = c.resolution;
        EXPECT_FALSE(combined->start(&settings.block, false));
        // Counted while the combined object is still alive, so these stops come from the failed
        // start and not from its teardown.
        EXPECT_EQ(log.count("m0.stop()"), 1u);
        EXPECT_EQ(log.count("m1.stop()"), 1u);
    }
}

}  // namespace
}  // namespace Marlix
