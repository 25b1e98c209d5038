/*
 * Builds fake oscilloscopes with chosen identities and capabilities, joins them into a combined
 * instrument and prepares the settings for starting it. makeMember turns a MemberLayout into one
 * fake, makeMembers repeats that for a list of serial numbers, and combine converts the list and
 * passes it to buildCombined. CombinedSettings comes last, because it sizes its records from the
 * lists of the finished instrument. Its block refers to those records by address, so the object
 * must stay alive while a start reads the block.
 */
#pragma once
// Combined oscilloscopes over FakeOscilloscope members for the tests: the base class with every hook
// as it is, and members with identity and capabilities set per test.
#include "fakes/fakeoscilloscope.h"
#include "fakes/scopecapabilities.h"
#include "hardware/hardwareoscilloscopecombined.h"
#include "hardware/triggersettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Marlix::CombinedTest {

// The using-declarations in the public section open the inherited last* members to the tests.
class BaseCombined final : public AbstractHardwareOscilloscopeCombined {
  public:
    explicit BaseCombined(MemberList members) : AbstractHardwareOscilloscopeCombined(std::move(members)) {}

    using AbstractHardwareOscilloscopeCombined::lastMeasureMode;
    using AbstractHardwareOscilloscopeCombined::lastResolution;
    using AbstractHardwareOscilloscopeCombined::lastSampleFrequency;
};

struct MemberLayout {
    std::uint32_t serialNumber = 50001;
    std::uint16_t channels = 2;
    Fakes::ScopeCapabilities caps{};
    std::string nameShort = "TST";
    std::string nameSuffix;
};

inline ObjectRef<Fakes::FakeOscilloscope> makeMember(
    const MemberLayout& layout, Fakes::EventDelivery delivery = Fakes::EventDelivery::synchronous) {
    ObjectRef<Fakes::FakeOscilloscope> member(new Fakes::FakeOscilloscope(layout.channels, delivery));
    Fakes::describeScope(*member, layout.caps);
    // The identity is filled in after describeScope, so the layout's values are the last ones
    // written.
    DeviceInfo& identity = member->identity();
    identity.serialNumber = layout.serialNumber;
    identity.name = "Test scope";
    identity.nameShort = layout.nameShort;
    identity.nameSuffix = layout.nameSuffix;
    return member;
}

inline std::vector<ObjectRef<Fakes::FakeOscilloscope>> makeMembers(
    const std::vector<std::uint32_t>& serialNumbers, std::uint16_t channels = 2,
    Fakes::EventDelivery delivery = Fakes::EventDelivery::synchronous) {
    std::vector<ObjectRef<Fakes::FakeOscilloscope>> members;
    for (const std::uint32_t serialNumber : serialNumbers) {
        members.push_back(makeMember(MemberLayout{serialNumber, channels, {}, "TST", ""}, delivery));
    }
    return members;
}

inline AbstractHardwareOscilloscopeCombined::MemberList asMemberList(
    const std::vector<ObjectRef<Fakes::FakeOscilloscope>>& members) {
    // The range constructor converts each reference to the list's own element type. The caller
    // keeps its vector of fakes and can still script them after combining.
    return {members.begin(), members.end()};
}

inline ObjectRef<BaseCombined> combine(const std::vector<ObjectRef<Fakes::FakeOscilloscope>>& members) {
    return buildCombined<BaseCombined>(asMemberList(members));
}

// A settings block for the combined instrument: one record per combined channel, one pair per
// combined trigger input and output, all owned here.
struct CombinedSettings {
    explicit CombinedSettings(const AbstractHardwareOscilloscope& combined,
                              std::uint32_t measureMode = kMeasureModeBlock) {
        const OscilloscopeInfo& info = combined.getOscilloscopeInfo();
        // All three vectors get their final size before an element's address goes into the block;
        // resizing one later could move its elements and leave the block with dangling pointers.
        channels.resize(info.channels.size());
        inputs.resize(info.triggerInputs.size());
        outputs.resize(info.triggerOutputs.size());
        block.measureMode = measureMode;
        // front() on an empty list would be undefined, so 0 is used when the members share no
        // resolution.
        block.resolution = info.resolutions.empty() ? 0 : info.resolutions.front();
        block.sampleFrequency = 1e6;
        for (auto& channel : channels) {
            channel.enabled = true;
            block.channelSettings.push_back(&channel);
        }
        for (auto& input : inputs) {
            block.triggerInputSettings.push_back(&input);
        }
        for (auto& output : outputs) {
            block.triggerOutputSettings.push_back(&output);
        }
    }
    // A copied block would still point into the records of the object it was copied from.
    CombinedSettings(const CombinedSettings&) = delete;
    CombinedSettings& operator=(const CombinedSettings&) = delete;

    std::vector<OscilloscopeChannelSettings> channels;
    std::vector<TriggerInputSettings> inputs;
    std::vector<TriggerOutputSettings> outputs;
    OscilloscopeSettings block;
};

}  // namespace Marlix::CombinedTest
