// The synchronisation measurement of a VK8 chain over fake members: when a block start runs one,
// what the members receive for it, the edge search, its failures, and that it leaves the caller's
// channel settings as the caller set them.
#include "base/exceptions.h"
#include "combinedvk78support.h"
#include "core/oscilloscope.h"
#include "core/oscilloscopechannel.h"
#include "hardware/syncedge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

namespace Marlix {
namespace {

using namespace CombinedVK78Test;
constexpr ChainFamily kSyncVK8 = ChainFamily::vk8;

// The three edge positions differ, so an offset read back later tells which member it was measured
// on.
std::vector<ObjectRef<ChainMember>> vk8ChainWithEdges() {
    return makeChain({MemberSpec{kSyncVK8, 7}, MemberSpec{kSyncVK8, 9}, MemberSpec{kSyncVK8, 11}});
}

// A VK8 chain whose edges lie at 7, 9 and 11, with a tally of its notifications.
struct TalliedChain {
    // The body runs once all members are initialised, so the tally already exists here. `members`
    // has to stay declared ahead of `combined`, whose initialiser reads it.
    TalliedChain() { combined->addListener(tally.listener()); }

    std::vector<ObjectRef<ChainMember>> members = vk8ChainWithEdges();
    ObjectRef<HardwareOscilloscopeCombinedVK78> combined = combineChain(members);
    NotificationTally tally;
};

// All rows run in order on one chain, and what a row expects depends on the starts before it.
// Moving, adding or removing a row therefore changes what the following ones must expect.
TEST(CombinedVK78SyncGate, DecidesOnThePreviousStartAndItsSettings) {
    struct Row {
        const char* what;
        std::uint32_t mode;
        bool connectionTest;
        double frequency;
        std::uint8_t resolution;
        std::vector<std::uint16_t> channels;
        // Whether this row's start runs a synchronisation ahead of the caller's measurement.
        bool synchronises;
        // The offsets and their validity after the start; `nullopt` leaves them unchecked for that
        // row.
        std::optional<std::vector<std::uint64_t>> offsets;
        std::optional<bool> offsetsValid;
    };
    using Offsets = std::vector<std::uint64_t>;
    // The first two rows have equal settings, yet only the second synchronises. Dropping channel 4
    // turns the third offset from 11 into 7, the value of the first member. The first row at 100
    // kHz synchronises after 2 MHz, while its repeat does not and leaves zero offsets that are
    // marked invalid.
    const Row rows[] = {
        {"first start", 1, false, 1e6, 16, {0, 2, 4}, false, Offsets{0, 0, 0}, false},
        {"no channels synchronised yet", 1, false, 1e6, 16, {0, 2, 4}, true, Offsets{7, 9, 11}, true},
        {"unchanged", 1, false, 1e6, 16, {0, 2, 4}, false, Offsets{7, 9, 11}, true},
        {"resolution", 1, false, 1e6, 14, {0, 2, 4}, true, std::nullopt, true},
        {"unchanged", 1, false, 1e6, 14, {0, 2, 4}, false, std::nullopt, true},
        {"channels", 1, false, 1e6, 14, {0, 2}, true, Offsets{7, 9, 7}, true},
        {"2 MHz", 1, false, 2e6, 14, {0, 2}, true, std::nullopt, true},
        {"100 kHz", 1, false, 1e5, 14, {0, 2}, true, std::nullopt, true},
        {"100 kHz again", 1, false, 1e5, 14, {0, 2}, false, Offsets{0, 0, 0}, false},
        {"50 kHz", 1, false, 5e4, 14, {0, 2}, true, Offsets{7, 9, 7}, true},
        {"50 kHz again", 1, false, 5e4, 14, {0, 2}, false, Offsets{0, 0, 0}, false},
        {"1 MHz after a slow start", 1, false, 1e6, 14, {0, 2}, false, std::nullopt, std::nullopt},
        {"unchanged", 1, false, 1e6, 14, {0, 2}, false, std::nullopt, std::nullopt},
        // 5,000 samples at 5 kHz would take the whole second the start waits for them.
        {"5 kHz after a fast start", 1, false, 5e3, 14, {0, 2}, false, Offsets{0, 0, 0}, false},
        {"connection test", 1, true, 1e6, 14, {0, 2}, false, std::nullopt, std::nullopt},
        {"stream", 0, false, 1e6, 14, {0, 2}, false, std::nullopt, std::nullopt},
        {"after the connection test", 1, false, 1e6, 14, {0, 2}, true, Offsets{7, 9, 7}, true},
    };
    TalliedChain chain;
    const auto& members = chain.members;
    const auto& combined = chain.combined;
    NotificationTally& tally = chain.tally;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ChainSettings settings(*combined, row.channels, row.frequency, row.resolution);
        settings.block.measureMode = row.mode;
        settings.block.connectionTest = row.connectionTest;
        // Emptied for each row, so that a synchronisation recorded in an earlier row cannot pass
        // for one of this start.
        clearStarts(members);
        // The tally runs on over all rows, so each row compares against its own starting counts.
        const int triggered = tally.triggered;
        const int dataReady = tally.dataReady;
        ASSERT_TRUE(combined->start(&settings.block, false));
        EXPECT_EQ(synchronised(members), row.synchronises);
        if (row.offsets) {
            EXPECT_EQ(combined->syncOffsets(), *row.offsets);
        }
        if (row.offsetsValid) {
            EXPECT_EQ(combined->syncOffsetsValid(), *row.offsetsValid);
        }
        if (row.mode == kMeasureModeBlock) {
            // Exactly one of each also holds for rows that synchronise: the extra measurement must
            // not reach the caller's listener, and the caller's own must be complete when `start`
            // returns.
            EXPECT_EQ(tally.triggered - triggered, 1);
            EXPECT_EQ(tally.dataReady - dataReady, 1);
        }
        // A stream does not end by itself as a block does, so it is stopped before the next row
        // starts.
        if (row.mode == kMeasureModeStream) {
            combined->stop();
        }
    }
}

// Each chain is started twice with the same settings because even a VK8 chain does not synchronise
// on its first start. The record is not cleared in between, so the check covers both starts.
TEST(CombinedVK78SyncGate, OtherChainsNeverSynchronise) {
    for (const ChainFamily family : {ChainFamily::vk7, ChainFamily::neither}) {
        const auto members = makeChain({family, family});
        const auto combined = combineChain(members);
        ChainSettings settings(*combined, {0, 2});
        ASSERT_TRUE(combined->start(&settings.block, false));
        ASSERT_TRUE(combined->start(&settings.block, false));
        EXPECT_FALSE(synchronised(members));
    }
}

TEST(CombinedVK78Sync, MeasurementReachesTheMembersAsAShortBlockAtOnceAndStaysInvisible) {
    TalliedChain chain;
    const auto& members = chain.members;
    const auto& combined = chain.combined;
    ChainSettings settings(*combined, {0, 2, 4});
    // Only prepares the ground: the first start of a chain does not synchronise, the second with
    // the same settings does.
    ASSERT_TRUE(combined->start(&settings.block, false));
    clearStarts(members);
    // The signal switches are counted from the log below, so only those of the second start may be
    // in it.
    for (const auto& member : members) {
        member->log().clear();
    }
    ASSERT_TRUE(combined->start(&settings.block, false));
    // Two starts by the caller give two notifications of each kind, although the members ran three
    // measurements.
    EXPECT_EQ(chain.tally.triggered, 2);
    EXPECT_EQ(chain.tally.dataReady, 2);

    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(i);
        const bool master = i == 0;
        std::vector<RecordedStart> sync;
        std::vector<RecordedStart> measurement;
        for (const RecordedStart& start : members[i]->starts()) {
            (start.combiSync ? sync : measurement).push_back(start);
        }
        // For each measurement the first member, the master, is started twice and the others once.
        // These are ASSERTs because `back()` below needs a start to be there.
        ASSERT_EQ(sync.size(), master ? 2u : 1u);
        ASSERT_EQ(measurement.size(), master ? 2u : 1u);
        const RecordedStart& armed = sync.back();
        // The master's last start is the one that really arms it.
        EXPECT_FALSE(armed.prepareOnly);
        EXPECT_EQ(armed.block.measureMode, kMeasureModeBlock);
        // The synchronisation uses its own length, 5000 samples or 5 ms at 1 MHz, not the caller's
        // 1000. With no pre-samples, delay or time-out it can begin at once.
        EXPECT_EQ(armed.block.recordLength, 5000u);
        EXPECT_EQ(armed.block.preSampleRatio, 0.0);
        EXPECT_EQ(armed.block.triggerDelay, 0.0);
        EXPECT_EQ(armed.block.triggerTimeOut, 0.0);
        EXPECT_FALSE(armed.block.connectionTest);
        EXPECT_EQ(armed.block.sampleFrequency, 1e6);
        for (const OscilloscopeChannelSettings& channel : armed.channels) {
            EXPECT_EQ(channel.bandwidthIndex, 3u);
        }
        const RecordedStart& measured = measurement.back();
        EXPECT_EQ(measured.block.recordLength, 1000u);
        // Only the master gets the time-out of 0.5 in the caller's measurement; the other members
        // are given -1.
        EXPECT_EQ(measured.block.triggerTimeOut, master ? 0.5 : -1.0);
        for (const OscilloscopeChannelSettings& channel : measured.channels) {
            // Index 1 here against 3 in the synchronisation shows that its bandwidth did not carry
            // over into the caller's measurement.
            EXPECT_EQ(channel.bandwidthIndex, 1u);
        }
        // The signal must be off at the end, and the log must show exactly one switch on and one
        // off per member.
        EXPECT_FALSE(members[i]->syncSignal());
        EXPECT_EQ(members[i]->log().countStartingWith("setCombiSync(1)"), 1u);
        EXPECT_EQ(members[i]->log().countStartingWith("setCombiSync(0)"), 1u);
    }
}

TEST(CombinedVK78SyncEdge, ThresholdsAndEdgesOfBothDirections) {
    // The expected values are 5/8 and 3/4 of the range with the fraction dropped: 65535 * 5/8 =
    // 40959.375 gives 40959. For a falling edge they are 3/8 and 1/4, so 24575 and 16383.
    const SyncEdgeThresholds rising = syncEdgeThresholds(0, 65535, false);
    EXPECT_EQ(rising.first, 40959u);
    EXPECT_EQ(rising.second, 49151u);
    const SyncEdgeThresholds falling = syncEdgeThresholds(0, 65535, true);
    EXPECT_EQ(falling.first, 24575u);
    EXPECT_EQ(falling.second, 16383u);

    // Copies the codes as they lie in memory, two bytes each in the machine's byte order, the form
    // in which raw type 7 is searched.
    const auto record = [](std::vector<std::uint16_t> codes) {
        std::vector<std::uint8_t> bytes(codes.size() * 2);
        std::memcpy(bytes.data(), codes.data(), bytes.size());
        return bytes;
    };
    // The record starts above the second threshold, which is no edge yet. 40000 falls below the
    // first threshold, 40959, and only then does a sample that reaches the second count: 49150 is
    // one short, 49151 at index 5 is the edge.
    const auto even = record({50000, 45000, 40000, 45000, 49150, 49151});
    EXPECT_EQ(findSyncEdge(even, 7, 6, rising, false), 5u);
    // The mirror image: 30000 rises above 24575 first, then 16384 is still one too high and 16383
    // at index 5 is the edge.
    const auto odd = record({10000, 20000, 30000, 20000, 16384, 16383});
    EXPECT_EQ(findSyncEdge(odd, 7, 6, falling, true), 5u);
    // Only the samples the member returned count.
    EXPECT_THROW(findSyncEdge(even, 7, 5, rising, false), ECombiSyncMeasurementFailed);
    // No samples at all is a failed search too, not an edge at 0.
    EXPECT_THROW(findSyncEdge(even, 7, 0, rising, false), ECombiSyncMeasurementFailed);
    // Raw type 6 has one byte per sample. The thresholds for 0 to 255 are 159 and 191, so 100
    // passes the first, 150 is still too low and 250 at index 3 is the edge.
    const std::vector<std::uint8_t> bytes{200, 100, 150, 250};
    EXPECT_EQ(findSyncEdge(bytes, 6, 4, syncEdgeThresholds(0, 255, false), false), 3u);
    // An unknown raw type is a different error from a missing edge.
    EXPECT_THROW(findSyncEdge(bytes, 3, 2, rising, false), std::invalid_argument);
}

TEST(CombinedVK78Sync, FailuresLeaveTheSignalsOffAndTheNextStartTriesAgain) {
    struct Case {
        const char* text;
        // Both act on the middle member only; `mendMember` must undo exactly what `breakMember`
        // did, or the retry fails as well.
        std::function<void(ChainMember&)> breakMember;
        std::function<void(ChainMember&)> mendMember;
    };
    // The returned function captures by value, since it is called long after `setRecord` has
    // returned.
    const auto setRecord = [](std::uint32_t rawType, std::size_t edgeAt) {
        return [=](ChainMember& member) {
            auto script = member.script();
            script.channels[0].rawType = rawType;
            script.channels[0].samples = edgeRecord(false, edgeAt);
            member.setScript(script);
        };
    };
    // An edge at `kSyncSamples` lies behind the last sample, so the record holds none. Mending
    // puts the edge back at 9, where this member had it from the beginning.
    const Case cases[] = {
        {"Unknown vt!", setRecord(3, 9), setRecord(7, 9)},
        {"Failed to find edge location!!!", setRecord(7, kSyncSamples), setRecord(7, 9)},
        {"Failed to start sync measurement!!!", [](ChainMember& m) { m.refuseSyncStart = true; },
         [](ChainMember& m) { m.refuseSyncStart = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TalliedChain chain;
        const auto& members = chain.members;
        const auto& combined = chain.combined;
        ChainSettings settings(*combined, {0, 2, 4});
        ASSERT_TRUE(combined->start(&settings.block, false));
        // The second start synchronises and leaves valid offsets, which the failure below must not
        // destroy.
        ASSERT_TRUE(combined->start(&settings.block, false));
        ASSERT_TRUE(combined->syncOffsetsValid());

        c.breakMember(*members[1]);
        // The changed resolution makes the next start synchronise again, which is where the broken
        // member shows.
        ChainSettings changed(*combined, {0, 2, 4}, 1e6, 14);
        // Caught by hand because the text is compared and the cases throw different types.
        try {
            combined->start(&changed.block, false);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
        // A failed synchronisation keeps the offsets of the last successful one.
        EXPECT_TRUE(combined->syncOffsetsValid());
        EXPECT_EQ(combined->syncOffsets(), (std::vector<std::uint64_t>{7, 9, 11}));
        for (const auto& member : members) {
            EXPECT_FALSE(member->syncSignal());
        }

        c.mendMember(*members[1]);
        clearStarts(members);
        const int triggered = chain.tally.triggered;
        // The same settings as in the failed start: they must not count as synchronised already,
        // so this start measures the offsets again.
        ASSERT_TRUE(combined->start(&changed.block, false));
        EXPECT_TRUE(synchronised(members));
        EXPECT_EQ(chain.tally.triggered - triggered, 1);
    }
}

// The synchronisation takes the widest bandwidth for itself only.
TEST(CombinedVK78Sync, CallersBandwidthSurvivesTheSynchronisation) {
    // Goes through the `Oscilloscope` object, whose channels hold what the caller set, rather than
    // through prepared start settings.
    const auto members = vk8ChainWithEdges();
    const auto combined = combineChain(members);
    const ObjectRef<Oscilloscope> scope(
        new Oscilloscope(ObjectRef<AbstractHardwareOscilloscope>(combined.get()), false));
    scope->setMeasureMode(kMeasureModeBlock);
    scope->setResolution(16);
    scope->setSampleFrequency(1e6);
    scope->setRecordLength(1000);
    for (std::uint16_t c = 0; c < scope->getChannelCount(); ++c) {
        scope->getChannel(c)->setEnabled(c % 2 == 0);
        scope->getChannel(c)->setBandwidth(20e6);
    }
    scope->startMeasurement();
    clearStarts(members);
    // As the second start with unchanged settings, this is the one that synchronises.
    scope->startMeasurement();
    ASSERT_TRUE(synchronised(members));
    for (std::uint16_t c = 0; c < scope->getChannelCount(); ++c) {
        EXPECT_EQ(scope->getChannel(c)->getBandwidth(), 20e6) << c;
    }

    // The getters alone could hide a change in the hardware, so a third start, without
    // synchronisation, shows that the members again receive index 1, the one belonging to 20 MHz,
    // on every channel.
    clearStarts(members);
    scope->startMeasurement();
    ASSERT_FALSE(synchronised(members));
    for (const auto& member : members) {
        for (const RecordedStart& start : member->starts()) {
            for (const OscilloscopeChannelSettings& channel : start.channels) {
                EXPECT_EQ(channel.bandwidthIndex, 1u);
            }
        }
    }
}

}  // namespace
}  // namespace Marlix
