/*
 * Makes several oscilloscopes act as one. onMembersChanged has to run before a start: it picks the
 * master, merges the members' limits, joins their channels and trigger ports into one list and
 * hooks their events. A start cuts the settings into one slice per member, and the fetch and query
 * methods translate combined channel numbers back through the same member order. Member events
 * arrive in memberEventCallback, where atomic counters join them in block mode and streamSets_
 * does so in the other modes. That object is also what getData reads through when streaming.
 */
#include "hardware/hardwareoscilloscopecombined.h"

#include "hardware/triggersettings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace Marlix {

namespace {

// The low 24 bits of a combined trigger id hold the member's own id; the top 8 hold the member's
// number, counted from 1.
constexpr std::uint32_t kMemberIdMask = 0x00FFFFFF;

// Throws for an empty list, so the constructor can rely on at least one member. With equal serial
// numbers the first in the list wins.
const AbstractHardwareOscilloscope& lowestSerialMember(
    const AbstractHardwareOscilloscopeCombined::MemberList& members) {
    if (members.empty()) {
        throw std::runtime_error("Invalid serial number");
    }
    const auto lowest = std::min_element(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return a->getDeviceInfo().serialNumber < b->getDeviceInfo().serialNumber;
    });
    return **lowest;
}

std::size_t channelCountOf(const AbstractHardwareOscilloscope& member) {
    return member.getOscilloscopeInfo().channels.size();
}

// Members may list the same resolution at different places, so the index has to be looked up for
// each of them. The throw for a missing resolution makes start return false.
std::uint32_t resolutionIndexIn(const OscilloscopeInfo& info, std::uint8_t resolution) {
    const auto found = std::find(info.resolutions.begin(), info.resolutions.end(), resolution);
    if (found == info.resolutions.end()) {
        throw std::out_of_range("value not found");
    }
    return static_cast<std::uint32_t>(found - info.resolutions.begin());
}

// How long the members take to fill one stream block; bounded, so a wait for one stays finite.
std::chrono::nanoseconds blockTime(std::uint64_t recordLength, double sampleFrequency) {
    // In seconds. A frequency of 0 with a non-empty record gives infinity, which could not be
    // converted to nanoseconds; the cap turns it into one hour.
    constexpr double kLongest = 3600.0;
    const double seconds = static_cast<double>(recordLength) / sampleFrequency;
    // Written as a negated comparison so that NaN, from 0 samples at 0 Hz, ends here as well as
    // zero and negative times. A record of 1000000 samples at 1 MHz passes and gives one second.
    if (!(seconds > 0.0)) {
        return std::chrono::nanoseconds{0};
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::min(seconds, kLongest)));
}

bool anyChannelEnabled(const OscilloscopeSettings& settings) {
    return std::any_of(
        settings.channelSettings.begin(), settings.channelSettings.end(),
        [](const OscilloscopeChannelSettings* channel) { return channel != nullptr && channel->enabled; });
}

}  // namespace

// The base starts with no channels, as those of the members are appended later. streamSets_ is
// sized from members_, not from the moved-from parameter, so members_ must be declared before it
// in the class.
AbstractHardwareOscilloscopeCombined::AbstractHardwareOscilloscopeCombined(MemberList members)
    : AbstractHardwareOscilloscope(0), members_(std::move(members)), streamSets_(members_.size()) {
    const AbstractHardwareOscilloscope& lowest = lowestSerialMember(members_);
    const std::uint32_t serialNumber = lowest.getDeviceInfo().serialNumber + kSerialNumberOffset;
    // A lowest serial number of 0 marks a member without a usable one. The sum is tested too,
    // because the unsigned addition can wrap round to 0.
    if (lowest.getDeviceInfo().serialNumber == 0 || serialNumber == 0) {
        throw std::runtime_error("Invalid serial number");
    }
    for (const auto& member : members_) {
        // Keeps a counted reference to the member that gave the serial number; the text record is
        // read from it too.
        if (member.get() == &lowest) {
            serialMember_ = member;
        }
    }
    DeviceInfo& identity = deviceInfo();
    identity.serialNumber = serialNumber;
    identity.productId = kCombinedProductId;
    identity.vendorId = kCombinedVendorId;
    identity.name = "Combined Instrument";
    identity.nameShort = "CI";
    // The pointer is converted to AbstractRefCountObject before it becomes void*, since
    // removedWakeCallback casts it back to that type. With several bases the two addresses can
    // differ, so both ends must name the same type.
    removedCallbacks().add(&removedWakeCallback, static_cast<AbstractRefCountObject*>(this));
}

AbstractHardwareOscilloscopeCombined::~AbstractHardwareOscilloscopeCombined() {
    // hookedMembers_ rather than the member count: when onMembersChanged stopped halfway, the
    // members behind that point have no hooks to undo.
    for (std::size_t i = 0; i < hookedMembers_; ++i) {
        AbstractHardwareOscilloscope& member = *members_[i];
        // Position and mode are put back under the member's ownership lock, and not at all when a
        // newer combined instrument has taken the member since.
        member.releaseFromCombination(this, [&member] {
            member.setCombiMode(false);
            member.setCombiPosition(0);
        });
        stopFollowingRemovalOf(member);
        // Callback and user data must equal the pair registered in onMembersChanged, as an entry
        // is found by comparing both.
        member.removeListener(HardwareListener{&memberEventCallback, static_cast<void*>(this)});
    }
}

std::int32_t AbstractHardwareOscilloscopeCombined::getMasterIndex() const {
    // Integer division picks the middle of the chain, which keeps the distance to the ends short:
    // 3 members give index 1, 4 give 2, and a single one gives 0.
    return static_cast<std::int32_t>(members_.size() / 2);
}

// The two lists run in parallel, entry i of one describing entry i of the other, so they have to
// be replaced together.
void AbstractHardwareOscilloscopeCombined::copyResolutions(const AbstractHardwareOscilloscope& member) {
    OscilloscopeInfo& info = oscilloscopeInfo();
    info.resolutions = member.getOscilloscopeInfo().resolutions;
    info.resolutionEnhanced = member.getOscilloscopeInfo().resolutionEnhanced;
}

// memberStartSettings calls this last for the master, with the caller's settings, the member's
// info and the copy to change. What is written into that copy is what the member starts with. The
// slave version below has the same role.
void AbstractHardwareOscilloscopeCombined::prepareMasterSettings(const OscilloscopeSettings&,
                                                                 const OscilloscopeInfo&,
                                                                 OscilloscopeSettings&) {}

void AbstractHardwareOscilloscopeCombined::prepareSlaveSettings(const OscilloscopeSettings&,
                                                                const OscilloscopeInfo&,
                                                                OscilloscopeSettings&) {}

// The answer must stay the same for the life of the object. It decides which ports get listed and
// counted, and memberSettings asks again when it deals the settings out; a different answer then
// would shift the settings of the ports that follow.
bool AbstractHardwareOscilloscopeCombined::isReservedTriggerInput(const AbstractHardwareOscilloscope&,
                                                                  std::size_t) const {
    return false;
}

TriggerInputSettings* AbstractHardwareOscilloscopeCombined::getReservedTriggerInputSettings(
    const AbstractHardwareOscilloscope&, std::size_t) {
    // Asked for reserved ports alone. The null lands in the port's place in the member's list, so
    // the ports after it keep their index.
    return nullptr;
}

bool AbstractHardwareOscilloscopeCombined::isReservedTriggerOutput(const AbstractHardwareOscilloscope&,
                                                                   std::size_t) const {
    return false;
}

TriggerOutputSettings* AbstractHardwareOscilloscopeCombined::getReservedTriggerOutputSettings(
    const AbstractHardwareOscilloscope&, std::size_t) {
    return nullptr;
}

// To be run once per object, since channelMap_ and the joined channel and trigger lists are
// appended to and not cleared. The order of members_ fixes the channel order, the trigger id
// prefixes and the offsets that later calls compute.
void AbstractHardwareOscilloscopeCombined::onMembersChanged() {
    masterIndex_ = getMasterIndex();
    std::vector<ObjectRef<AbstractHardwareOscilloscopeVerify>> verifies;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const ObjectRef<AbstractHardwareOscilloscope>& member = members_[i];
        verifies.emplace_back(member->getOscilloscopeVerify());
        if (static_cast<std::int32_t>(i) == masterIndex_) {
            master_ = member;
        }
        member->takeForCombination(this);
        member->setCombiMode(true);
        // The position is the distance from the master, with no sign for the side: four members
        // with the master at index 2 get 2, 1, 0 and 1.
        member->setCombiPosition(
            static_cast<std::uint16_t>(std::abs(static_cast<std::int32_t>(i) - masterIndex_)));
        // The first member fills the info and the later ones narrow it, so it must come first.
        if (i == 0) {
            initInfoFromMember(*member, i);
        } else {
            mergeMemberInfo(*member, i);
        }
        for (std::size_t c = 0; c < channelCountOf(*member); ++c) {
            channelMap_.push_back(ChannelEntry{member.get(), static_cast<std::uint16_t>(c)});
        }
        // Raised before the two hooks are set, so that the destructor also cleans up a member
        // whose hooking failed in between.
        hookedMembers_ = i + 1;
        followRemovalOf(*member);
        member->addListener(&memberEventCallback, this);
    }
    // Still empty when getMasterIndex gave an index outside the list, so that no pass of the loop
    // matched it.
    if (!master_) {
        throw std::out_of_range("Invalid master index");
    }
    auto* verify = new AbstractHardwareOscilloscopeVerifyCombined(&getOscilloscopeInfo());
    // Holds a reference while the object is being filled in, so it is released if one of the
    // setters throws before installVerify has taken it over.
    const ObjectRef<AbstractHardwareOscilloscopeVerify> keep(verify);
    verify->setMasterIndex(masterIndex_);
    verify->setMembers(std::move(verifies));
    verify->setMasterSerialNumber(master_->getDeviceInfo().serialNumber);
    installVerify(verify);
}

void AbstractHardwareOscilloscopeCombined::initInfoFromMember(const AbstractHardwareOscilloscope& member,
                                                              std::size_t memberIndex) {
    const OscilloscopeInfo& from = member.getOscilloscopeInfo();
    OscilloscopeInfo& info = oscilloscopeInfo();
    info.measureModes = from.measureModes;
    copyResolutions(member);
    // Bit 0 is taken from the member and bit 1 is set whatever the member has: a value of 1 gives
    // 3, and both 0 and 2 give 2.
    info.clockSources = (from.clockSources & 1u) | 2u;
    info.clockSourceFrequencies = from.clockSourceFrequencies;
    info.clockOutputs = 1;
    info.clockOutputFrequencies.clear();
    info.recordLengthMax = from.recordLengthMax;
    info.sampleFrequencyMax = from.sampleFrequencyMax;
    info.sampleFrequencyMin = from.sampleFrequencyMin;
    // As mergeMemberInfo takes minima, no later member can raise the combined instrument above one
    // segment.
    info.segmentCountMax = 1;
    info.triggerHoldOffCountMax = from.triggerHoldOffCountMax;
    info.streamDataRateMax = 0.0;
    info.streamBufferSize = 0;
    appendMemberChannels(member);
    addMemberTriggerInputs(member, memberIndex);
    addMemberTriggerOutputs(member, memberIndex);
}

// Narrows the info to what the members so far and this one have in common, then appends this
// member's channels and trigger ports. The result does not go back up: a resolution or clock
// frequency dropped here stays dropped.
void AbstractHardwareOscilloscopeCombined::mergeMemberInfo(const AbstractHardwareOscilloscope& member,
                                                           std::size_t memberIndex) {
    const OscilloscopeInfo& from = member.getOscilloscopeInfo();
    OscilloscopeInfo& info = oscilloscopeInfo();
    info.measureModes &= from.measureModes;

    std::vector<std::uint8_t> resolutions;
    std::vector<bool> enhanced;
    // Keeps the resolutions both sides have, in the first member's order: 16, 14, 12 against 14,
    // 12, 8 leaves 14, 12.
    for (std::size_t i = 0; i < info.resolutions.size(); ++i) {
        const auto found = std::find(from.resolutions.begin(), from.resolutions.end(), info.resolutions[i]);
        if (found == from.resolutions.end()) {
            continue;
        }
        const auto memberIndexOfResolution = static_cast<std::size_t>(found - from.resolutions.begin());
        // The enhanced list may be shorter than the resolutions; a missing entry counts as not
        // enhanced.
        const bool wasEnhanced = i < info.resolutionEnhanced.size() && info.resolutionEnhanced[i];
        const bool memberEnhanced = memberIndexOfResolution < from.resolutionEnhanced.size() &&
                                    from.resolutionEnhanced[memberIndexOfResolution];
        resolutions.push_back(info.resolutions[i]);
        // One member that reaches the resolution by enhancement is enough to mark it as enhanced
        // for the whole instrument.
        enhanced.push_back(wasEnhanced || memberEnhanced);
    }
    info.resolutions = std::move(resolutions);
    info.resolutionEnhanced = std::move(enhanced);

    // Bit 1 survives any member, while bit 0 survives if this member has it too: 3 merged with a
    // member value of 2 leaves 2.
    info.clockSources &= (from.clockSources & 1u) | 2u;
    if ((info.clockSources & 1u) != 0) {
        // Frequencies must be exactly equal to count as shared; there is no tolerance.
        std::erase_if(info.clockSourceFrequencies, [&](double frequency) {
            return std::find(from.clockSourceFrequencies.begin(), from.clockSourceFrequencies.end(),
                             frequency) == from.clockSourceFrequencies.end();
        });
        // With no common frequency left, the source behind bit 0 could not be used by the members
        // together, so it is withdrawn.
        if (info.clockSourceFrequencies.empty()) {
            info.clockSources &= ~1u;
        }
    }

    const std::size_t kept = info.resolutions.size();
    for (std::uint32_t mode = 0; mode < kMeasureModeCount; ++mode) {
        info.recordLengthMax[mode] = std::min(info.recordLengthMax[mode], from.recordLengthMax[mode]);
        std::vector<double>& maxima = info.sampleFrequencyMax[mode];
        std::vector<double>& minima = info.sampleFrequencyMin[mode];
        for (std::size_t i = 0; i < kept; ++i) {
            if (i < maxima.size() && i < from.sampleFrequencyMax[mode].size()) {
                maxima[i] = std::min(maxima[i], from.sampleFrequencyMax[mode][i]);
            }
            if (i < minima.size() && i < from.sampleFrequencyMin[mode].size()) {
                minima[i] = std::max(minima[i], from.sampleFrequencyMin[mode][i]);
            }
        }
    }
    info.segmentCountMax = std::min(info.segmentCountMax, from.segmentCountMax);
    info.triggerHoldOffCountMax = std::min(info.triggerHoldOffCountMax, from.triggerHoldOffCountMax);
    appendMemberChannels(member);
    addMemberTriggerInputs(member, memberIndex);
    addMemberTriggerOutputs(member, memberIndex);
}

// Must be called in member order, because channelOffsetOf and channelMap_ assume that a member's
// channels follow those of the members before it. The records are copies, so later changes to a
// member's info do not show up here.
void AbstractHardwareOscilloscopeCombined::appendMemberChannels(const AbstractHardwareOscilloscope& member) {
    OscilloscopeInfo& info = oscilloscopeInfo();
    for (const auto& channel : member.getOscilloscopeInfo().channels) {
        info.channels.push_back(std::make_unique<OscilloscopeChannelInfo>(*channel));
    }
}

// The serial number tells equal models apart. Short name "AB", suffix "C", serial number 1234 and
// port "In" give "ABC(1234).In"; a null port name leaves the text ending in the dot.
std::string AbstractHardwareOscilloscopeCombined::memberTriggerName(
    const AbstractHardwareOscilloscope& member, const char* name) const {
    const DeviceInfo& identity = member.getDeviceInfo();
    return identity.nameShort + identity.nameSuffix + "(" + std::to_string(identity.serialNumber) + ")." +
           (name != nullptr ? name : "");
}

void AbstractHardwareOscilloscopeCombined::addMemberTriggerInputs(const AbstractHardwareOscilloscope& member,
                                                                  std::size_t memberIndex) {
    // Counting from 1 keeps a zero top byte free to mean no member. The second member, index 1,
    // gets the prefix 0x02000000, so its input with id 5 is listed as 0x02000005.
    const auto prefix = static_cast<std::uint32_t>(memberIndex + 1) << 24;
    // operator[] creates the entry with 0 even when no input gets listed; memberSettings reads it
    // with at, which would throw for a missing one.
    std::uint16_t& listed = memberTriggerInputCount_[&member];
    const auto& inputs = member.getOscilloscopeInfo().triggerInputs;
    for (std::size_t j = 0; j < inputs.size(); ++j) {
        if (isReservedTriggerInput(member, j)) {
            continue;
        }
        // The info keeps the bare character pointer. triggerInputNames_ therefore has to leave its
        // strings in place while it grows, and must live as long as the info is used.
        const std::string& name = triggerInputNames_.emplace_back(memberTriggerName(member, inputs[j]->name));
        oscilloscopeInfo().triggerInputs.push_back(std::make_unique<TriggerInputInfo>(
            TriggerInputInfo{prefix | (inputs[j]->id & kMemberIdMask), name.c_str(), inputs[j]->kinds}));
        ++listed;
    }
}

void AbstractHardwareOscilloscopeCombined::addMemberTriggerOutputs(const AbstractHardwareOscilloscope& member,
                                                                   std::size_t memberIndex) {
    const auto prefix = static_cast<std::uint32_t>(memberIndex + 1) << 24;
    // Counted apart from the inputs, because memberSettings walks the two lists separately. The
    // rules for ids, names and reserved ports are the same.
    std::uint16_t& listed = memberTriggerOutputCount_[&member];
    const auto& outputs = member.getOscilloscopeInfo().triggerOutputs;
    for (std::size_t j = 0; j < outputs.size(); ++j) {
        if (isReservedTriggerOutput(member, j)) {
            continue;
        }
        const std::string& name =
            triggerOutputNames_.emplace_back(memberTriggerName(member, outputs[j]->name));
        oscilloscopeInfo().triggerOutputs.push_back(std::make_unique<TriggerOutputInfo>(
            TriggerOutputInfo{prefix | (outputs[j]->id & kMemberIdMask), name.c_str(), outputs[j]->events}));
        ++listed;
    }
}

// Sums the channels of the members in front: with 4, 4 and 2 channels, member 2 starts at combined
// channel 8.
std::size_t AbstractHardwareOscilloscopeCombined::channelOffsetOf(std::size_t memberIndex) const {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < memberIndex; ++i) {
        offset += channelCountOf(*members_[i]);
    }
    return offset;
}

std::size_t AbstractHardwareOscilloscopeCombined::memberIndexOf(const AbstractHardware* sender) const {
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (static_cast<const AbstractHardware*>(members_[i].get()) == sender) {
            return i;
        }
    }
    // One past the last index means the sender is not a member; memberEventCallback tests for it.
    return members_.size();
}

// Null for a channel beyond the map. The forwarding methods below turn that into 0 or false
// instead of calling a member.
const AbstractHardwareOscilloscopeCombined::ChannelEntry* AbstractHardwareOscilloscopeCombined::findChannel(
    std::uint16_t channel) const {
    return channel < channelMap_.size() ? &channelMap_[channel] : nullptr;
}

// Starting ------------------------------------------------------------------------------------------

bool AbstractHardwareOscilloscopeCombined::start(const OscilloscopeSettings* settings, bool) {
    if (settings == nullptr) {
        return false;
    }
    try {
        return startMembers(*settings);
    } catch (const std::exception&) {
        // When one member fails, others may already be running or prepared, so the whole chain is
        // stopped before the failure is reported. stopAllMembers swallows the members' standard
        // exceptions.
        stopAllMembers();
        return false;
    }
}

// Cuts one member's share out of the combined settings. The lists in the copy hold pointers to the
// caller's channel and trigger settings, so the result must not outlive them.
OscilloscopeSettings AbstractHardwareOscilloscopeCombined::memberSettings(
    const OscilloscopeSettings& settings, std::size_t memberIndex) {
    const AbstractHardwareOscilloscope& member = *members_[memberIndex];
    const OscilloscopeInfo& info = member.getOscilloscopeInfo();
    OscilloscopeSettings copy = settings;
    // The combined index does not fit the member's own list. With 14 bits at index 0 of the
    // combined list and index 1 of the member's, the member needs 1.
    copy.resolutionIndex = resolutionIndexIn(info, settings.resolution);

    const std::size_t offset = channelOffsetOf(memberIndex);
    copy.channelSettings.clear();
    for (std::size_t c = 0; c < info.channels.size(); ++c) {
        // at throws when the settings have fewer channels than the members together, and start
        // then returns false.
        copy.channelSettings.push_back(settings.channelSettings.at(offset + c));
    }

    // The combined lists leave out reserved ports, so a member's share begins after the ports
    // listed for the members before it: if those listed 3 and 2, the third member begins at 5.
    std::size_t nextInput = 0;
    std::size_t nextOutput = 0;
    for (std::size_t i = 0; i < memberIndex; ++i) {
        nextInput += memberTriggerInputCount_.at(members_[i].get());
        nextOutput += memberTriggerOutputCount_.at(members_[i].get());
    }
    copy.triggerInputSettings.clear();
    for (std::size_t j = 0; j < info.triggerInputs.size(); ++j) {
        // A reserved port takes no entry from the combined list. A member starting at 5 with three
        // inputs, the middle one reserved, gets entry 5, the reserved settings and entry 6.
        copy.triggerInputSettings.push_back(isReservedTriggerInput(member, j)
                                                ? getReservedTriggerInputSettings(member, j)
                                                : settings.triggerInputSettings.at(nextInput++));
    }
    copy.triggerOutputSettings.clear();
    for (std::size_t j = 0; j < info.triggerOutputs.size(); ++j) {
        copy.triggerOutputSettings.push_back(isReservedTriggerOutput(member, j)
                                                 ? getReservedTriggerOutputSettings(member, j)
                                                 : settings.triggerOutputSettings.at(nextOutput++));
    }
    return copy;
}

// A slave waits for the master's trigger for as long as it takes.
OscilloscopeSettings AbstractHardwareOscilloscopeCombined::memberStartSettings(
    const OscilloscopeSettings& settings, std::size_t memberIndex) {
    OscilloscopeSettings copy = memberSettings(settings, memberIndex);
    const OscilloscopeInfo& info = members_[memberIndex]->getOscilloscopeInfo();
    if (memberIndex == static_cast<std::size_t>(masterIndex_)) {
        prepareMasterSettings(settings, info, copy);
        return copy;
    }
    // A time-out of 0 is passed on, as it makes the members trigger at once. Anything else becomes
    // -1 for a slave, so 0.5 on the combined instrument runs on the master and not on the slaves.
    if (settings.triggerTimeOut != 0.0) {
        copy.triggerTimeOut = -1.0;
    }
    prepareSlaveSettings(settings, info, copy);
    return copy;
}

bool AbstractHardwareOscilloscopeCombined::takesStart(const OscilloscopeSettings& settings) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
        // Asks with the same settings startMembers would hand over, so the answer fits the start
        // that follows. It starts nothing and leaves the counters alone.
        if (!members_[i]->takesStart(memberStartSettings(settings, i))) {
            return false;
        }
    }
    return true;
}

bool AbstractHardwareOscilloscopeCombined::startMembers(const OscilloscopeSettings& settings) {
    // The bookkeeping is reset before any member starts, because events can arrive as soon as the
    // first one runs. Block mode counts one data ready per member; other modes collect the
    // members' blocks into sets.
    if (settings.measureMode == kMeasureModeBlock) {
        dataReadyCount_ = 0;
        triggeredCount_ = 0;
        streamSets_.end();
    } else {
        std::vector<bool> participants;
        // A member without an enabled channel is marked as not taking part, so that the sets do
        // not depend on its blocks.
        for (std::size_t i = 0; i < members_.size(); ++i) {
            const std::size_t offset = channelOffsetOf(i);
            OscilloscopeSettings slice;
            for (std::size_t c = 0;
                 c < channelCountOf(*members_[i]) && offset + c < settings.channelSettings.size(); ++c) {
                slice.channelSettings.push_back(settings.channelSettings[offset + c]);
            }
            participants.push_back(anyChannelEnabled(slice));
        }
        streamSets_.restart(std::move(participants),
                            blockTime(settings.recordLength, settings.sampleFrequency));
    }
    // Kept for the calls that come after the start: the mode selects the path in
    // onMemberDataReady, stop and getData, and the record length bounds the stream reads.
    lastMeasureMode_ = settings.measureMode;
    overflowCount_ = 0;
    lastSampleFrequency_ = settings.sampleFrequency;
    lastResolution_ = settings.resolution;
    lastRecordLength_ = settings.recordLength;

    const auto masterIndex = static_cast<std::size_t>(masterIndex_);
    OscilloscopeSettings masterCopy = memberStartSettings(settings, masterIndex);
    // The master is programmed but held back until the slaves run. Were it started first, its
    // trigger could pass before a slave is listening.
    if (!master_->start(&masterCopy, true)) {
        throw std::runtime_error("Master init failed!");
    }
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i == masterIndex) {
            continue;
        }
        OscilloscopeSettings slaveCopy = memberStartSettings(settings, i);
        if (!members_[i]->start(&slaveCopy, false)) {
            throw std::runtime_error("Slave start failed!");
        }
    }
    // Second call with the same copy, now for real, once the slaves have been started.
    if (!master_->start(&masterCopy, false)) {
        throw std::runtime_error("Master start failed!");
    }
    return true;
}

void AbstractHardwareOscilloscopeCombined::stopAllMembers() {
    for (const auto& member : members_) {
        try {
            member->stop();
        } catch (const std::exception&) {
            // The others must stop all the same.
        }
    }
}

// Stopping -------------------------------------------------------------------------------------------

bool AbstractHardwareOscilloscopeCombined::stop() {
    // Comes first so that a read waiting for a stream block is let go before the members are
    // stopped.
    streamSets_.end();
    // Counts the members whose stop returned false, which stands for having completed on their
    // own. With three members and two such answers the result is true in either mode, as 2 differs
    // from 3.
    std::int32_t completed = 0;
    for (const auto& member : members_) {
        if (!member->stop()) {
            ++completed;
        }
    }
    const auto memberCount = static_cast<std::int32_t>(members_.size());
    if (lastMeasureMode_ != kMeasureModeBlock) {
        return completed != memberCount;
    }
    if (isRemoved()) {
        return false;
    }
    // Nothing is left to wait for: a member's stop returns once the data ready of a measurement that
    // completed before it has passed, and a completion whose data ready has not passed by then
    // (lost, or never sent by a member whose stop command failed) never will. False only for a
    // measurement that ended on its own: its joined data ready has gone out. Any other the stop
    // ends, as no data ready will end it.
    return completed != memberCount || dataReadyCount_.load() < memberCount;
}

void AbstractHardwareOscilloscopeCombined::removedWakeCallback(void* data, AbstractRefCountObject*) noexcept {
    // Reverses the cast made in the constructor. dynamic_cast gives null once destruction has
    // passed this class, and there are then no stream sets left to end.
    auto* self =
        dynamic_cast<AbstractHardwareOscilloscopeCombined*>(static_cast<AbstractRefCountObject*>(data));
    if (self != nullptr) {
        self->streamSets_.end();
    }
}

// Member events --------------------------------------------------------------------------------------

void AbstractHardwareOscilloscopeCombined::memberEventCallback(void* userData, AbstractHardware* sender,
                                                               std::uint32_t eventId, std::uint32_t value) {
    auto* self = static_cast<AbstractHardwareOscilloscopeCombined*>(userData);
    const std::size_t memberIndex = self->memberIndexOf(sender);
    // An event from a sender outside the list is dropped, as the index would be invalid for
    // streamSets_ and the handlers.
    if (memberIndex >= self->members_.size()) {
        return;
    }
    // Has to be a named local: a temporary would be gone before the switch runs, and the handlers
    // are to run within its lifetime.
    const CombinedStreamSets::Delivery delivery(self->streamSets_, memberIndex);
    switch (eventId) {
        case kHardwareEventDataReady:
            self->onMemberDataReady(memberIndex);
            break;
        case kHardwareEventDataOverflow:
            self->onMemberDataOverflow();
            break;
        case kHardwareEventTriggered:
            self->onMemberTriggered();
            break;
        case kHardwareEventSafeGroundError:
            self->onMemberSafeGroundError(memberIndex, value);
            break;
        default:
            break;
    }
}

void AbstractHardwareOscilloscopeCombined::onMemberDataReady(std::size_t memberIndex) {
    if (lastMeasureMode_ == kMeasureModeBlock) {
        // fetch_add returns the old value, so adding 1 gives the count including this event. With
        // three members arriving on different threads, just one of them sees 3, and the joined
        // event goes out once.
        const std::int32_t count = dataReadyCount_.fetch_add(1) + 1;
        if (count == static_cast<std::int32_t>(members_.size())) {
            notifyDataReady();
        }
        return;
    }
    // Here the stream sets decide whether this member's block calls for a joined event.
    if (streamSets_.announce(memberIndex)) {
        notifyDataReady();
    }
}

void AbstractHardwareOscilloscopeCombined::onMemberDataOverflow() {
    // The member's transport has stopped its stream: no read waits for its blocks.
    streamSets_.end();
    // The first overflow since the start is passed on and the rest are only counted; startMembers
    // sets the count back to 0.
    if (overflowCount_.fetch_add(1) == 0) {
        notifyDataOverflow();
    }
}

void AbstractHardwareOscilloscopeCombined::onMemberTriggered() {
    // The joined trigger event waits for the last member, so listeners do not hear of a trigger
    // that part of the chain has yet to see.
    if (triggeredCount_.fetch_add(1) + 1 == static_cast<std::int32_t>(members_.size())) {
        notifyTriggered();
    }
}

void AbstractHardwareOscilloscopeCombined::onMemberSafeGroundError(std::size_t memberIndex,
                                                                   std::uint32_t memberChannel) {
    // Turns the member's channel into a combined one: channel 2 of the second member, behind a
    // first one with 4 channels, is reported as 6.
    notifySafeGroundError(static_cast<std::uint16_t>(channelOffsetOf(memberIndex) + memberChannel));
}

// Forwarding ----------------------------------------------------------------------------------------

// The record's trigger is the master's own, else that of the first member that triggered on its
// own: with a time-out of 0 every member triggers at once, and the master may hear another
// member's trigger first.
bool AbstractHardwareOscilloscopeCombined::ownTriggerFlag(bool (AbstractHardwareOscilloscope::*flag)()) {
    if (!master_->isCombiTriggered()) {
        // A call through a member function pointer still dispatches virtually, so the model's own
        // override answers.
        return ((*master_).*flag)();
    }
    for (const auto& member : members_) {
        if (!member->isCombiTriggered()) {
            return ((*member).*flag)();
        }
    }
    // Reached when the members without exception report a trigger from the combination; the
    // master's flag then stands for the record.
    return ((*master_).*flag)();
}

bool AbstractHardwareOscilloscopeCombined::isTimeOutTriggered() {
    return ownTriggerFlag(&AbstractHardwareOscilloscope::isTimeOutTriggered);
}

bool AbstractHardwareOscilloscopeCombined::isForceTriggered() {
    return ownTriggerFlag(&AbstractHardwareOscilloscope::isForceTriggered);
}

bool AbstractHardwareOscilloscopeCombined::forceTrigger() {
    // The master alone is forced; the slaves get their trigger from it.
    return master_->forceTrigger();
}

bool AbstractHardwareOscilloscopeCombined::isChannelTriggered(std::uint16_t channel) {
    const ChannelEntry* entry = findChannel(channel);
    return entry != nullptr && entry->member->isChannelTriggered(entry->memberChannel);
}

bool AbstractHardwareOscilloscopeCombined::isTriggerInputTriggered(std::uint32_t inputId) {
    // Undoes the numbering of addMemberTriggerInputs: 0x02000005 gives member number 2, so
    // members_[1] is asked about its input 5. Number 0 and numbers beyond the chain are refused
    // before the index is formed.
    const std::uint32_t memberNumber = inputId >> 24;
    if (memberNumber == 0 || memberNumber > members_.size()) {
        return false;
    }
    return members_[memberNumber - 1]->isTriggerInputTriggered(inputId & kMemberIdMask);
}

std::uint64_t AbstractHardwareOscilloscopeCombined::getDataRawValueMin(std::uint16_t channel) {
    // For an unknown channel the raw value queries return 0, which a caller cannot tell from a
    // real 0.
    const ChannelEntry* entry = findChannel(channel);
    return entry != nullptr ? entry->member->getDataRawValueMin(entry->memberChannel) : 0;
}

std::uint64_t AbstractHardwareOscilloscopeCombined::getDataRawValueZero(std::uint16_t channel) {
    const ChannelEntry* entry = findChannel(channel);
    return entry != nullptr ? entry->member->getDataRawValueZero(entry->memberChannel) : 0;
}

std::uint64_t AbstractHardwareOscilloscopeCombined::getDataRawValueMax(std::uint16_t channel) {
    const ChannelEntry* entry = findChannel(channel);
    return entry != nullptr ? entry->member->getDataRawValueMax(entry->memberChannel) : 0;
}

bool AbstractHardwareOscilloscopeCombined::isRangeMaxReachable(std::uint16_t channel) {
    const ChannelEntry* entry = findChannel(channel);
    return entry != nullptr && entry->member->isRangeMaxReachable(entry->memberChannel);
}

std::uint32_t AbstractHardwareOscilloscopeCombined::getDataRawType(std::uint16_t channel) {
    const ChannelEntry* entry = findChannel(channel);
    return entry != nullptr ? entry->member->getDataRawType(entry->memberChannel) : 0;
}

bool AbstractHardwareOscilloscopeCombined::setSafeGroundEnabled(std::uint16_t channel, bool enabled) {
    const ChannelEntry* entry = findChannel(channel);
    return entry != nullptr && entry->member->setSafeGroundEnabled(entry->memberChannel, enabled);
}

bool AbstractHardwareOscilloscopeCombined::setSafeGroundThreshold(std::uint16_t channel, double threshold) {
    const ChannelEntry* entry = findChannel(channel);
    return entry != nullptr && entry->member->setSafeGroundThreshold(entry->memberChannel, threshold);
}

// Decides between the two read paths of getData: true goes through the stream sets, false reads
// the members directly.
bool AbstractHardwareOscilloscopeCombined::readsStreamSets(std::uint32_t start, std::uint32_t count) const {
    // A request beyond the record would take a block and copy nothing, as if the block had not come.
    return lastMeasureMode_ == kMeasureModeStream && count != 0 && start < lastRecordLength_.load();
}

std::uint32_t AbstractHardwareOscilloscopeCombined::getData(void* const* buffers, std::uint16_t bufferCount,
                                                            std::uint32_t start, std::uint32_t count) {
    // Each member reached by the buffers: where its channels start, and how many of them are asked.
    struct Span {
        std::size_t offset;
        std::uint16_t channels;
    };
    std::vector<Span> spans;
    std::size_t offset = 0;
    for (const auto& member : members_) {
        // Stops before the subtraction below could wrap. With three members of 4 channels and 6
        // buffers the spans are 4 channels at 0 and 2 at 4; the offset is then 8, and 6 is less
        // than 8.
        if (bufferCount < offset) {
            break;
        }
        const std::size_t memberChannels = channelCountOf(*member);
        const std::size_t n = std::min<std::size_t>(memberChannels, bufferCount - offset);
        if (n == 0) {
            break;
        }
        spans.push_back(Span{offset, static_cast<std::uint16_t>(n)});
        offset += memberChannels;
    }
    const auto read = [&](std::size_t i, bool keep) {
        const Span span = spans[i];
        if (keep) {
            // A null buffer array is passed on as null, since adding an offset to it would give
            // the member a bad pointer.
            return members_[i]->getData(buffers != nullptr ? buffers + span.offset : nullptr, span.channels,
                                        start, count);
        }
        // Without keep the member is read with null for its channels and a request of one sample,
        // so the call is made but nothing is copied.
        const std::vector<void*> nowhere(span.channels, nullptr);
        return members_[i]->getData(nowhere.data(), span.channels, 0, 1);
    };
    std::uint32_t result = count;
    if (readsStreamSets(start, count)) {
        // The combined count is the smallest one, as the caller gets a single number that has to
        // hold for the channels of all spans.
        return std::min(result, streamSets_.readSet(spans.size(), read));
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::uint32_t got = read(i, true);
        // A member asked for no channel copies nothing, and may say so with 0: that is no failure
        // of the channels asked of the others.
        void* const* first = buffers != nullptr ? buffers + spans[i].offset : nullptr;
        const bool asked = first != nullptr &&
                           std::any_of(first, first + spans[i].channels, [](void* b) { return b != nullptr; });
        // Three members answering 1000, 0 and 900, the second with null buffers throughout, give
        // 900 instead of 0.
        if (asked) {
            result = std::min(result, got);
        }
    }
    return result;
}

const Common::Buffer<MlTriState_t>& AbstractHardwareOscilloscopeCombined::getConnectionTestData() {
    // Allocated anew when the channel count differs, otherwise reused. The caller gets a reference
    // to this member, so the next call overwrites what it sees.
    if (connectionTestResult_.count() != channelMap_.size()) {
        connectionTestResult_ = Common::Buffer<MlTriState_t>(static_cast<std::uint32_t>(channelMap_.size()));
    }
    std::size_t offset = 0;
    for (const auto& member : members_) {
        const std::size_t memberChannels = channelCountOf(*member);
        const Common::Buffer<MlTriState_t>& memberResult = member->getConnectionTestData();
        for (std::size_t c = 0; c < memberChannels; ++c) {
            // A member with a shorter result, such as the empty default of a model without the
            // test, is filled up with 0, undefined, so the later members keep their channel
            // positions.
            connectionTestResult_[static_cast<std::uint32_t>(offset + c)] =
                c < memberResult.count() ? memberResult[static_cast<std::uint32_t>(c)] : 0;
        }
        offset += memberChannels;
    }
    return connectionTestResult_;
}

// A sample before the trigger is valid for the combined record when each member has it, hence the
// minimum: 500, 480 and 500 give 480. The starting maximum is replaced by the first member, as the
// constructor refuses an empty list.
std::uint64_t AbstractHardwareOscilloscopeCombined::getValidPreSampleCount() {
    std::uint64_t result = std::numeric_limits<std::uint64_t>::max();
    for (const auto& member : members_) {
        result = std::min(result, member->getValidPreSampleCount());
    }
    return result;
}

// The text record belongs to the member whose serial number the combined one is derived from, so
// both point to the same device whatever the order of the chain.
bool AbstractHardwareOscilloscopeCombined::hasTextRecord() const {
    return serialMember_->hasTextRecord();
}

bool AbstractHardwareOscilloscopeCombined::readTextRecord(std::string& text) {
    return serialMember_->readTextRecord(text);
}

}  // namespace Marlix
