// Streams of chains of cabled VK7 and VK8 instruments through the C interface: every block of every
// start comes whole, with SUCCESS, and the stream never overflows, whichever models the chain
// mixes, and a VK7 chain's stream started right after its members' generators does the same; after
// an overflow no fetch says SUCCESS for what it did not deliver. The emulated members work out their
// samples at different costs; on one clock they must not drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chainscenarios.h"
#include "dataready.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "watchdog.h"

namespace chainstreams_test {
namespace {


// 100 kHz and 3,000 samples a block: the members' rings of 32 blocks hold about a second, so a test
// thread held up on a loaded machine still takes its three blocks before a ring fills.
constexpr double kSampleFrequency = 100e3;
constexpr uint64_t kRecordLength = 3000;
constexpr double kRange = 2.0;
// Peaks of what the members' inputs see: the VK8's source, and each VK7's own generator.
constexpr double kVk8Peak = 1.5;
constexpr double kVk7Peak = 0.5;
constexpr double kPeakTolerance = 0.15;
constexpr auto kWatchdog = std::chrono::seconds(300);

using Marlix::Testing::chains::channelCountOf;
using Marlix::Testing::chains::isVk8;

using Marlix::Testing::chains::Chain;

class ChainStream : public modelapi::ScenarioApi {
  protected:
    void plugChain(const std::vector<uint32_t>& serials) {
        serials_ = serials;
        served = std::make_unique<Marlix::Testing::ServedScenario>(Marlix::Testing::chains::cabledChain(serials));
        LibInit();
        LstUpdate();
    }

    // The combined instrument's stream of every channel at ±2 V.
    void openStream() {
        const uint32_t combined = Marlix::Testing::chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no combined instrument listed";
        scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, combined);
        ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
        // The combined channels follow the members in the order the library found the chain.
        std::vector<uint32_t> members(serials_.size());
        ASSERT_EQ(LstDevGetContainedSerialNumbers(MARLIX_IDKIND_SERIAL_NUMBER, combined, members.data(),
                                                  static_cast<uint32_t>(members.size())),
                  members.size());
        peaks_.clear();
        memberOfChannel_.clear();
        for (std::size_t m = 0; m < members.size(); ++m) {
            peaks_.insert(peaks_.end(), channelCountOf(members[m]), isVk8(members[m]) ? kVk8Peak : kVk7Peak);
            memberOfChannel_.insert(memberOfChannel_.end(), channelCountOf(members[m]), m);
        }
        enabled_.assign(peaks_.size(), true);
        ASSERT_EQ(ScpGetChannelCount(scope), peaks_.size());
        for (uint16_t ch = 0; ch < peaks_.size(); ++ch) {
            ScpChSetEnabled(scope, ch, 1);
            ScpChSetCoupling(scope, ch, MARLIX_COUPLING_DC_VOLTS);
            ScpChSetRange(scope, ch, kRange);
            ScpChTrSetEnabled(scope, ch, 0);
        }
        ASSERT_EQ(ScpSetMeasureMode(scope, MARLIX_MEASUREMODE_STREAM), MARLIX_MEASUREMODE_STREAM);
        ASSERT_EQ(ScpSetSampleFrequency(scope, kSampleFrequency), kSampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
    }

    std::size_t memberCount() const { return serials_.size(); }

    void switchOnEveryChannel() {
        for (uint16_t ch = 0; ch < peaks_.size(); ++ch) {
            enabled_[ch] = true;
            ASSERT_EQ(ScpChSetEnabled(scope, ch, 1), 1) << "channel " << ch;
        }
    }

    // Every channel on but the member's (in the library's order).
    void switchOffMember(std::size_t member) {
        for (uint16_t ch = 0; ch < peaks_.size(); ++ch) {
            enabled_[ch] = memberOfChannel_[ch] != member;
            const uint8_t on = enabled_[ch] ? 1 : 0;
            ASSERT_EQ(ScpChSetEnabled(scope, ch, on), on) << "channel " << ch;
        }
    }

    // Each VK7 member's generator plays a 1 kHz sine; its inputs see it.
    void startGenerators() {
        for (const uint32_t serial : serials_) {
            if (isVk8(serial))
                continue;
            const uint32_t generator = LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, serial);
            ASSERT_NE(generator, 0u) << serial << ": " << LibGetLastStatusStr();
            GenSetSignalType(generator, 1u << 0);
            GenSetFrequency(generator, 1000.0);
            GenSetAmplitude(generator, kVk7Peak);
            GenSetOutputOn(generator, 1);
            ASSERT_EQ(GenStart(generator), 1) << serial << ": " << LibGetLastStatusStr();
        }
    }

    struct Fetched {
        uint64_t samples = 0;
        int32_t status = MARLIX_STATUS_SUCCESS;
        std::string statusText;
        std::vector<std::vector<float>> data;  // per channel; NaN where nothing was written
    };

    // One fetch of a block of every channel.
    Fetched fetchBlock() {
        Fetched fetched;
        fetched.data.assign(peaks_.size(),
                            std::vector<float>(kRecordLength, std::numeric_limits<float>::quiet_NaN()));
        std::vector<float*> buffers;
        for (auto& channel : fetched.data)
            buffers.push_back(channel.data());
        fetched.samples =
            ScpGetData(scope, buffers.data(), static_cast<uint16_t>(buffers.size()), 0, kRecordLength);
        // Read before the next call, which sets a status of its own.
        fetched.status = LibGetLastStatus();
        fetched.statusText = LibGetLastStatusStr();
        return fetched;
    }

    // Every sample of every channel on written.
    bool allWritten(const Fetched& fetched) const {
        for (std::size_t ch = 0; ch < fetched.data.size(); ++ch) {
            const std::vector<float>& samples = fetched.data[ch];
            if (enabled_[ch] && std::any_of(samples.begin(), samples.end(), [](float v) { return std::isnan(v); }))
                return false;
        }
        return true;
    }

    // The next record: every sample of every channel on there, each channel showing its own
    // member's sine.
    void expectWholeRecord(const std::string& where) {
        ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << where << ": no data ready";
        const Fetched fetched = fetchBlock();
        ASSERT_EQ(fetched.samples, kRecordLength)
            << where << ": " << fetched.statusText
            << (ScpIsDataOverflow(scope) != 0 ? ", the stream overflowed" : "");
        EXPECT_EQ(fetched.status, MARLIX_STATUS_SUCCESS) << where;
        ASSERT_TRUE(allWritten(fetched)) << where << ": samples missing";
        for (std::size_t ch = 0; ch < peaks_.size(); ++ch) {
            if (!enabled_[ch])
                continue;
            const std::vector<float>& samples = fetched.data[ch];
            const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
            EXPECT_NEAR(*high, peaks_[ch], kPeakTolerance) << where << ", channel " << ch;
            EXPECT_NEAR(*low, -peaks_[ch], kPeakTolerance) << where << ", channel " << ch;
        }
        EXPECT_EQ(ScpIsDataOverflow(scope), 0) << where;
    }

  private:
    std::vector<uint32_t> serials_;
    std::vector<double> peaks_;  // per combined channel
    std::vector<std::size_t> memberOfChannel_;  // per combined channel
    std::vector<bool> enabled_;  // per combined channel
};

class ChainKindStream : public ChainStream, public testing::WithParamInterface<Chain> {};

TEST_P(ChainKindStream, ThreeWholeBlocksAStartTwentyStarts) {
    withWatchdog("chain streams", kWatchdog, [this] {
        plugChain(GetParam().serials);
        ASSERT_NO_FATAL_FAILURE(openStream());
        ASSERT_NO_FATAL_FAILURE(startGenerators());
        for (int start = 0; start < 20; ++start) {
            ASSERT_EQ(ScpStart(scope), 1) << "start " << start << ": " << LibGetLastStatusStr();
            for (int block = 0; block < 3; ++block)
                ASSERT_NO_FATAL_FAILURE(
                    expectWholeRecord("start " + std::to_string(start) + ", block " + std::to_string(block)));
            ScpStop(scope);
        }
    });
}

// Every mix of the two models, and two VK8, whose blocks must each come whole with SUCCESS too.
INSTANTIATE_TEST_SUITE_P(Kinds, ChainKindStream,
                         testing::Values(Chain{"Vk8Vk8", {25001, 25002}}, Chain{"Vk8Vk7", {25001, 27001}},
                                         Chain{"Vk7Vk8", {27001, 25001}},
                                         Chain{"Vk8Vk7Vk7", {25001, 27001, 27002}},
                                         Chain{"Vk7Vk7Vk8", {27001, 27002, 25001}}),
                         [](const testing::TestParamInfo<Chain>& info) {
                             return std::string(info.param.name);
                         });

class ChainMemberWithoutChannels : public ChainStream, public testing::WithParamInterface<Chain> {};

// A member with every channel off, the master as well as a slave, still runs for the others' clock
// and hands on nothing: the stream delivers the others' channels whole, start after start.
TEST_P(ChainMemberWithoutChannels, OthersStreamWhole) {
    withWatchdog("chain stream of a member without channels", kWatchdog, [this] {
        plugChain(GetParam().serials);
        ASSERT_NO_FATAL_FAILURE(openStream());
        ASSERT_NO_FATAL_FAILURE(startGenerators());
        for (std::size_t member = 0; member < memberCount(); ++member) {
            ASSERT_NO_FATAL_FAILURE(switchOffMember(member));
            for (int start = 0; start < 2; ++start) {
                const std::string where = "member " + std::to_string(member) + " off, start " + std::to_string(start);
                ASSERT_EQ(ScpStart(scope), 1) << where << ": " << LibGetLastStatusStr();
                for (int block = 0; block < 3; ++block)
                    ASSERT_NO_FATAL_FAILURE(expectWholeRecord(where + ", block " + std::to_string(block)));
                ScpStop(scope);
            }
        }
    });
}

// The same member in a block record: it runs for the others' clock and trigger, and the record of
// the others' channels comes whole, taken by the time-out as no channel triggers.
TEST_P(ChainMemberWithoutChannels, OthersRecordWhole) {
    withWatchdog("chain record of a member without channels", kWatchdog, [this] {
        plugChain(GetParam().serials);
        ASSERT_NO_FATAL_FAILURE(openStream());
        ASSERT_NO_FATAL_FAILURE(startGenerators());
        ASSERT_EQ(ScpSetMeasureMode(scope, MARLIX_MEASUREMODE_BLOCK), MARLIX_MEASUREMODE_BLOCK);
        ASSERT_EQ(ScpSetSampleFrequency(scope, kSampleFrequency), kSampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        ASSERT_EQ(ScpSetPreSampleRatio(scope, 0.0), 0.0);
        ScpSetTriggerTimeOut(scope, 0.01);
        for (std::size_t member = 0; member < memberCount(); ++member) {
            const std::string where = "member " + std::to_string(member) + " off";
            ASSERT_NO_FATAL_FAILURE(switchOffMember(member));
            ASSERT_EQ(ScpStart(scope), 1) << where << ": " << LibGetLastStatusStr();
            ASSERT_NO_FATAL_FAILURE(expectWholeRecord(where));
            ScpStop(scope);
        }
    });
}

// The same block record right after a stream of every channel: what the stream left in the members
// must not cut the record short, whichever member is off.
TEST_P(ChainMemberWithoutChannels, OthersRecordWholeAfterAStream) {
    withWatchdog("chain record of a member without channels after a stream", kWatchdog, [this] {
        plugChain(GetParam().serials);
        ASSERT_NO_FATAL_FAILURE(openStream());
        ASSERT_NO_FATAL_FAILURE(startGenerators());
        for (std::size_t member = 0; member < memberCount(); ++member) {
            const std::string where = "member " + std::to_string(member) + " off";
            ASSERT_NO_FATAL_FAILURE(switchOnEveryChannel());
            ASSERT_EQ(ScpSetMeasureMode(scope, MARLIX_MEASUREMODE_STREAM), MARLIX_MEASUREMODE_STREAM);
            ASSERT_EQ(ScpStart(scope), 1) << where << ", stream: " << LibGetLastStatusStr();
            ASSERT_NO_FATAL_FAILURE(expectWholeRecord(where + ", stream"));
            ScpStop(scope);
            ASSERT_EQ(ScpSetMeasureMode(scope, MARLIX_MEASUREMODE_BLOCK), MARLIX_MEASUREMODE_BLOCK);
            ASSERT_EQ(ScpSetPreSampleRatio(scope, 0.0), 0.0);
            ScpSetTriggerTimeOut(scope, 0.01);
            ASSERT_NO_FATAL_FAILURE(switchOffMember(member));
            ASSERT_EQ(ScpStart(scope), 1) << where << ": " << LibGetLastStatusStr();
            ASSERT_NO_FATAL_FAILURE(expectWholeRecord(where + ", block after the stream"));
            ScpStop(scope);
        }
    });
}

// Each chain kind puts the master at an end or in the middle.
INSTANTIATE_TEST_SUITE_P(Kinds, ChainMemberWithoutChannels,
                         testing::Values(Chain{"Vk7Vk7", {27001, 27002}}, Chain{"Vk7Vk7Vk7", {27001, 27002, 27003}},
                                         Chain{"Vk8Vk8", {25001, 25002}},
                                         Chain{"Vk8Vk8Vk8", {25001, 25002, 25003}},
                                         Chain{"Vk8Vk7", {25001, 27001}}, Chain{"Vk7Vk8", {27001, 25001}},
                                         Chain{"Vk8Vk7Vk7", {25001, 27001, 27002}},
                                         Chain{"Vk7Vk7Vk8", {27001, 27002, 25001}}),
                         [](const testing::TestParamInfo<Chain>& info) {
                             return std::string(info.param.name);
                         });

// The generators start with the chain's stream ready to go: its first blocks, of instruments just
// plugged, come whole.
TEST_F(ChainStream, Vk7ChainStreamsWholeRightAfterItsGeneratorsStart) {
    withWatchdog("VK7 chain stream after its generators", kWatchdog, [this] {
        for (int round = 0; round < 3; ++round) {
            plugChain({27001, 27002});
            ASSERT_NO_FATAL_FAILURE(openStream());
            ASSERT_NO_FATAL_FAILURE(startGenerators());
            ASSERT_EQ(ScpStart(scope), 1) << "round " << round << ": " << LibGetLastStatusStr();
            for (int block = 0; block < 3; ++block)
                ASSERT_NO_FATAL_FAILURE(
                    expectWholeRecord("round " + std::to_string(round) + ", block " + std::to_string(block)));
            ScpStop(scope);
            unplug();
        }
    });
}

// A stream nobody reads overflows; the data readys counted before still offer fetches, and each
// says what it delivered: nothing with UNSUCCESSFUL, never with SUCCESS.
TEST_F(ChainStream, FetchesAfterAnOverflowSayWhatTheyDelivered) {
    withWatchdog("VK8 chain stream overflow", kWatchdog, [this] {
        plugChain({25001, 25002});
        ASSERT_NO_FATAL_FAILURE(openStream());
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        ASSERT_TRUE(waitUntil([this] { return ScpIsDataOverflow(scope) != 0; }, std::chrono::seconds(60)));
        int offered = 0;
        // Bounded: the rings held 32 blocks.
        for (; offered < 100 && ScpIsDataReady(scope) != 0; ++offered) {
            const Fetched fetched = fetchBlock();
            SCOPED_TRACE("fetch " + std::to_string(offered) + ": " + fetched.statusText);
            if (fetched.samples == 0) {
                EXPECT_EQ(fetched.status, MARLIX_STATUS_UNSUCCESSFUL);
            } else {
                EXPECT_EQ(fetched.samples, kRecordLength);
                EXPECT_EQ(fetched.status, MARLIX_STATUS_SUCCESS);
                EXPECT_TRUE(allWritten(fetched));
            }
        }
        EXPECT_GT(offered, 0) << "no data ready before the overflow";
        ScpStop(scope);
    });
}

}  // namespace
}  // namespace chainstreams_test
