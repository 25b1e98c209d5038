/*
 * Builds a chain of VK7 and VK8 members and runs it as one instrument. The order of the families
 * gives a chain kind, and that kind decides the master, the kept resolutions and whether a start
 * measures offsets first. On a VK8 chain, start may run a short hidden block measurement, wait for
 * notifyDataReady on a member's event thread, and store one edge position per member. Each
 * finished block then passes through alignMembers, which combines trigger stamps with those
 * offsets before listeners hear of the data. syncRunning_ tells the event handlers which of the
 * two measurements they are serving.
 */
#include "hardware/hardwareoscilloscopecombinedvk78.h"

#include "base/exceptions.h"
#include "base/rawsamples.h"
#include "hardware/nearestindex.h"
#include "hardware/syncedge.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace Marlix {
namespace {

// Below this sample frequency of the previous start the members' records need no synchronisation.
constexpr double kSyncFrequencyMin = 100'000.0;
// The wait for the hidden measurement ends after this time, and the rate limit below is derived
// from it: 2 * 5000 samples / 1 s gives 10 kHz, at which the record takes half a second.
constexpr std::chrono::seconds kSyncWaitLimit{1};
// The synchronisation record is sampled at the rate asked now, and the previous start may have
// been fast while this one is slow: below this rate the record alone would take more than half the
// wait, and below half of it longer than the whole wait, so such a start is not synchronised.
constexpr double kSyncRecordRateMin =
    2.0 * static_cast<double>(HardwareOscilloscopeCombinedVK78::kSyncRecordLength) /
    std::chrono::duration<double>(kSyncWaitLimit).count();
constexpr std::uint32_t kClockSourceExternal = 0;
constexpr std::uint32_t kClockSourceInternal = 1;
constexpr std::uint32_t kClockOutputNone = 0;
constexpr std::uint32_t kClockOutputChain = 2;

// The result runs parallel to the member list: entry i is the family of member i. getMasterIndex
// and alignMembers depend on that order.
std::vector<ChainFamily> familiesOf(const AbstractHardwareOscilloscopeCombined::MemberList& members) {
    std::vector<ChainFamily> families;
    for (const auto& member : members) {
        families.push_back(memberFamily(*member));
    }
    return families;
}

// Folds the families into one kind by using the enum's number as state. A VK7 clears the bit of
// value 2; a VK8 keeps the kind at vk8 while the number is still at least that of vk8, and
// otherwise makes it mixed. Once mixed, the result can't change, so the loop stops. Renumbering
// ChainKind would therefore change the outcome here.
ChainKind chainKindOf(const std::vector<ChainFamily>& families) {
    auto kind = static_cast<std::int32_t>(ChainKind::neither);
    for (const ChainFamily family : families) {
        if (kind == static_cast<std::int32_t>(ChainKind::mixed)) {
            break;
        }
        if (family == ChainFamily::vk7) {
            kind &= ~2;
        } else if (family == ChainFamily::vk8) {
            kind = kind >= static_cast<std::int32_t>(ChainKind::vk8) ? static_cast<std::int32_t>(ChainKind::vk8)
                                                                      : static_cast<std::int32_t>(ChainKind::mixed);
        }
    }
    return static_cast<ChainKind>(kind);
}

// Flattens the channel settings into on/off flags in the combined channel order. A null entry
// counts as off, so the positions of later channels don't shift.
std::vector<bool> enabledChannels(const OscilloscopeSettings& settings) {
    std::vector<bool> enabled;
    for (const OscilloscopeChannelSettings* channel : settings.channelSettings) {
        enabled.push_back(channel != nullptr && channel->enabled);
    }
    return enabled;
}

bool isResolutionKeptInMixedChain(std::uint8_t resolution) {
    return resolution == 14 || resolution == 16;
}

}  // namespace

// The families are read back through getMembers() because the parameter has already been moved
// into the base. families_ is const, so it describes the member order as it was at construction.
HardwareOscilloscopeCombinedVK78::HardwareOscilloscopeCombinedVK78(MemberList members, ChainKind chainKind)
    : AbstractHardwareOscilloscopeCombined(std::move(members)),
      chainKind_(chainKind),
      families_(familiesOf(getMembers())) {}

// Takes back the marks set by onMembersChanged. Every member that has lines is reset, whether it
// was an end or not, so a member used elsewhere afterwards doesn't keep a chain end from this
// combination.
HardwareOscilloscopeCombinedVK78::~HardwareOscilloscopeCombinedVK78() {
    for (const auto& member : getMembers()) {
        if (AbstractCombiDetect* lines = member->getCombiDetect()) {
            member->whileCombinedBy(this, [lines] { lines->setChainEnd(false); });
        }
    }
}

// Works out the kind before anything is built, so a refused chain leaves no half-made instrument.
// VK7, VK8, VK7 is refused, while VK8, VK7, VK7 passes because its first member can lead. Reading
// front() and back() needs no check for an empty list: a mixed kind takes at least two members.
ObjectRef<AbstractHardwareOscilloscopeCombined> createVK78Hardware(
    const AbstractHardwareOscilloscopeCombined::MemberList& members) {
    const std::vector<ChainFamily> families = familiesOf(members);
    const ChainKind kind = chainKindOf(families);
    // A mixed chain is clocked and triggered from a VK8 at one of its ends.
    if (kind == ChainKind::mixed && families.front() == ChainFamily::vk7 && families.back() == ChainFamily::vk7) {
        throw EInvalidVK78CombinedDevice();
    }
    return buildCombined<HardwareOscilloscopeCombinedVK78>(members, kind);
}

// A VK8 chain is led by its first member. A mixed chain is led by the VK8 at an end, with the
// front preferred if both ends are VK8: VK7, VK7, VK8 gives 2. Other kinds leave the choice to the
// base.
std::int32_t HardwareOscilloscopeCombinedVK78::getMasterIndex() const {
    switch (chainKind_) {
        case ChainKind::vk8:
            return 0;
        case ChainKind::mixed:
            if (families_.front() == ChainFamily::vk8) {
                return 0;
            }
            if (families_.back() == ChainFamily::vk8) {
                return static_cast<std::int32_t>(families_.size() - 1);
            }
            throw std::runtime_error("Should not happen!");
        default:
            return AbstractHardwareOscilloscopeCombined::getMasterIndex();
    }
}

// In a mixed chain only 14 and 16 bits are offered, so a member with 8, 12, 14 and 16 leaves two
// entries. Both lists are filled together to keep their indexes matched; a missing enhanced flag
// is taken as false.
void HardwareOscilloscopeCombinedVK78::copyResolutions(const AbstractHardwareOscilloscope& member) {
    if (chainKind_ != ChainKind::mixed) {
        AbstractHardwareOscilloscopeCombined::copyResolutions(member);
        return;
    }
    const OscilloscopeInfo& from = member.getOscilloscopeInfo();
    OscilloscopeInfo& info = oscilloscopeInfo();
    info.resolutions.clear();
    info.resolutionEnhanced.clear();
    for (std::size_t i = 0; i < from.resolutions.size(); ++i) {
        if (isResolutionKeptInMixedChain(from.resolutions[i])) {
            info.resolutions.push_back(from.resolutions[i]);
            info.resolutionEnhanced.push_back(i < from.resolutionEnhanced.size() && from.resolutionEnhanced[i]);
        }
    }
}

// Marks the outer members as chain ends, except the master. With three members and master 0, only
// member 2 is marked. The base runs first, and members without lines are passed over. The others
// get an explicit false, which clears a mark left from an earlier position.
void HardwareOscilloscopeCombinedVK78::onMembersChanged() {
    AbstractHardwareOscilloscopeCombined::onMembersChanged();
    const MemberList& members = getMembers();
    for (std::size_t i = 0; i < members.size(); ++i) {
        AbstractCombiDetect* lines = members[i]->getCombiDetect();
        if (lines == nullptr) {
            continue;
        }
        const bool end = i == 0 || i + 1 == members.size();
        lines->setChainEnd(end && static_cast<std::int32_t>(i) != masterIndex());
    }
}

// Clocking -------------------------------------------------------------------------------------------

double HardwareOscilloscopeCombinedVK78::combinedClockSourceFrequency(const OscilloscopeSettings& combined) const {
    return getOscilloscopeInfo().clockSourceFrequencies.at(combined.clockSourceFrequencyIndex);
}

// Unless the combined clock source is external, the master runs on its own clock and feeds the
// chain with the listed output frequency nearest to 16.369 MHz. With an external source it locks
// to that source and sends no clock on.
void HardwareOscilloscopeCombinedVK78::prepareMasterSettings(const OscilloscopeSettings& combined,
                                                             const OscilloscopeInfo& masterInfo,
                                                             OscilloscopeSettings& masterSettings) {
    if (combined.clockSource != kClockSourceExternal) {
        masterSettings.clockSource = kClockSourceInternal;
        masterSettings.clockOutput = kClockOutputChain;
        masterSettings.clockOutputFrequencyIndex =
            nearestIndex(masterInfo.clockOutputFrequencies, kChainClockFrequency);
        return;
    }
    masterSettings.clockSource = kClockSourceExternal;
    masterSettings.clockSourceFrequencyIndex =
        nearestIndex(masterInfo.clockSourceFrequencies, combinedClockSourceFrequency(combined));
    masterSettings.clockOutput = kClockOutputNone;
}

// A slave never uses its own clock. It expects the chain clock when the master generates it, or
// else the same external frequency the master was set to, so both methods must agree on which
// frequency is on the line.
void HardwareOscilloscopeCombinedVK78::prepareSlaveSettings(const OscilloscopeSettings& combined,
                                                            const OscilloscopeInfo& slaveInfo,
                                                            OscilloscopeSettings& slaveSettings) {
    const double wanted = combined.clockSource == kClockSourceInternal ? kChainClockFrequency
                                                                       : combinedClockSourceFrequency(combined);
    slaveSettings.clockSource = kClockSourceExternal;
    slaveSettings.clockSourceFrequencyIndex = nearestIndex(slaveInfo.clockSourceFrequencies, wanted);
    slaveSettings.clockOutput = kClockOutputNone;
}

// Starting and synchronising ------------------------------------------------------------------------

bool HardwareOscilloscopeCombinedVK78::start(const OscilloscopeSettings* settings, bool prepareOnly) {
    if (settings == nullptr || chainKind_ != ChainKind::vk8) {
        return AbstractHardwareOscilloscopeCombined::start(settings, prepareOnly);
    }
    // A connection test leaves the stored offsets alone but requests a new synchronisation, which
    // the next eligible block start carries out even if its settings are unchanged.
    if (settings->connectionTest) {
        resyncRequested_ = true;
        return AbstractHardwareOscilloscopeCombined::start(settings, prepareOnly);
    }
    const std::vector<bool> enabled = enabledChannels(*settings);
    if (settings->measureMode == kMeasureModeBlock && needsSynchronisation(*settings, enabled)) {
        synchronise(*settings, enabled);
    }
    // The caller's own measurement starts only after the hidden one has finished and its offsets
    // are stored, because the alignment of this record uses them.
    return AbstractHardwareOscilloscopeCombined::start(settings, prepareOnly);
}

// Decided on the previous start's sample frequency, not the one asked now, unless the one asked now
// is too slow for the synchronisation record.
bool HardwareOscilloscopeCombinedVK78::needsSynchronisation(const OscilloscopeSettings& settings,
                                                            const std::vector<bool>& enabled) {
    const double previous = lastSampleFrequency();
    if (previous < kSyncFrequencyMin || settings.sampleFrequency < kSyncRecordRateMin) {
        forgetOffsets();
        return false;
    }
    // Offsets hold for one combination of sample frequency, resolution and enabled channels. A
    // repeat at 1 MHz with the same channels and resolution reuses them; switching a channel on or
    // changing to 2 MHz measures again.
    if (resyncRequested_ || previous != settings.sampleFrequency || lastResolution() != settings.resolution ||
        enabled != syncChannels_) {
        return true;
    }
    if (previous == kSyncFrequencyMin) {
        forgetOffsets();
    }
    return false;
}

// Sets one zero per member. As only differences between offsets count, equal values shift nobody.
// The valid flag drops before the values are replaced, and synchronise raises it only after new
// ones are stored.
void HardwareOscilloscopeCombinedVK78::forgetOffsets() {
    syncOffsetsValid_ = false;
    std::lock_guard lock(syncMutex_);
    syncOffsets_.assign(getMembers().size(), 0);
}

std::vector<std::uint64_t> HardwareOscilloscopeCombinedVK78::syncOffsets() const {
    std::lock_guard lock(syncMutex_);
    return syncOffsets_;
}

void HardwareOscilloscopeCombinedVK78::setMembersSync(bool on) {
    for (const auto& member : getMembers()) {
        member->setCombiSync(on);
    }
}

// Runs the hidden measurement with the caller's frequency and resolution but a fixed record of
// 5000 samples, no pre-samples, no delay and a zero time-out. On success the offsets and the
// channels they belong to are kept; on failure the member sync mode is switched off again and the
// exception goes on to the caller of start.
void HardwareOscilloscopeCombinedVK78::synchronise(const OscilloscopeSettings& settings,
                                                   const std::vector<bool>& enabled) {
    // The measurement gets channel records of its own: the caller's stay as the caller set them.
    std::vector<OscilloscopeChannelSettings> channels;
    channels.reserve(settings.channelSettings.size());
    for (const OscilloscopeChannelSettings* channel : settings.channelSettings) {
        channels.push_back(channel != nullptr ? *channel : OscilloscopeChannelSettings{});
        channels.back().bandwidthIndex = kSyncBandwidthIndex;
    }
    OscilloscopeSettings sync = settings;
    sync.measureMode = kMeasureModeBlock;
    sync.connectionTest = false;
    sync.recordLength = kSyncRecordLength;
    sync.preSampleRatio = 0.0;
    sync.triggerDelay = 0.0;
    sync.triggerTimeOut = 0.0;
    // The copied settings still point at the caller's channel records, so the pointers are
    // replaced. They are taken only after the vector is complete, since growth could move its
    // elements, and the vector has to outlive the start below.
    sync.channelSettings.clear();
    for (OscilloscopeChannelSettings& channel : channels) {
        sync.channelSettings.push_back(&channel);
    }

    // All of this must be in place before the start: the data event can arrive on another thread
    // before start returns. Clearing syncDataReady_ later could erase that event and let the wait
    // run out, and a late syncRunning_ would let listeners see the hidden measurement.
    setMembersSync(true);
    syncRunning_ = true;
    {
        std::lock_guard lock(syncMutex_);
        syncDataReady_ = false;
    }
    try {
        if (!AbstractHardwareOscilloscopeCombined::start(&sync, false)) {
            throw ECombiSyncMeasurementFailed(ECombiSyncMeasurementFailed::Reason::StartFailed);
        }
        waitForSyncData();
        setMembersSync(false);
        std::vector<std::uint64_t> offsets = findSyncEdges(enabled);
        {
            std::lock_guard lock(syncMutex_);
            syncOffsets_ = std::move(offsets);
        }
        syncChannels_ = enabled;
        syncRunning_ = false;
        syncOffsetsValid_ = true;
        resyncRequested_ = false;
    } catch (...) {
        setMembersSync(false);
        syncRunning_ = false;
        // The offsets of an earlier synchronisation stay, but the start that failed has already
        // taken the new settings as the last ones: only a request makes the next start try again.
        resyncRequested_ = true;
        throw;
    }
}

// The predicate covers both a wake-up without data and data that came before the wait began.
// stop() is called after the lock is released, so an event thread inside notifyDataReady can still
// take the mutex.
void HardwareOscilloscopeCombinedVK78::waitForSyncData() {
    bool arrived = false;
    {
        std::unique_lock lock(syncMutex_);
        arrived = syncCondition_.wait_until(lock, std::chrono::steady_clock::now() + kSyncWaitLimit,
                                            [this] { return syncDataReady_; });
    }
    if (!arrived) {
        stop();
        throw ECombiSyncMeasurementFailed(ECombiSyncMeasurementFailed::Reason::Timeout);
    }
}

// Fills the gaps with the first edge found: 120, none, 123 becomes 120, 120, 123. If no member has
// an edge, all offsets are 0.
std::vector<std::uint64_t> HardwareOscilloscopeCombinedVK78::findSyncEdges(const std::vector<bool>& enabled) {
    std::vector<std::optional<std::uint64_t>> found = findMemberSyncEdges(enabled);
    // A member without channels sees no edge, yet its stamp may be the others' reference: only the
    // offsets' differences count, so it stands in with a measured member's rather than with 0, which
    // would shift every other member by its whole offset.
    const auto measured = std::find_if(found.begin(), found.end(), [](const auto& edge) { return edge.has_value(); });
    const std::uint64_t standIn = measured != found.end() ? **measured : 0;
    std::vector<std::uint64_t> offsets;
    for (const auto& edge : found) {
        offsets.push_back(edge.value_or(standIn));
    }
    return offsets;
}

// Reads one record per member, from its first enabled channel. channelOffset turns the member's
// channel number into the combined one: with two members of four channels and only combined
// channel 5 on, the first member gets no edge and the second is read at k = 1. Flags missing at
// the end of the list count as off.
std::vector<std::optional<std::uint64_t>> HardwareOscilloscopeCombinedVK78::findMemberSyncEdges(
    const std::vector<bool>& enabled) {
    std::vector<std::optional<std::uint64_t>> offsets;
    std::size_t channelOffset = 0;
    for (const auto& member : getMembers()) {
        const auto channelCount = static_cast<std::uint16_t>(member->getOscilloscopeInfo().channels.size());
        std::uint16_t k = 0;
        while (k < channelCount && !(channelOffset + k < enabled.size() && enabled[channelOffset + k])) {
            ++k;
        }
        channelOffset += channelCount;
        if (k == channelCount) {
            offsets.emplace_back();
            continue;
        }
        const std::uint32_t rawType = member->getDataRawType(k);
        // The raw type is checked before its size determines the buffer, so an unsupported type
        // throws before any data is fetched.
        checkSyncRawType(rawType);
        std::vector<std::uint8_t> record(kSyncRecordLength * Common::dataRawTypeSize(rawType));
        // getData takes one buffer pointer per channel of the member; the null entries belong to
        // channels whose samples aren't wanted here.
        std::vector<void*> buffers(channelCount, nullptr);
        buffers[k] = record.data();
        const std::uint32_t n =
            member->getData(buffers.data(), channelCount, 0, static_cast<std::uint32_t>(kSyncRecordLength));
        // Odd channels of a member are searched for a falling edge and even ones for a rising
        // edge; the thresholds and the search must be given the same direction.
        const bool falling = (k % 2) != 0;
        const SyncEdgeThresholds thresholds =
            syncEdgeThresholds(member->getDataRawValueMin(k), member->getDataRawValueMax(k), falling);
        offsets.push_back(findSyncEdge(record, rawType, n, thresholds, falling));
    }
    return offsets;
}

// Events -----------------------------------------------------------------------------------------------

void HardwareOscilloscopeCombinedVK78::notifyTriggered() {
    // The synchronisation measurement stays invisible to the listeners.
    if (syncRunning_) {
        return;
    }
    AbstractHardwareOscilloscopeCombined::notifyTriggered();
}

// Alignment comes before the base's notification, so listeners find the corrected trigger
// positions. For the hidden measurement the event ends here: the flag is set under the mutex, so
// the waiting start can't miss it between testing the flag and going to sleep.
void HardwareOscilloscopeCombinedVK78::notifyDataReady() {
    if (lastMeasureMode() != kMeasureModeBlock || chainKind_ == ChainKind::neither) {
        AbstractHardwareOscilloscopeCombined::notifyDataReady();
        return;
    }
    alignMembers();
    if (chainKind_ == ChainKind::vk8 && syncRunning_) {
        {
            std::lock_guard lock(syncMutex_);
            syncDataReady_ = true;
        }
        syncCondition_.notify_all();
        return;
    }
    AbstractHardwareOscilloscopeCombined::notifyDataReady();
}

// Works in two passes. The state of every member is collected first, because a new position can
// depend on the other members' stamps; writing positions during collection would mix corrected and
// uncorrected values. A member without a result keeps its trigger position.
void HardwareOscilloscopeCombinedVK78::alignMembers() {
    const MemberList& members = getMembers();
    std::vector<ChainMemberState> states;
    for (std::size_t i = 0; i < members.size(); ++i) {
        AbstractHardwareOscilloscope& member = *members[i];
        states.push_back(ChainMemberState{families_[i], member.isCombiTriggered(), getMemberTriggerStamp(member),
                                          getMemberSampleGranularity(member), member.getSampleMemorySize(),
                                          member.getTriggerPosition()});
    }
    ChainAlignment alignment;
    alignment.kind = chainKind_;
    alignment.sampleFrequency = lastSampleFrequency();
    alignment.syncRunning = syncRunning_;
    alignment.syncOffsets = syncOffsets();
    const auto positions = alignedTriggerPositions(states, alignment);
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (positions[i]) {
            members[i]->setTriggerPosition(*positions[i]);
        }
    }
}

}  // namespace Marlix
