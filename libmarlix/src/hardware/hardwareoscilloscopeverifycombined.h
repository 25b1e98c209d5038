/*
 * Holds a flat channel numbering over several member verifiers and marks one of them as master.
 * Setting the members fills the channel map and the offsets together, and the overridden questions
 * look members up through them. The master index selects who judges the trigger time-out, whereas
 * the master serial number plays no part in verification and is only handed out as the object's
 * data.
 */
#pragma once
// Verification of a combined oscilloscope: each question goes to the member that owns the channels
// concerned, the whole-instrument limits pass through every member in turn.
#include "base/objectref.h"
#include "hardware/hardwareoscilloscopeverify.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Marlix {

// Before setMembers is called the map is empty: both channel availability questions answer false,
// and record lengths and trigger times come from the base class.
class AbstractHardwareOscilloscopeVerifyCombined : public AbstractHardwareOscilloscopeVerify {
  public:
    static constexpr std::uint32_t kTypeCode = 0x1000;

    explicit AbstractHardwareOscilloscopeVerifyCombined(const OscilloscopeInfo* info)
        : AbstractHardwareOscilloscopeVerify(info, kTypeCode) {}

    // Not checked against the member list here. verifyTriggerTimeOut checks it on each call, so it
    // may be set before or after the members.
    void setMasterIndex(std::int32_t masterIndex) { masterIndex_ = masterIndex; }
    void setMasterSerialNumber(std::uint32_t serialNumber) { masterSerialNumber_ = serialNumber; }
    // In member order; builds the channel map from each member's channel count.
    void setMembers(std::vector<ObjectRef<AbstractHardwareOscilloscopeVerify>> memberVerifies);

    std::uint32_t getVersion() const override { return AbstractHardwareOscilloscopeVerify::getVersion() + 2; }
    // Points at the field itself, so the data lives as long as this object and shows later changes
    // of the serial number. getDataSize must name the same field.
    const void* getData() const override { return &masterSerialNumber_; }
    std::uint32_t getDataSize() const override { return sizeof masterSerialNumber_; }

    std::uint64_t verifyRecordLength(std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
                                     const std::vector<bool>& channels) const override;
    double verifySampleFrequency(double frequency, std::uint32_t measureMode, std::uint8_t resolution,
                                 const std::vector<bool>& channels) const override;
    double verifyTriggerTimeOut(double timeOut, std::uint32_t measureMode,
                                double sampleFrequency) const override;
    bool isChannelAvailable(std::uint16_t channel, std::uint32_t measureMode, double sampleFrequency,
                            std::uint8_t resolution, const std::vector<bool>& channels) const override;
    bool isChannelTriggerAvailable(std::uint16_t channel, std::uint32_t measureMode, double sampleFrequency,
                                   std::uint8_t resolution, const std::vector<bool>& channels) const override;
    double verifyChannelTriggerTime(std::uint16_t channel, std::uint32_t timeIndex, double time,
                                    std::uint32_t measureMode, double sampleFrequency,
                                    std::uint32_t triggerKind, std::uint32_t triggerCondition) const override;

  private:
    // The pointer serves the call to the member, the index serves memberSlice, and memberChannel
    // is the number within that member.
    struct ChannelEntry {
        const AbstractHardwareOscilloscopeVerify* member;
        std::size_t memberIndex;
        std::uint16_t memberChannel;
    };

    // The member's part of the enabled-channel bits; bits the caller left out count as disabled.
    std::vector<bool> memberSlice(std::size_t memberIndex, const std::vector<bool>& channels) const;
    // Null for a number beyond the map, which callers must test before use.
    const ChannelEntry* findChannel(std::uint16_t channel) const;

    std::vector<ObjectRef<AbstractHardwareOscilloscopeVerify>> memberVerifies_;
    std::vector<ChannelEntry> channelMap_;
    // One entry per member: the combined number of its first channel, parallel to memberVerifies_.
    std::vector<std::size_t> memberChannelOffsets_;
    // Signed, so a negative value can leave the instrument without a master.
    std::int32_t masterIndex_ = 0;
    std::uint32_t masterSerialNumber_ = 0;
};

}  // namespace Marlix
