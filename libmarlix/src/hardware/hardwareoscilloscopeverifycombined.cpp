/*
 * Answers verification questions for an instrument joined from several members, whose channels are
 * numbered in one run across them. The member setter builds the channel map and the offsets, and
 * the other methods read them. Questions about a single channel are translated to one member and
 * that member's own channel number. Record length and sample frequency start from the combined
 * instrument's own limits and are then handed from member to member, while the trigger time-out is
 * left to the master alone.
 */
#include "hardware/hardwareoscilloscopeverifycombined.h"

#include "hardware/offeredsamplefrequency.h"

namespace Marlix {

// Replaces the members and rebuilds both tables from scratch. With members of 2 and 4 channels the
// offsets become 0 and 2, and combined channel 3 maps to member 1, channel 1.
void AbstractHardwareOscilloscopeVerifyCombined::setMembers(
    std::vector<ObjectRef<AbstractHardwareOscilloscopeVerify>> memberVerifies) {
    memberVerifies_ = std::move(memberVerifies);
    // The loop below only appends, so entries left from an earlier call would shift the new
    // channel numbers.
    channelMap_.clear();
    memberChannelOffsets_.clear();
    for (std::size_t i = 0; i < memberVerifies_.size(); ++i) {
        // Taken before this member's channels are appended, so it equals the channel count of the
        // members in front of it.
        memberChannelOffsets_.push_back(channelMap_.size());
        const std::size_t count = memberVerifies_[i]->info().channels.size();
        for (std::size_t c = 0; c < count; ++c) {
            // The entry keeps a bare pointer. It relies on memberVerifies_ holding the member,
            // which is why the list and the map are replaced together.
            channelMap_.push_back(ChannelEntry{memberVerifies_[i].get(), i, static_cast<std::uint16_t>(c)});
        }
    }
}

// Cuts out the bits from the member's offset onwards. With offsets 0 and 2, the bits {1, 0, 1}
// give a second member of 4 channels {1, 0, 0, 0}. The index is not checked, so it must come from
// the loops or from a channel entry.
std::vector<bool> AbstractHardwareOscilloscopeVerifyCombined::memberSlice(
    std::size_t memberIndex, const std::vector<bool>& channels) const {
    const std::size_t offset = memberChannelOffsets_[memberIndex];
    const std::size_t count = memberVerifies_[memberIndex]->info().channels.size();
    std::vector<bool> slice(count, false);
    // Stops at the member's last channel or at the end of the caller's bits, whichever comes
    // first.
    for (std::size_t c = 0; c < count && offset + c < channels.size(); ++c) {
        slice[c] = channels[offset + c];
    }
    return slice;
}

// The pointer leads into channelMap_ and is valid until the next setMembers call.
const AbstractHardwareOscilloscopeVerifyCombined::ChannelEntry*
AbstractHardwareOscilloscopeVerifyCombined::findChannel(std::uint16_t channel) const {
    return channel < channelMap_.size() ? &channelMap_[channel] : nullptr;
}

// Chains the limits: each member receives the length the one before it settled on, so member order
// can matter. Without members the combined instrument's own answer stands.
std::uint64_t AbstractHardwareOscilloscopeVerifyCombined::verifyRecordLength(
    std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
    const std::vector<bool>& channels) const {
    std::uint64_t result =
        AbstractHardwareOscilloscopeVerify::verifyRecordLength(length, measureMode, resolution, channels);
    for (std::size_t i = 0; i < memberVerifies_.size(); ++i) {
        result =
            memberVerifies_[i]->verifyRecordLength(result, measureMode, resolution, memberSlice(i, channels));
    }
    return result;
}

double AbstractHardwareOscilloscopeVerifyCombined::verifySampleFrequency(
    double frequency, std::uint32_t measureMode, std::uint8_t resolution,
    const std::vector<bool>& channels) const {
    // A member's rate nearest to another's may lie above the combined maximum.
    return quantizeOffered(*this, frequency, measureMode, resolution, channels, [&](double offered) {
        // Starts from the rate offered by the quantiser, not from the caller's frequency, and lets
        // each member in turn adjust it.
        double result = offered;
        for (std::size_t i = 0; i < memberVerifies_.size(); ++i) {
            result = memberVerifies_[i]->verifySampleFrequency(result, measureMode, resolution,
                                                               memberSlice(i, channels));
        }
        return result;
    });
}

double AbstractHardwareOscilloscopeVerifyCombined::verifyTriggerTimeOut(double timeOut,
                                                                        std::uint32_t measureMode,
                                                                        double sampleFrequency) const {
    // An empty member list takes this path too, even with the default index 0, and the combined
    // instrument's own limits then decide.
    if (masterIndex_ < 0 || static_cast<std::size_t>(masterIndex_) >= memberVerifies_.size()) {
        return AbstractHardwareOscilloscopeVerify::verifyTriggerTimeOut(timeOut, measureMode,
                                                                        sampleFrequency);
    }
    return memberVerifies_[static_cast<std::size_t>(masterIndex_)]->verifyTriggerTimeOut(timeOut, measureMode,
                                                                                         sampleFrequency);
}

// The member must be given its own channel number together with its own slice of the enabled bits;
// combined numbering in either would address other channels.
bool AbstractHardwareOscilloscopeVerifyCombined::isChannelAvailable(std::uint16_t channel,
                                                                    std::uint32_t measureMode,
                                                                    double sampleFrequency,
                                                                    std::uint8_t resolution,
                                                                    const std::vector<bool>& channels) const {
    const ChannelEntry* entry = findChannel(channel);
    // A number past the last member's channels belongs to nobody and counts as unavailable.
    if (entry == nullptr) {
        return false;
    }
    return entry->member->isChannelAvailable(entry->memberChannel, measureMode, sampleFrequency, resolution,
                                             memberSlice(entry->memberIndex, channels));
}

bool AbstractHardwareOscilloscopeVerifyCombined::isChannelTriggerAvailable(
    std::uint16_t channel, std::uint32_t measureMode, double sampleFrequency, std::uint8_t resolution,
    const std::vector<bool>& channels) const {
    const ChannelEntry* entry = findChannel(channel);
    if (entry == nullptr) {
        return false;
    }
    return entry->member->isChannelTriggerAvailable(entry->memberChannel, measureMode, sampleFrequency,
                                                    resolution, memberSlice(entry->memberIndex, channels));
}

// Unlike the availability questions, an unknown channel still needs a time as its answer, so it
// falls back to the base class, with the combined channel number unchanged.
double AbstractHardwareOscilloscopeVerifyCombined::verifyChannelTriggerTime(
    std::uint16_t channel, std::uint32_t timeIndex, double time, std::uint32_t measureMode,
    double sampleFrequency, std::uint32_t triggerKind, std::uint32_t triggerCondition) const {
    const ChannelEntry* entry = findChannel(channel);
    if (entry == nullptr) {
        return AbstractHardwareOscilloscopeVerify::verifyChannelTriggerTime(
            channel, timeIndex, time, measureMode, sampleFrequency, triggerKind, triggerCondition);
    }
    return entry->member->verifyChannelTriggerTime(entry->memberChannel, timeIndex, time, measureMode,
                                                   sampleFrequency, triggerKind, triggerCondition);
}

}  // namespace Marlix
