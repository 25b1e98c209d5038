/*
 * Supplies chains of scripted members for tests of the VK78 instrument, together with settings and
 * a counter for its notifications. makeChain builds ChainMember objects from specs or families,
 * and combineChain passes them through the factory. A start of the combined instrument then
 * reaches ChainMember::start, which records what it was given and, unless switched off, raises the
 * member's events before it returns. A test that wants to script the results first must therefore
 * clear answerMeasurement before starting. ChainSettings needs the finished instrument, as it
 * takes its sizes from there.
 */
#pragma once
// Chains of fake oscilloscopes given a family, combined by the VK78 factory: each member records
// every start with its sync signal, answers a synchronisation measurement and a measurement with
// its two events (each can be switched off), and holds records with a synchronisation edge.
#include "fakes/fakeoscilloscope.h"
#include "fakes/scopecapabilities.h"
#include "fakes/timingverify.h"
#include "hardware/hardwarelisteners.h"
#include "hardware/hardwareoscilloscopecombinedvk78.h"
#include "hardware/triggersettings.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Marlix::CombinedVK78Test {

inline const std::vector<double> kChainBandwidths{1e6, 20e6, 100e6, 250e6};
constexpr std::size_t kSyncSamples = 5000;

// One start as the member saw it; the channel records are copied, since the caller's go away.
struct RecordedStart {
    bool prepareOnly = false;
    bool combiSync = false;
    // The lists in here are copied as pointers into the caller's records, so channel values have
    // to be read from channels instead.
    OscilloscopeSettings block;
    std::vector<OscilloscopeChannelSettings> channels;
};

class ChainMember final : public Fakes::FakeOscilloscope {
  public:
    explicit ChainMember(std::uint16_t channelCount) : FakeOscilloscope(channelCount) {}

    std::atomic<bool> answerSync{true};
    std::atomic<bool> answerMeasurement{true};
    // A refused start is still recorded, but the base class does not get to see it.
    std::atomic<bool> refuseSyncStart{false};

    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override {
        // The signal is read once, so the record and the decisions below agree even if it changes
        // during the start.
        const bool sync = getCombiSync();
        {
            // The lock covers the recording alone. The events raised further down may lead a
            // listener to call starts(), which would lock the same non-recursive mutex again.
            std::lock_guard lock(startsMutex_);
            RecordedStart start{prepareOnly, sync, *settings, {}};
            for (const OscilloscopeChannelSettings* channel : settings->channelSettings) {
                start.channels.push_back(*channel);
            }
            starts_.push_back(std::move(start));
        }
        if (sync && refuseSyncStart) {
            return false;
        }
        const bool result = FakeOscilloscope::start(settings, prepareOnly);
        // Nothing is raised for a failed start or a mere preparation. The sync signal selects
        // which of the two switches applies, so a test can hold back the measurement and still
        // have the synchronisation answered.
        if (result && !prepareOnly && (sync ? answerSync.load() : answerMeasurement.load())) {
            raiseTriggered();
            raiseDataReady();
        }
        return result;
    }

    std::vector<RecordedStart> starts() const {
        // The list is copied under the lock, so the caller can walk through it while further
        // starts are recorded.
        std::lock_guard lock(startsMutex_);
        return starts_;
    }
    void clearStarts() {
        std::lock_guard lock(startsMutex_);
        starts_.clear();
    }
    bool syncSignal() const { return getCombiSync(); }

  private:
    mutable std::mutex startsMutex_;
    std::vector<RecordedStart> starts_;
};

// A record of unsigned 16-bit codes: low then high (rising) or high then low (falling), changing
// at the given sample; no edge at all when it lies beyond the record.
inline std::vector<std::uint8_t> edgeRecord(bool falling, std::size_t edgeAt, std::size_t length = kSyncSamples) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < length; ++i) {
        const bool before = i < edgeAt;
        // The comparison swaps the levels for a falling edge: before the edge, rising gives 1000
        // and falling 60000. With edgeAt 0 the record begins at the second level and has no edge
        // either.
        const std::uint16_t code = before != falling ? 1000 : 60000;
        // Low byte first: 1000 is 0x03E8 and is stored as E8 03. The default 5000 samples give
        // 10000 bytes.
        bytes.push_back(static_cast<std::uint8_t>(code & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(code >> 8));
    }
    return bytes;
}

struct MemberSpec {
    ChainFamily family = ChainFamily::vk8;
    std::size_t edgeAt = 10;  // of every channel's record
    Fakes::ScopeCapabilities caps{};
};

inline ObjectRef<ChainMember> makeChainMember(const MemberSpec& wanted, std::uint32_t serialNumber,
                                              std::uint16_t channels = 2) {
    ObjectRef<ChainMember> member(new ChainMember(channels));
    Fakes::describeScope(*member, wanted.caps);
    for (const auto& channel : member->info().channels) {
        // Set after describeScope, so that the members share this list whatever the capabilities
        // brought.
        channel->bandwidths = kChainBandwidths;
    }
    // The verifier gets the address of the member's own info and not a copy.
    member->useVerify(new Fakes::TimingVerify(&member->info()));
    member->identity().serialNumber = serialNumber;
    member->identity().nameShort = "TST";
    auto script = member->script();
    script.family = wanted.family;
    for (std::size_t c = 0; c < script.channels.size(); ++c) {
        // Even channels get a rising edge and odd ones a falling edge, both at the same sample.
        script.channels[c].samples = edgeRecord(c % 2 != 0, wanted.edgeAt);
    }
    member->setScript(script);
    return member;
}

inline std::vector<ObjectRef<ChainMember>> makeChain(const std::vector<MemberSpec>& specs) {
    std::vector<ObjectRef<ChainMember>> members;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // Numbering from 50001 keeps the serial numbers distinct within a chain.
        members.push_back(makeChainMember(specs[i], static_cast<std::uint32_t>(50001 + i)));
    }
    return members;
}

inline std::vector<ObjectRef<ChainMember>> makeChain(std::initializer_list<ChainFamily> families) {
    std::vector<MemberSpec> specs;
    for (const ChainFamily family : families) {
        specs.push_back(MemberSpec{family});
    }
    // specs is a vector, so this calls the overload above and not this one again.
    return makeChain(specs);
}

inline AbstractHardwareOscilloscopeCombined::MemberList memberList(const std::vector<ObjectRef<ChainMember>>& members) {
    return {members.begin(), members.end()};
}

inline ObjectRef<HardwareOscilloscopeCombinedVK78> combineChain(const std::vector<ObjectRef<ChainMember>>& members) {
    const auto combined = createVK78Hardware(memberList(members));
    // The cast gives null if the factory built another class. combined still holds the object
    // while the second reference is made from the raw pointer.
    return ObjectRef<HardwareOscilloscopeCombinedVK78>(dynamic_cast<HardwareOscilloscopeCombinedVK78*>(combined.get()));
}

// Whether any member took part in a synchronisation measurement since their starts were cleared.
inline bool synchronised(const std::vector<ObjectRef<ChainMember>>& members) {
    for (const auto& member : members) {
        for (const RecordedStart& start : member->starts()) {
            if (start.combiSync) {
                return true;
            }
        }
    }
    return false;
}

inline void clearStarts(const std::vector<ObjectRef<ChainMember>>& members) {
    for (const auto& member : members) {
        member->clearStarts();
    }
}

// The combined notifications the listeners receive.
struct NotificationTally {
    static void callback(void* data, AbstractHardware*, std::uint32_t eventId, std::uint32_t) {
        // data is the tally's own address, put there by listener(). The tally must therefore stay
        // alive and in place as long as notifications can arrive. Events of other kinds are not
        // counted.
        auto* tally = static_cast<NotificationTally*>(data);
        if (eventId == kHardwareEventTriggered) {
            ++tally->triggered;
        } else if (eventId == kHardwareEventDataReady) {
            ++tally->dataReady;
        }
    }
    HardwareListener listener() { return HardwareListener{&callback, this}; }

    std::atomic<int> triggered{0};
    std::atomic<int> dataReady{0};
};

// A block-mode settings block over the combined channels, all owned here; channels as listed.
struct ChainSettings {
    // The records get their final size before the block takes their addresses; after that they may
    // be changed but not resized.
    ChainSettings(const AbstractHardwareOscilloscope& combined, const std::vector<std::uint16_t>& enabled,
                  double sampleFrequency = 1e6, std::uint8_t resolution = 16) {
        const OscilloscopeInfo& info = combined.getOscilloscopeInfo();
        channels.resize(info.channels.size());
        inputs.resize(info.triggerInputs.size());
        outputs.resize(info.triggerOutputs.size());
        block.measureMode = kMeasureModeBlock;
        block.resolution = resolution;
        block.sampleFrequency = sampleFrequency;
        block.recordLength = 1000;
        block.preSampleRatio = 0.25;
        block.triggerDelay = 1e-3;
        block.triggerTimeOut = 0.5;
        block.clockSource = 1;
        for (auto& channel : channels) {
            // Index 1 is 20 MHz in kChainBandwidths.
            channel.bandwidthIndex = 1;
            block.channelSettings.push_back(&channel);
        }
        enable(enabled);
        for (auto& input : inputs) {
            block.triggerInputSettings.push_back(&input);
        }
        for (auto& output : outputs) {
            block.triggerOutputSettings.push_back(&output);
        }
    }
    ChainSettings(const ChainSettings&) = delete;
    ChainSettings& operator=(const ChainSettings&) = delete;

    // The list replaces the earlier choice instead of adding to it. The records are changed in
    // place, so the block sees the new choice without being rebuilt. A channel beyond the combined
    // list makes at() throw.
    void enable(const std::vector<std::uint16_t>& enabled) {
        for (auto& channel : channels) {
            channel.enabled = false;
        }
        for (const std::uint16_t c : enabled) {
            channels.at(c).enabled = true;
        }
    }

    std::vector<OscilloscopeChannelSettings> channels;
    std::vector<TriggerInputSettings> inputs;
    std::vector<TriggerOutputSettings> outputs;
    OscilloscopeSettings block;
};

}  // namespace Marlix::CombinedVK78Test
